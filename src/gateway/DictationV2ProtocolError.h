#pragma once

#include <QString>
#include <QtGlobal>

namespace rezuror {

// The one error of the realtime gateway. It carries no user-facing text: callers branch on
// the case (a flush that timed out is told apart by `terminalTimeout`).
struct DictationV2ProtocolError {
    enum class Code {
        sequenceError,
        malformedPCMFrame,
        invalidPCMFrameVersion,
        invalidPCMFrameKind,
        pcmFrameTooLarge,
        queueLimitExceeded,
        utteranceNotPrepared,
        utteranceTerminal,
        contextRevisionTooLarge,
        prepareContextTooLarge,
        sequenceTooLarge,
        contextRevisionTooFrequent,
        terminalTimeout,
        connectionFailed,
        remoteProtocolError,
    };

    DictationV2ProtocolError(Code code) : code(code) {} // NOLINT: a case converts implicitly
    static DictationV2ProtocolError sequence(quint64 expected, quint64 received)
    {
        DictationV2ProtocolError error(Code::sequenceError);
        error.expected = expected;
        error.received = received;
        return error;
    }

    Code code;
    // Only `sequenceError` carries these.
    quint64 expected = 0;
    quint64 received = 0;

    friend bool operator==(const DictationV2ProtocolError&,
                           const DictationV2ProtocolError&) = default;
};

// The case name ("connectionFailed"), as the validation signals record it.
QString toRawValue(DictationV2ProtocolError::Code code);

} // namespace rezuror
