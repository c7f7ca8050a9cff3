#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace rezuror {

// A user as the auth service describes it.
struct AuthBackendUser {
    QUuid id;
    std::optional<QString> email;
    QJsonObject userMetadata;

    bool operator==(const AuthBackendUser&) const = default;

    // None without a UUID "id".
    static std::optional<AuthBackendUser> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
};

// A signed-in session of the auth service.
struct AuthBackendSession {
    QString accessToken;
    QString tokenType;
    QString refreshToken;
    double expiresAt = 0; // seconds since 1970
    AuthBackendUser user;

    bool operator==(const AuthBackendSession&) const = default;

    // From a token response or a stored session: "access_token", "refresh_token", "user",
    // and "expires_at" or else "expires_in" counted from `now`. None when any is missing.
    static std::optional<AuthBackendSession> fromJson(const QJsonObject& object, double now);
    QJsonObject toJson() const;

    // The bytes kept in the keyring, and back.
    QByteArray storageBytes() const;
    static std::optional<AuthBackendSession> fromStorageBytes(const QByteArray& bytes);
};

} // namespace rezuror
