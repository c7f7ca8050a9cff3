/*
 * Maps each error case to its own spelling as text.
 */
#include "gateway/DictationV2ProtocolError.h"

namespace rezuror {

QString toRawValue(DictationV2ProtocolError::Code code)
{
    using Code = DictationV2ProtocolError::Code;
    // There is no default label, so a compiler that checks enum switches can point out a case
    // added to the enum but not here. The text goes into the recorded validation signals, so
    // changing a string changes those records too.
    switch (code) {
    case Code::sequenceError:
        return QStringLiteral("sequenceError");
    case Code::malformedPCMFrame:
        return QStringLiteral("malformedPCMFrame");
    case Code::invalidPCMFrameVersion:
        return QStringLiteral("invalidPCMFrameVersion");
    case Code::invalidPCMFrameKind:
        return QStringLiteral("invalidPCMFrameKind");
    case Code::pcmFrameTooLarge:
        return QStringLiteral("pcmFrameTooLarge");
    case Code::queueLimitExceeded:
        return QStringLiteral("queueLimitExceeded");
    case Code::utteranceNotPrepared:
        return QStringLiteral("utteranceNotPrepared");
    case Code::utteranceTerminal:
        return QStringLiteral("utteranceTerminal");
    case Code::contextRevisionTooLarge:
        return QStringLiteral("contextRevisionTooLarge");
    case Code::prepareContextTooLarge:
        return QStringLiteral("prepareContextTooLarge");
    case Code::sequenceTooLarge:
        return QStringLiteral("sequenceTooLarge");
    case Code::contextRevisionTooFrequent:
        return QStringLiteral("contextRevisionTooFrequent");
    case Code::terminalTimeout:
        return QStringLiteral("terminalTimeout");
    case Code::connectionFailed:
        return QStringLiteral("connectionFailed");
    case Code::remoteProtocolError:
        return QStringLiteral("remoteProtocolError");
    }
    // Reached only by a value that matches no enumerator, such as one cast from an integer; the
    // result is then a null QString.
    return {};
}

} // namespace rezuror
