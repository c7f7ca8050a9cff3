#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace rezuror {

// One stored recording session (a meeting, a notes or a translation session). Every record
// is built through `make`, which normalises what it is given.
struct SessionRecordingSummaryRecord {
    QUuid id;
    QDateTime startedAt;
    QDateTime endedAt;
    double durationSeconds = 0; // never below 0
    int segmentCount = 0;       // never below 0
    int speakerCount = 0;       // never below 0
    std::optional<QString> title;
    QString fullTranscript;
    std::optional<QString> summary;
    std::optional<QString> translatedTranscript;
    std::optional<QString> translationSourceLanguageCode; // lower case
    std::optional<QString> translationTargetLanguageCode; // lower case
    QString source = QStringLiteral("manual");
    QDateTime createdAt;
    // The notes the user typed beside the session, as typed (line breaks at either end
    // dropped); absent when there were none. Not one of `make`'s arguments: set with
    // `withNotes`.
    std::optional<QString> notes;

    bool operator==(const SessionRecordingSummaryRecord&) const = default;

    // Negative numbers become 0; texts are trimmed, empty optional texts become absent, the
    // language codes are lower-cased and an empty source becomes "manual".
    static SessionRecordingSummaryRecord
    make(QUuid id, QDateTime startedAt, QDateTime endedAt, double durationSeconds, int segmentCount,
         int speakerCount, std::optional<QString> title, QString fullTranscript,
         std::optional<QString> summary, std::optional<QString> translatedTranscript,
         std::optional<QString> translationSourceLanguageCode,
         std::optional<QString> translationTargetLanguageCode, QString source, QDateTime createdAt);

    // The same record normalised again (for a record whose fields were set one by one).
    SessionRecordingSummaryRecord normalized() const;
    // The same record with these notes; blank notes become absent.
    SessionRecordingSummaryRecord withNotes(const std::optional<QString>& notes) const;
    static std::optional<QString> normalizedNotes(const std::optional<QString>& notes);

    // The coded form kept in a recovery file; dates with milliseconds.
    QJsonObject toJson() const;
    static std::optional<SessionRecordingSummaryRecord> fromJson(const QJsonValue& value);
};

} // namespace rezuror
