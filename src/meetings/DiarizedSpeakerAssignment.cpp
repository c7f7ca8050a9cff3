/*
 * Normalizes a speaker key and its confidence once, at construction.
 */
#include "meetings/DiarizedSpeakerAssignment.h"

#include "meetings/SessionSpeakerKeys.h"

#include <algorithm>

namespace rezuror {

// NaN fails the comparison and becomes 0, as negative values do; 1.7 becomes 1.
DiarizedSpeakerAssignment::DiarizedSpeakerAssignment(const QString& speakerID, double confidence)
    : speakerID_(speakerID.trimmed()), confidence_(confidence > 0 ? std::min(confidence, 1.0) : 0.0)
{
    if (speakerID_.isEmpty()) {
        speakerID_ = QString::fromLatin1(SessionSpeakerKeys::unknownSystem);
    }
}

} // namespace rezuror
