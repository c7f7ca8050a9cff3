#pragma once

#include "delivery/AppContextSnapshotV1.h"
#include "gateway/DictationV2ProtocolError.h"
#include "gateway/DictationV2ShadowResult.h"
#include "refinement/GlossaryDocumentV1.h"

#include <QByteArray>
#include <QUuid>

#include <expected>
#include <optional>

namespace rezuror {

// Carries dictated utterances to the realtime dictation service and hands back its final
// text. Every call blocks the calling thread until it is done (never call it on the GUI
// thread); calls from several threads interleave where a call waits (for the token, the
// connection, a send or the service), as the gateway relay and the controller's cancel do.
class DictationV2ShadowSession {
public:
    template <typename T> using Outcome = std::expected<T, DictationV2ProtocolError>;

    virtual ~DictationV2ShadowSession();

    // Opens the utterance on the service and returns its id once the service confirmed it.
    // Only one prepare runs at a time.
    virtual Outcome<QUuid> prepare(const QUuid& utteranceID,
                                   const std::optional<AppContextSnapshotV1>& appContext,
                                   const std::optional<GlossaryDocumentV1>& glossary) = 0;
    // One chunk of at most 65536 bytes of 16 kHz mono signed 16-bit little-endian audio,
    // in recording order, one call at a time.
    virtual Outcome<void> appendPCM16LEMono16k(const QByteArray& chunk,
                                               const QUuid& utteranceID) = 0;
    // No caller uses it.
    virtual Outcome<void> reviseContext(const QUuid& utteranceID,
                                        const std::optional<AppContextSnapshotV1>& appContext,
                                        const std::optional<GlossaryDocumentV1>& glossary) = 0;
    // Asks for the final text and waits for it, a bounded time; a second call joins the wait
    // or returns the remembered outcome.
    virtual Outcome<DictationV2ShadowResult> flush(const QUuid& utteranceID) = 0;
    // Abandons the utterance; quiet when it has already ended.
    virtual Outcome<void> cancel(const QUuid& utteranceID) = 0;
};

// The session when there is no gateway: nothing is ever prepared.
class NoOpDictationV2ShadowSession final : public DictationV2ShadowSession {
public:
    Outcome<QUuid> prepare(const QUuid&, const std::optional<AppContextSnapshotV1>&,
                           const std::optional<GlossaryDocumentV1>&) override
    {
        return std::unexpected(DictationV2ProtocolError::Code::connectionFailed);
    }
    Outcome<void> appendPCM16LEMono16k(const QByteArray&, const QUuid&) override
    {
        return std::unexpected(DictationV2ProtocolError::Code::connectionFailed);
    }
    Outcome<void> reviseContext(const QUuid&, const std::optional<AppContextSnapshotV1>&,
                                const std::optional<GlossaryDocumentV1>&) override
    {
        return {};
    }
    Outcome<DictationV2ShadowResult> flush(const QUuid&) override
    {
        return std::unexpected(DictationV2ProtocolError::Code::connectionFailed);
    }
    Outcome<void> cancel(const QUuid&) override { return {}; }
};

} // namespace rezuror
