#pragma once

#include "delivery/AppContextSnapshotV1.h"
#include "gateway/DictationV2ProtocolError.h"
#include "refinement/GlossaryDocumentV1.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

namespace rezuror {

// The audio every utterance carries: 16 kHz mono signed 16-bit little-endian samples.
struct DictationV2AudioFormat {
    QString encoding = QStringLiteral("pcm_s16le");
    qint64 sampleRateHertz = 16000;
    qint64 channels = 1;

    friend bool operator==(const DictationV2AudioFormat&, const DictationV2AudioFormat&) = default;
};

// The writing context of one utterance; both documents go out in their own JSON forms.
struct DictationV2ContextPayload {
    std::optional<AppContextSnapshotV1> appContext;
    std::optional<GlossaryDocumentV1> glossary;

    // Compact, "appContext" then "glossary", absent members left out ("{}" with neither),
    // every "/" written as "\/".
    QByteArray encoded() const;

    friend bool operator==(const DictationV2ContextPayload&,
                           const DictationV2ContextPayload&) = default;
};

// Opens an utterance; always sequence 0.
struct DictationV2PrepareControl {
    static constexpr const char* type = "prepare";
    static constexpr qint64 version = 2;
    QUuid utteranceID;
    quint64 sequence = 0;
    DictationV2AudioFormat audioFormat;
    DictationV2ContextPayload context;

    QByteArray encoded() const;
};

// The JSON text of a control that names an utterance and its sequence number only.
QByteArray encodedUtteranceControl(const char* type, qint64 version, const QUuid& utteranceID,
                                   quint64 sequence);

// A flush or cancel control: the same four members, told apart by their constant type.
template <typename Kind> struct DictationV2UtteranceControl {
    static constexpr const char* type = Kind::type;
    static constexpr qint64 version = 2;
    QUuid utteranceID;
    quint64 sequence = 0;

    QByteArray encoded() const
    {
        return encodedUtteranceControl(type, version, utteranceID, sequence);
    }
};

struct DictationV2FlushKind {
    static constexpr const char* type = "flush";
};
struct DictationV2CancelKind {
    static constexpr const char* type = "cancel";
};

// Asks for the final text of an utterance.
using DictationV2FlushControl = DictationV2UtteranceControl<DictationV2FlushKind>;
// Abandons an utterance.
using DictationV2CancelControl = DictationV2UtteranceControl<DictationV2CancelKind>;

class DictationV2ControlCodec {
public:
    DictationV2ControlCodec() = delete;

    // The context alone may take this many bytes once encoded; the rest of the control comes
    // on top.
    static constexpr qsizetype maximumContextBytes = 4096;

    // The prepare control's JSON text; `prepareContextTooLarge` when the encoded context is
    // over the limit. The codec never shortens a context to make it fit.
    static std::expected<QByteArray, DictationV2ProtocolError>
    encodedPrepare(const QUuid& utteranceID, const std::optional<AppContextSnapshotV1>& appContext,
                   const std::optional<GlossaryDocumentV1>& glossary);
};

// An utterance id as the wire writes it: 36 characters, hyphens, upper-case digits.
QString dictationV2UUIDText(const QUuid& id);

} // namespace rezuror
