/*
 * Converts the wizard's completion flag to a small JSON document and back, with decoding strict
 * about the shape.
 */
#include "onboarding/PermissionSetupWizardProgress.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace rezuror {

namespace {
constexpr auto completedKey = "isCompleted";
}

QByteArray PermissionSetupWizardProgress::encoded() const
{
    QJsonObject object;
    object.insert(QLatin1String(completedKey), isCompleted);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<PermissionSetupWizardProgress>
PermissionSetupWizardProgress::decode(const QByteArray& document)
{
    const QJsonDocument json = QJsonDocument::fromJson(document);
    // Bytes that do not parse give a null document, which also fails this test.
    if (!json.isObject())
        return std::nullopt;
    const QJsonValue value = json.object().value(QLatin1String(completedKey));
    // A missing key reads as undefined, so this rejects both absence and other types, such as 1 or
    // "true".
    if (!value.isBool())
        return std::nullopt;
    return PermissionSetupWizardProgress{value.toBool()};
}

} // namespace rezuror
