/*
 * Keeps the checklist's status: it tidies the label, sorts the applications into verified and
 * missing, and converts the whole to and from JSON. Both counting and listing walk the full
 * checklist, so verified and missing always add up to its size. Decoding is all or nothing and
 * gives no partly filled status.
 */
#include "delivery/PasteTestMatrixStatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace rezuror {

PasteTestMatrixStatus::PasteTestMatrixStatus(const QString& label,
                                             std::set<PasteTestTargetApp> apps)
    : releaseLabel(normalizedReleaseLabel(label)), verifiedApps(std::move(apps))
{
}

QString PasteTestMatrixStatus::normalizedReleaseLabel(const QString& label)
{
    const QString trimmed = label.trimmed();
    return trimmed.isEmpty() ? defaultReleaseLabel : trimmed;
}

int PasteTestMatrixStatus::verifiedCount() const
{
    int count = 0;
    for (PasteTestTargetApp app : allPasteTestTargetApps) {
        count += verifiedApps.contains(app) ? 1 : 0;
    }
    return count;
}

QList<PasteTestTargetApp> PasteTestMatrixStatus::missingApps() const
{
    QList<PasteTestTargetApp> missing;
    for (PasteTestTargetApp app : allPasteTestTargetApps) {
        if (!verifiedApps.contains(app)) {
            missing.append(app);
        }
    }
    return missing;
}

QByteArray PasteTestMatrixStatus::encode() const
{
    QJsonArray apps;
    // The set iterates in enum order, so equal statuses encode to equal bytes whatever order the
    // applications were ticked in.
    for (PasteTestTargetApp app : verifiedApps) {
        apps.append(toRawValue(app));
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("releaseLabel"), releaseLabel},
                                     {QStringLiteral("verifiedApps"), apps}})
        .toJson(QJsonDocument::Compact);
}

std::optional<PasteTestMatrixStatus> PasteTestMatrixStatus::decode(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Valid JSON can also have an array at its root, so the object test is needed besides the
    // parse error.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue label = document.object().value(QStringLiteral("releaseLabel"));
    const QJsonValue apps = document.object().value(QStringLiteral("verifiedApps"));
    // A missing key yields an undefined value, which fails these type tests just as a wrong type
    // does.
    if (!label.isString() || !apps.isArray()) {
        return std::nullopt;
    }
    PasteTestMatrixStatus status;
    // Assigned directly, past the constructor that would trim it.
    status.releaseLabel = label.toString();
    for (const QJsonValue& value : apps.toArray()) {
        const std::optional<PasteTestTargetApp> app =
            value.isString() ? pasteTestTargetAppFromRawValue(value.toString()) : std::nullopt;
        // One entry that is not a string or not known rejects the whole status. Repeated entries,
        // or an old and a new name for the same application, merge in the set.
        if (!app) {
            return std::nullopt;
        }
        status.verifiedApps.insert(*app);
    }
    return status;
}

} // namespace rezuror
