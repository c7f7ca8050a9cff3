#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace rezuror {

// The signed-in account as the rest of the program sees it. For the hosted backend `id` is
// the user's UUID in upper-case text.
struct AuthUser {
    QString id;
    std::optional<QString> email;
    std::optional<QString> displayName;

    bool operator==(const AuthUser&) const = default;

    // "id" always; "email" and "displayName" only when present.
    QJsonObject toJson() const;
    // None when "id" is missing or not a string.
    static std::optional<AuthUser> fromJson(const QJsonObject& object);
};

} // namespace rezuror
