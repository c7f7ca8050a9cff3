#pragma once

#include "transcription/LiveTranslationMode.h"

#include <QString>

namespace rezuror::MenuBarDictationAction {

// The mode a translation start runs: the saved mode when it is enabled, otherwise Korean
// into English. The menu title describes this mode, so it never names a direction that a
// start would not use.
LiveTranslationMode translationStartMode(const LiveTranslationMode& saved);

// "Start Translation (Korean → English)".
QString startTranslationTitle(const LiveTranslationMode& saved);

} // namespace rezuror::MenuBarDictationAction
