#pragma once

#include "dictation/ActiveCaptureKind.h"
#include "dictation/ActiveDictationUtterance.h"
#include "transcription/LiveTranslationMode.h"

#include <QString>

#include <optional>

namespace rezuror {

// An utterance whose job was handed over, with what its delivery needs, moved aside by a
// newer capture.
struct HandedOverUtterance {
    ActiveDictationUtterance utterance;
    std::optional<QString> autoPasteTargetAppIdentifier;
    std::optional<ActiveCaptureKind> captureKind;
    LiveTranslationMode translationMode;
    std::optional<quint64> autoPasteTargetWindowIdentifier;
};

} // namespace rezuror
