/*
 * Builds the JSON text of the controls that open, flush and cancel an utterance. A prepare control
 * nests an audio format and a context, each turned into finished JSON first and then inserted with
 * addRaw, while flush and cancel share encodedUtteranceControl. A prepare control that must
 * respect the size limit has to come from the codec, since encoded() on the struct itself checks
 * nothing. No state is kept between calls.
 */
#include "gateway/DictationV2Controls.h"

#include "delivery/OrderedJsonWriter.h"

namespace rezuror {

namespace {

// The service's peers escape every forward slash; the context limit counts those escapes.
// A "/" can only stand inside a string in JSON text, so replacing it everywhere is safe.
QByteArray slashEscaped(QByteArray json)
{
    // Each slash grows by one byte, so "and/or" takes 7 bytes instead of 6. This must run once
    // only: a second pass would put another backslash before the slash and change the decoded
    // text.
    return json.replace("/", "\\/");
}

QByteArray encodedGlossary(const GlossaryDocumentV1& glossary)
{
    // Entries keep the glossary's own order, and a glossary without entries gives "[]".
    QByteArray entries = "[";
    for (std::size_t index = 0; index < glossary.entries.size(); ++index) {
        if (index > 0) {
            entries.append(',');
        }
        entries.append(OrderedJsonWriter()
                           .add(QStringLiteral("kind"), QStringLiteral("term"))
                           .add(QStringLiteral("value"), glossary.entries[index].value)
                           .finish());
    }
    // The array is already JSON text, so addRaw inserts it as it stands instead of as a quoted
    // string.
    entries.append(']');
    return slashEscaped(OrderedJsonWriter()
                            .add(QStringLiteral("version"), glossary.version)
                            .addRaw(QStringLiteral("entries"), entries)
                            .finish());
}

} // namespace

QByteArray encodedUtteranceControl(const char* type, qint64 version, const QUuid& id,
                                   quint64 sequence)
{
    return OrderedJsonWriter()
        .add(QStringLiteral("type"), QString::fromLatin1(type))
        .add(QStringLiteral("version"), version)
        .add(QStringLiteral("utteranceId"), dictationV2UUIDText(id))
        .add(QStringLiteral("sequence"), sequence)
        .finish();
}

QString dictationV2UUIDText(const QUuid& id)
{
    // QUuid writes its hex digits in lower case, hence the conversion.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QByteArray DictationV2ContextPayload::encoded() const
{
    OrderedJsonWriter writer;
    // The app context escapes its own slashes.
    if (appContext) {
        writer.addRaw(QStringLiteral("appContext"), appContext->encode());
    }
    if (glossary) {
        writer.addRaw(QStringLiteral("glossary"), encodedGlossary(*glossary));
    }
    return writer.finish();
}

QByteArray DictationV2PrepareControl::encoded() const
{
    const QByteArray format =
        OrderedJsonWriter()
            .add(QStringLiteral("encoding"), audioFormat.encoding)
            .add(QStringLiteral("sampleRateHertz"), audioFormat.sampleRateHertz)
            .add(QStringLiteral("channels"), audioFormat.channels)
            .finish();
    return OrderedJsonWriter()
        .add(QStringLiteral("type"), QString::fromLatin1(type))
        .add(QStringLiteral("version"), version)
        .add(QStringLiteral("utteranceId"), dictationV2UUIDText(utteranceID))
        .add(QStringLiteral("sequence"), sequence)
        .addRaw(QStringLiteral("audioFormat"), format)
        .addRaw(QStringLiteral("context"), context.encoded())
        .finish();
}

std::expected<QByteArray, DictationV2ProtocolError>
DictationV2ControlCodec::encodedPrepare(const QUuid& utteranceID,
                                        const std::optional<AppContextSnapshotV1>& appContext,
                                        const std::optional<GlossaryDocumentV1>& glossary)
{
    DictationV2PrepareControl control;
    control.utteranceID = utteranceID;
    control.context = {appContext, glossary};
    // The limit applies to the escaped text that goes out: 4096 bytes pass, 4097 fail. With
    // neither document the context counts as the 2 bytes of "{}".
    if (control.context.encoded().size() > maximumContextBytes) {
        return std::unexpected(DictationV2ProtocolError::Code::prepareContextTooLarge);
    }
    return control.encoded();
}

} // namespace rezuror
