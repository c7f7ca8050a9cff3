/*
 * Builds, copies and codes the record of one recording session, so that equal content ends up in
 * one normal form. Values pass through `make`, whether they come from a caller, from a record
 * whose fields were changed one by one (`normalized`) or from JSON (`fromJson`). Notes travel
 * apart from the other fields: `make` leaves them absent, and `withNotes` adds them afterwards
 * under a gentler rule than the trimming the other texts get. `toJson` writes the fields as they
 * stand, without normalising them first.
 */
#include "sessions/SessionRecordingSummaryRecord.h"

#include "meetings/SessionRecordCoding.h"
#include "sessions/SessionText.h"

#include <algorithm>

namespace rezuror {

using namespace SessionRecordCoding;

namespace {

// Trims before lowering the case, so " EN " gives "en" and a code of blanks only becomes absent.
std::optional<QString> normalizedLanguageCode(const std::optional<QString>& code)
{
    auto trimmed = SessionText::normalizedOptional(code);
    if (trimmed) {
        *trimmed = trimmed->toLower();
    }
    return trimmed;
}

} // namespace

SessionRecordingSummaryRecord SessionRecordingSummaryRecord::make(
    QUuid id, QDateTime startedAt, QDateTime endedAt, double durationSeconds, int segmentCount,
    int speakerCount, std::optional<QString> title, QString fullTranscript,
    std::optional<QString> summary, std::optional<QString> translatedTranscript,
    std::optional<QString> translationSourceLanguageCode,
    std::optional<QString> translationTargetLanguageCode, QString source, QDateTime createdAt)
{
    SessionRecordingSummaryRecord record;
    record.id = id;
    record.startedAt = std::move(startedAt);
    record.endedAt = std::move(endedAt);
    // Written as a test for "above 0" so that a NaN duration, for which the comparison is false,
    // also ends up as 0.
    record.durationSeconds = durationSeconds > 0 ? durationSeconds : 0;
    record.segmentCount = std::max(segmentCount, 0);
    record.speakerCount = std::max(speakerCount, 0);
    record.title = SessionText::normalizedOptional(title);
    record.fullTranscript = fullTranscript.trimmed();
    record.summary = SessionText::normalizedOptional(summary);
    record.translatedTranscript = SessionText::normalizedOptional(translatedTranscript);
    record.translationSourceLanguageCode = normalizedLanguageCode(translationSourceLanguageCode);
    record.translationTargetLanguageCode = normalizedLanguageCode(translationTargetLanguageCode);
    record.source = source.trimmed();
    // Tested after trimming, so a source made only of spaces also becomes "manual".
    if (record.source.isEmpty()) {
        record.source = QStringLiteral("manual");
    }
    record.createdAt = std::move(createdAt);
    return record;
}

// Runs the current fields through `make` and then puts the notes back, since `make` returns a
// record without any; dropping the last call would lose the user's notes.
SessionRecordingSummaryRecord SessionRecordingSummaryRecord::normalized() const
{
    return make(id, startedAt, endedAt, durationSeconds, segmentCount, speakerCount, title,
                fullTranscript, summary, translatedTranscript, translationSourceLanguageCode,
                translationTargetLanguageCode, source, createdAt)
        .withNotes(notes);
}

std::optional<QString> SessionRecordingSummaryRecord::normalizedNotes(const std::optional<QString>& notes)
{
    // Trimming serves only this test; the text itself is kept untrimmed. It also ensures that some
    // visible character remains, so the two loops below can't eat the whole text.
    if (!notes || notes->trimmed().isEmpty()) {
        return std::nullopt;
    }
    // Indentation and spacing inside the notes are the user's (Markdown reads them); only the
    // empty lines before and after go.
    const auto isLineBreak = [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) ||
               c == QChar(0x2029);
    };
    // Moves both ends inward past line breaks only: "\n\n  - item\n" has 12 characters, begin
    // stops at 2 and end at 11, which leaves "  - item" plus nothing else, its two leading spaces
    // intact.
    qsizetype begin = 0;
    qsizetype end = notes->size();
    while (begin < end && isLineBreak(notes->at(begin))) {
        ++begin;
    }
    while (end > begin && isLineBreak(notes->at(end - 1))) {
        --end;
    }
    return notes->mid(begin, end - begin);
}

SessionRecordingSummaryRecord
SessionRecordingSummaryRecord::withNotes(const std::optional<QString>& newNotes) const
{
    SessionRecordingSummaryRecord record = *this;
    record.notes = normalizedNotes(newNotes);
    return record;
}

QJsonObject SessionRecordingSummaryRecord::toJson() const
{
    QJsonObject object;
    // An absent value gets no key at all, rather than an empty string or a null.
    const auto insertOptional = [&object](const char* key, const std::optional<QString>& value) {
        if (value) {
            object.insert(QLatin1String(key), *value);
        }
    };
    object.insert(QStringLiteral("id"), encodeUuid(id));
    object.insert(QStringLiteral("startedAt"), encodeDate(startedAt));
    object.insert(QStringLiteral("endedAt"), encodeDate(endedAt));
    object.insert(QStringLiteral("durationSeconds"), durationSeconds);
    object.insert(QStringLiteral("segmentCount"), segmentCount);
    object.insert(QStringLiteral("speakerCount"), speakerCount);
    insertOptional("title", title);
    object.insert(QStringLiteral("fullTranscript"), fullTranscript);
    insertOptional("summary", summary);
    insertOptional("translatedTranscript", translatedTranscript);
    insertOptional("translationSourceLanguageCode", translationSourceLanguageCode);
    insertOptional("translationTargetLanguageCode", translationTargetLanguageCode);
    object.insert(QStringLiteral("source"), source);
    object.insert(QStringLiteral("createdAt"), encodeDate(createdAt));
    insertOptional("notes", notes);
    return object;
}

std::optional<SessionRecordingSummaryRecord>
SessionRecordingSummaryRecord::fromJson(const QJsonValue& value)
{
    // Reading is all or nothing: a value that can't be decoded gives no record instead of a partly
    // filled one.
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto id = decodeUuid(object.value(QStringLiteral("id")));
    const auto startedAt = decodeDate(object.value(QStringLiteral("startedAt")));
    const auto endedAt = decodeDate(object.value(QStringLiteral("endedAt")));
    const auto duration = decodeDouble(object.value(QStringLiteral("durationSeconds")));
    const auto segments = decodeInt(object.value(QStringLiteral("segmentCount")));
    const auto speakers = decodeInt(object.value(QStringLiteral("speakerCount")));
    const auto transcript = decodeString(object.value(QStringLiteral("fullTranscript")));
    const auto source = decodeString(object.value(QStringLiteral("source")));
    const auto createdAt = decodeDate(object.value(QStringLiteral("createdAt")));
    // These nine fields are required, and one that fails to decode rejects the record. The check
    // must come before the dereferences further down.
    if (!id || !startedAt || !endedAt || !duration || !segments || !speakers || !transcript ||
        !source || !createdAt) {
        return std::nullopt;
    }
    std::optional<QString> title, summary, translated, sourceCode, targetCode, notes;
    // The optional fields are decoded into locals first, and one refusal by `decodeOptional` also
    // rejects the whole record.
    if (!decodeOptional(object, QStringLiteral("title"), decodeString, title) ||
        !decodeOptional(object, QStringLiteral("summary"), decodeString, summary) ||
        !decodeOptional(object, QStringLiteral("translatedTranscript"), decodeString, translated) ||
        !decodeOptional(object, QStringLiteral("translationSourceLanguageCode"), decodeString,
                        sourceCode) ||
        !decodeOptional(object, QStringLiteral("translationTargetLanguageCode"), decodeString,
                        targetCode) ||
        !decodeOptional(object, QStringLiteral("notes"), decodeString, notes)) {
        return std::nullopt;
    }
    // Decoded values are normalised like fresh ones, so a stored segment count of -2 comes back as
    // 0. Notes need the separate step here too.
    return make(*id, *startedAt, *endedAt, *duration, *segments, *speakers, title, *transcript,
                summary, translated, sourceCode, targetCode, *source, *createdAt)
        .withNotes(notes);
}

} // namespace rezuror
