#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <expected>
#include <optional>

namespace rezuror {

enum class LearnedGlossaryEntryStatus { pending, active, disabled };

QString toRawValue(LearnedGlossaryEntryStatus status);
std::optional<LearnedGlossaryEntryStatus>
learnedGlossaryEntryStatusFromRawValue(const QString& raw);

// A spelling learned from the user's corrections in one application. Only `active` entries
// take part in dictation. Built through `make`, which keeps its two invariants.
struct LearnedGlossaryEntryV2 {
    QUuid id;
    QString value;
    QString appIdentifier; // never blank; stored untrimmed, as "appBundleIdentifier"
    double confidence = 0;       // 0.0 to 1.0
    qint64 evidenceCount = 0;
    LearnedGlossaryEntryStatus status = LearnedGlossaryEntryStatus::pending;
    QDateTime createdAt;
    QDateTime updatedAt;

    // None when the application identifier is blank after trimming. The confidence is
    // clamped: not finite or at most 0 gives 0, above 1 gives 1.
    static std::optional<LearnedGlossaryEntryV2> make(QUuid id, QString value,
                                                      QString appIdentifier,
                                                      double confidence, qint64 evidenceCount,
                                                      LearnedGlossaryEntryStatus status,
                                                      QDateTime createdAt, QDateTime updatedAt);

    // Timestamps are numbers of seconds since 1 January 2001 UTC; the id its 36-character
    // text in upper case (either case is read).
    QJsonObject toJson() const;
    static std::expected<LearnedGlossaryEntryV2, QString> fromJson(const QJsonValue& value);

    friend bool operator==(const LearnedGlossaryEntryV2&, const LearnedGlossaryEntryV2&) = default;
};

// The learned half of the glossary. Always version 2.
struct GlossaryLearningDocumentV2 {
    qint64 version = 2;
    std::vector<LearnedGlossaryEntryV2> entries;

    QByteArray encoded() const;
    // One undecodable entry makes the whole document undecodable.
    static std::expected<GlossaryLearningDocumentV2, QString> decode(const QByteArray& data);

    friend bool operator==(const GlossaryLearningDocumentV2&,
                           const GlossaryLearningDocumentV2&) = default;
};

} // namespace rezuror
