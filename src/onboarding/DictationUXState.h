#pragma once

#include "onboarding/ReadyCheckAction.h"

#include <QString>
#include <optional>

namespace rezuror {

enum class DictationUXPhase {
    ready,        // idle and able to start; a minor issue may still offer a fix
    recording,    // a capture is running
    transcribing, // a recorded utterance is being turned into text
    done,         // the last utterance finished with a result
    failed,       // dictation cannot start, or the last attempt failed
};

// The one user-facing status line of dictation, with the fix its button runs.
struct DictationUXState {
    DictationUXPhase phase = DictationUXPhase::ready;
    QString message = QStringLiteral("Ready to dictate.");
    std::optional<QString> recoveryActionTitle;
    std::optional<ReadyCheckAction> recoveryAction;

    friend bool operator==(const DictationUXState&, const DictationUXState&) = default;
};

} // namespace rezuror
