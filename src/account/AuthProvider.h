#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// The OAuth providers the sign-in supports; the raw values are what the auth service
// calls them.
enum class AuthProvider { google, apple };

QString toRawValue(AuthProvider provider);
std::optional<AuthProvider> authProviderFromRawValue(const QString& rawValue);

} // namespace rezuror
