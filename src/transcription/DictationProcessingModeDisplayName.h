#pragma once

#include "transcription/DictationProcessingMode.h"

#include <QString>

namespace rezuror {

// The name a mode is shown by: "Offline", "Cloud", "Notes".
QString displayName(DictationProcessingMode mode);

} // namespace rezuror
