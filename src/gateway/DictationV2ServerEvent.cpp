/*
 * Decodes one JSON text message of the service into an event the session can act on. decode checks
 * the envelope and the type, reads the utterance id, and hands a "final" to decodedFinal, which
 * settles which text to use. Trouble comes out in three grades: nothing for a message of the wrong
 * shape, an invalid event for one that lacks what its type needs, and unusableFinal for a proper
 * final without usable text. The session drops the connection for the first two and ends just the
 * utterance for the third.
 */
#include "gateway/DictationV2ServerEvent.h"

#include "transcription/TranscriptionContentGuard.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace rezuror {

namespace {

using Kind = DictationV2ServerEvent::Kind;

std::optional<QUuid> usableUUID(const QJsonValue& value)
{
    if (!value.isString()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    // Only the plain hyphenated form has 36 characters; the same id in braces has 38 and is
    // refused.
    if (text.size() != 36) {
        return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    // fromString reports a failure as the null id, so the text itself is compared to tell a
    // genuine null id from unreadable text.
    if (id.isNull() && text != u"00000000-0000-0000-0000-000000000000") {
        return std::nullopt;
    }
    return id;
}

DictationV2ServerEvent event(Kind kind, std::optional<QUuid> id = std::nullopt)
{
    DictationV2ServerEvent decoded;
    decoded.kind = kind;
    decoded.utteranceID = id;
    return decoded;
}

std::optional<DictationV2ServerEvent> decodedFinal(const QJsonObject& object, const QUuid& id)
{
    const QJsonValue source = object.value(QLatin1String("resultSource"));
    DictationV2TerminalFinal final;
    // Without "resultSource" the message carries a single text, which serves as both the raw and
    // the chosen transcript.
    if (source.isUndefined()) {
        const QJsonValue transcript = object.value(QLatin1String("transcript"));
        if (!transcript.isString()) {
            return event(Kind::invalid);
        }
        const QString trimmed = transcript.toString().trimmed();
        if (TranscriptionContentGuard::isEffectivelyEmpty(trimmed)) {
            return event(Kind::unusableFinal, id);
        }
        final.rawTranscript = trimmed;
        final.transcript = trimmed;
        final.resultSource = TranscriptionResultSource::realtime;
    } else {
        const std::optional<TranscriptionResultSource> resultSource =
            source.isString() ? transcriptionResultSourceFromRawValue(source.toString())
                              : std::nullopt;
        const QJsonValue raw = object.value(QLatin1String("rawTranscript"));
        const QJsonValue formatted = object.value(QLatin1String("formattedTranscript"));
        if (!resultSource || !raw.isString() ||
            !(formatted.isUndefined() || formatted.isNull() || formatted.isString())) {
            return event(Kind::invalid);
        }
        // An absent recommendation stays unset, while one that is present but not recognised
        // becomes clipboardOnly.
        const QJsonValue recommendation = object.value(QLatin1String("insertionRecommendation"));
        if (!recommendation.isUndefined()) {
            final.insertionRecommendation =
                smartInsertionRecommendationFromRawValue(recommendation.toString())
                    .value_or(SmartInsertionRecommendation::clipboardOnly);
        }
        // A known source other than these two costs only this utterance; an unknown source name
        // was already turned into an invalid event above.
        if (*resultSource != TranscriptionResultSource::serverFormatted &&
            *resultSource != TranscriptionResultSource::serverASRLocalFormat) {
            return event(Kind::unusableFinal, id);
        }
        final.resultSource = *resultSource;
        final.rawTranscript = raw.toString().trimmed();
        if (TranscriptionContentGuard::isEffectivelyEmpty(final.rawTranscript)) {
            return event(Kind::unusableFinal, id);
        }
        if (formatted.isString()) {
            final.formattedTranscript = formatted.toString().trimmed();
        }
        // serverFormatted must bring a usable formatted text. serverASRLocalFormat chooses the raw
        // text even when a formatted one came along, which is still kept in its own field.
        if (*resultSource == TranscriptionResultSource::serverFormatted) {
            if (!final.formattedTranscript ||
                TranscriptionContentGuard::isEffectivelyEmpty(*final.formattedTranscript)) {
                return event(Kind::unusableFinal, id);
            }
            final.transcript = *final.formattedTranscript;
        } else {
            final.transcript = final.rawTranscript;
        }
    }
    DictationV2ServerEvent decoded = event(Kind::final, id);
    decoded.terminalFinal = final;
    return decoded;
}

} // namespace

std::optional<DictationV2ServerEvent> DictationV2ServerEvent::decode(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString()) {
        return std::nullopt;
    }
    const QString typeText = type.toString();
    const std::optional<QUuid> id = usableUUID(object.value(QLatin1String("utteranceId")));

    if (typeText == u"partial" || typeText == u"revision") {
        if (!id) {
            return event(Kind::invalid);
        }
        const QJsonValue transcript = object.value(QLatin1String("transcript"));
        // A number or an object here gives nothing at all, while a missing or null transcript
        // gives an invalid event.
        if (!transcript.isUndefined() && !transcript.isNull() && !transcript.isString()) {
            return std::nullopt;
        }
        if (!transcript.isString()) {
            return event(Kind::invalid);
        }
        DictationV2ServerEvent decoded =
            event(typeText == u"partial" ? Kind::partial : Kind::revision, id);
        decoded.text = transcript.toString();
        return decoded;
    }
    if (typeText == u"final") {
        return id ? decodedFinal(object, *id) : event(Kind::invalid);
    }
    if (typeText == u"error") {
        // The id may be missing: the session then takes the error as one of the whole connection.
        return event(Kind::error, id);
    }
    if (typeText == u"prepared") {
        return event(Kind::prepared, id);
    }
    if (typeText == u"flushed" || typeText == u"cancelled") {
        return event(Kind::acknowledged);
    }
    // An unknown type is not skipped: the session drops the connection on it, so a new message
    // type needs a branch above before the service sends it.
    return event(Kind::invalid);
}

} // namespace rezuror
