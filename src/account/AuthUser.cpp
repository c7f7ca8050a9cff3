/*
 * Writes the account to JSON and reads it back, with `id` as the one field a reader insists on.
 */
#include "account/AuthUser.h"

namespace rezuror {

QJsonObject AuthUser::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id}};
    if (email)
        object.insert(QStringLiteral("email"), *email);
    if (displayName)
        object.insert(QStringLiteral("displayName"), *displayName);
    return object;
}

std::optional<AuthUser> AuthUser::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    if (!id.isString())
        return std::nullopt;
    AuthUser user{id.toString(), std::nullopt, std::nullopt};
    const auto optionalString = [&](const QString& key) -> std::optional<QString> {
        const QJsonValue value = object.value(key);
        // An `email` or `displayName` of another type, such as null or a number, counts as absent
        // and does not reject the whole user.
        return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    user.email = optionalString(QStringLiteral("email"));
    user.displayName = optionalString(QStringLiteral("displayName"));
    return user;
}

} // namespace rezuror
