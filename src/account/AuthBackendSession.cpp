/*
 * Converts users and sessions between typed values, JSON objects and the compact bytes kept in
 * storage. One parser, AuthBackendSession::fromJson(), serves both fresh token responses and
 * stored sessions. On the way out the expiry is written only as an absolute time, so a stored
 * session reads back the same however much later that happens.
 */
#include "account/AuthBackendSession.h"

#include <QJsonDocument>

namespace rezuror {

std::optional<AuthBackendUser> AuthBackendUser::fromJson(const QJsonObject& object)
{
    // A missing or non-string "id" turns into an empty string, which parses to the null UUID, so
    // the one check below covers absent and malformed ids alike.
    const QUuid id = QUuid::fromString(object.value(QStringLiteral("id")).toString());
    if (id.isNull())
        return std::nullopt;
    AuthBackendUser user;
    user.id = id;
    const QJsonValue email = object.value(QStringLiteral("email"));
    // An absent or null email stays unset, while an empty string counts as a value and is written
    // back by toJson().
    if (email.isString())
        user.email = email.toString();
    user.userMetadata = object.value(QStringLiteral("user_metadata")).toObject();
    return user;
}

QJsonObject AuthBackendUser::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id.toString(QUuid::WithoutBraces)},
                       {QStringLiteral("user_metadata"), userMetadata}};
    if (email)
        object.insert(QStringLiteral("email"), *email);
    return object;
}

std::optional<AuthBackendSession> AuthBackendSession::fromJson(const QJsonObject& object,
                                                               double now)
{
    AuthBackendSession session;
    session.accessToken = object.value(QStringLiteral("access_token")).toString();
    session.refreshToken = object.value(QStringLiteral("refresh_token")).toString();
    session.tokenType =
        object.value(QStringLiteral("token_type")).toString(QStringLiteral("bearer"));
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty())
        return std::nullopt;
    const QJsonValue expiresAt = object.value(QStringLiteral("expires_at"));
    const QJsonValue expiresIn = object.value(QStringLiteral("expires_in"));
    // "expires_at" wins when both are present. With only "expires_in" 3600 and `now` 1000,
    // expiresAt becomes 4600.
    if (expiresAt.isDouble())
        session.expiresAt = expiresAt.toDouble();
    else if (expiresIn.isDouble())
        session.expiresAt = now + expiresIn.toDouble();
    else
        return std::nullopt;
    const auto user = AuthBackendUser::fromJson(object.value(QStringLiteral("user")).toObject());
    if (!user)
        return std::nullopt;
    session.user = *user;
    return session;
}

QJsonObject AuthBackendSession::toJson() const
{
    return {{QStringLiteral("access_token"), accessToken},
            {QStringLiteral("token_type"), tokenType},
            {QStringLiteral("refresh_token"), refreshToken},
            {QStringLiteral("expires_at"), expiresAt},
            {QStringLiteral("user"), user.toJson()}};
}

QByteArray AuthBackendSession::storageBytes() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<AuthBackendSession> AuthBackendSession::fromStorageBytes(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    // Zero can stand in for the current time because toJson() always writes "expires_at", which
    // leaves `now` unused.
    return fromJson(document.object(), 0);
}

} // namespace rezuror
