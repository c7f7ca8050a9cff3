#pragma once

#include "cloud/CloudSpeechToTextTranscribing.h"
#include "cloud/LiveTranscriptionUpdate.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>

namespace rezuror {

// Receives every live update whose transcript text differs from the one before; called on a
// thread of the session, never with a lock of the session held.
using LiveTranscriptionUpdateHandler = std::function<void(const LiveTranscriptionUpdate&)>;

// One live stream of 16-bit little-endian mono PCM to a provider. Every operation may be
// called from any thread except the GUI thread (they block their caller, each within its
// own deadline); the session serialises them itself.
class LiveSpeechToTextSession {
public:
    virtual ~LiveSpeechToTextSession() = default;

    // Opens the connection; once it has succeeded, further calls do nothing.
    virtual std::expected<void, CloudTranscriptionFailure> start() = 0;
    // Hands over one chunk at the session's rate; never waits for the network. A chunk the
    // session cannot take is dropped; a session that had to give up says so at `finalize`.
    virtual void appendAudio(const QByteArray& pcm16Data) = 0;
    // Ends the audio stream, waits for the provider's last results and returns the final
    // transcript, which is never empty (no text is a failure).
    virtual std::expected<QString, CloudTranscriptionFailure> finalize() = 0;
    // Abandons the stream at once; a later `start` or `finalize` fails with a cancellation.
    virtual void cancel() = 0;

    // The failure of an operation on a cancelled session.
    static CloudTranscriptionFailure cancellationError()
    {
        return URLLoadingError::withFixedMessage(URLLoadingError::Code::cancelled);
    }
};

} // namespace rezuror
