#pragma once

// Kept where the delivery and transcription records first found it.
#include "platform/foundation/RawValueLookup.h"
