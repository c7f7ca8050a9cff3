/*
 * Maps each processing mode to a fixed English label, separate from its lower-case raw string; a
 * value outside the enum gives an empty string.
 */
#include "transcription/DictationProcessingModeDisplayName.h"

namespace rezuror {

QString displayName(DictationProcessingMode mode)
{
    switch (mode) {
    case DictationProcessingMode::offline:
        return QStringLiteral("Offline");
    case DictationProcessingMode::cloud:
        return QStringLiteral("Cloud");
    case DictationProcessingMode::notes:
        return QStringLiteral("Notes");
    }
    return {};
}

} // namespace rezuror
