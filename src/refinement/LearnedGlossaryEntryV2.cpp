/*
 * Stores and reads back the glossary entries learned per application, as JSON with times counted
 * from 2001. Reading runs from the document's decode through each entry's fromJson to make, which
 * checks the identifier and clamps the confidence, so stored data meets the same rules as new
 * entries. Writing runs from encoded through each entry's toJson. The status texts and the time
 * conversions come in pairs, and both halves of a pair must change together or saved documents
 * stop reading back correctly.
 */
#include "refinement/LearnedGlossaryEntryV2.h"

#include "platform/foundation/RawValueLookup.h"
#include "platform/foundation/StrictJsonInteger.h"
#include "refinement/StrictUuid.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace rezuror {

namespace {

// Seconds between the Unix epoch and 1 January 2001, the reference date of the stored form.
constexpr qint64 referenceDateUnixSeconds = 978'307'200;

double referenceSeconds(const QDateTime& time)
{
    return static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0 - referenceDateUnixSeconds;
}

// The inverse of referenceSeconds: 1.5 becomes 978307201500 ms. Rounding to the nearest
// millisecond matters because a decimal fraction is seldom exact in a double, and cutting it off
// could lose a millisecond. The result is in UTC, whatever time zone the original value was
// expressed in.
QDateTime fromReferenceSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::llround((seconds + referenceDateUnixSeconds) * 1000.0), Qt::UTC);
}

} // namespace

QString toRawValue(LearnedGlossaryEntryStatus status)
{
    switch (status) {
    case LearnedGlossaryEntryStatus::pending:
        return QStringLiteral("pending");
    case LearnedGlossaryEntryStatus::active:
        return QStringLiteral("active");
    case LearnedGlossaryEntryStatus::disabled:
        return QStringLiteral("disabled");
    }
    // Reached only by a value outside the three enumerators; the empty text it gives matches no
    // status when read back.
    return {};
}

std::optional<LearnedGlossaryEntryStatus> learnedGlossaryEntryStatusFromRawValue(const QString& raw)
{
    // Tries each status against toRawValue, so the texts are spelled in one place. A new status
    // must be added to this list too, or it could be written but not read. The comparison is
    // exact: "Active" is not accepted for "active".
    for (const auto status :
         {LearnedGlossaryEntryStatus::pending, LearnedGlossaryEntryStatus::active,
          LearnedGlossaryEntryStatus::disabled}) {
        if (toRawValue(status) == raw) {
            return status;
        }
    }
    return std::nullopt;
}

std::optional<LearnedGlossaryEntryV2> LearnedGlossaryEntryV2::make(
    QUuid id, QString value, QString appIdentifier, double confidence, qint64 evidenceCount,
    LearnedGlossaryEntryStatus status, QDateTime createdAt, QDateTime updatedAt)
{
    // Trimming serves only this test; the identifier is stored with any surrounding white space it
    // came with. This is the one condition under which make returns nothing.
    if (appIdentifier.trimmed().isEmpty()) {
        return std::nullopt;
    }
    double clamped = confidence;
    // The finiteness test is needed because NaN compares false with everything and would otherwise
    // pass both range checks. It also sends positive infinity to 0, whereas a finite 1.7 becomes
    // 1.
    if (!std::isfinite(confidence) || confidence <= 0) {
        clamped = 0;
    } else if (confidence > 1) {
        clamped = 1;
    }
    // The values are matched to the fields by position, so this order must follow the declaration
    // order in the struct.
    return LearnedGlossaryEntryV2{id,
                                  std::move(value),
                                  std::move(appIdentifier),
                                  clamped,
                                  evidenceCount,
                                  status,
                                  std::move(createdAt),
                                  std::move(updatedAt)};
}

QJsonObject LearnedGlossaryEntryV2::toJson() const
{
    // QUuid writes lower-case hexadecimal digits, hence the conversion to upper case for the
    // stored id. The keys must match those fromJson looks up.
    return QJsonObject{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("value"), value},
        {QStringLiteral("appBundleIdentifier"), appIdentifier},
        {QStringLiteral("confidence"), confidence},
        {QStringLiteral("evidenceCount"), evidenceCount},
        {QStringLiteral("status"), toRawValue(status)},
        {QStringLiteral("createdAt"), referenceSeconds(createdAt)},
        {QStringLiteral("updatedAt"), referenceSeconds(updatedAt)},
    };
}

std::expected<LearnedGlossaryEntryV2, QString>
LearnedGlossaryEntryV2::fromJson(const QJsonValue& json)
{
    if (!json.isObject()) {
        return std::unexpected(QStringLiteral("entry is not an object"));
    }
    const QJsonObject object = json.toObject();
    const QJsonValue app = object.value(QLatin1String("appBundleIdentifier"));
    if (!app.isString()) {
        return std::unexpected(QStringLiteral("appBundleIdentifier is missing"));
    }
    // Checked before the other keys so that a blank identifier gets its own message, and so that
    // make cannot refuse the entry further down.
    if (app.toString().trimmed().isEmpty()) {
        return std::unexpected(QStringLiteral("appBundleIdentifier must not be empty"));
    }
    const std::optional<QUuid> id = strictJsonUuid(object.value(QLatin1String("id")));
    const QJsonValue value = object.value(QLatin1String("value"));
    const QJsonValue confidence = object.value(QLatin1String("confidence"));
    const std::optional<qint64> evidence =
        strictJsonInteger(object.value(QLatin1String("evidenceCount")));
    const QJsonValue statusText = object.value(QLatin1String("status"));
    // A status that is not text and a text that names no status both end as an empty optional,
    // which the combined check below rejects.
    const std::optional<LearnedGlossaryEntryStatus> status =
        statusText.isString() ? learnedGlossaryEntryStatusFromRawValue(statusText.toString())
                              : std::nullopt;
    const QJsonValue created = object.value(QLatin1String("createdAt"));
    const QJsonValue updated = object.value(QLatin1String("updatedAt"));
    if (!id || !value.isString() || !confidence.isDouble() || !evidence || !status ||
        !created.isDouble() || !updated.isDouble()) {
        return std::unexpected(QStringLiteral("an entry key is missing or mistyped"));
    }
    // Dereferencing without a check relies on make refusing only a blank identifier, which was
    // ruled out above. Any new reason for make to refuse would need handling here. A stored
    // confidence outside the range does not fail: 1.7 loads as 1.
    return *make(*id, value.toString(), app.toString(), confidence.toDouble(), *evidence, *status,
                 fromReferenceSeconds(created.toDouble()),
                 fromReferenceSeconds(updated.toDouble()));
}

QByteArray GlossaryLearningDocumentV2::encoded() const
{
    QJsonArray array;
    for (const LearnedGlossaryEntryV2& entry : entries) {
        array.append(entry.toJson());
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), version},
                                     {QStringLiteral("entries"), array}})
        .toJson(QJsonDocument::Compact);
}

std::expected<GlossaryLearningDocumentV2, QString>
GlossaryLearningDocumentV2::decode(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject()) {
        return std::unexpected(QStringLiteral("not a JSON object"));
    }
    const QJsonObject object = json.object();
    // An empty optional never equals 2, so a missing or non-integer version is rejected by the
    // same comparison as a different number. The new document below already has version 2 by
    // default, so the number is not copied.
    if (strictJsonInteger(object.value(QLatin1String("version"))) != 2) {
        return std::unexpected(QStringLiteral("Unsupported glossary learning document version"));
    }
    const QJsonValue entries = object.value(QLatin1String("entries"));
    if (!entries.isArray()) {
        return std::unexpected(QStringLiteral("entries is missing or not an array"));
    }
    GlossaryLearningDocumentV2 document;
    for (const QJsonValue& item : entries.toArray()) {
        auto entry = LearnedGlossaryEntryV2::fromJson(item);
        if (!entry) {
            // The entry's own message is passed on unchanged, and the entries read so far are
            // discarded with the local document.
            return std::unexpected(entry.error());
        }
        document.entries.push_back(std::move(*entry));
    }
    return document;
}

} // namespace rezuror
