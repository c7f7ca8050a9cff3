/*
 * Converts sign-in providers to their text values and back again.
 */
#include "account/AuthProvider.h"

namespace rezuror {

QString toRawValue(AuthProvider provider)
{
    switch (provider) {
    case AuthProvider::google:
        return QStringLiteral("google");
    case AuthProvider::apple:
        return QStringLiteral("apple");
    }
    return QStringLiteral("google");
}

std::optional<AuthProvider> authProviderFromRawValue(const QString& rawValue)
{
    // Comparing through `toRawValue` keeps both directions in step; a provider left out of this
    // list would not be read back.
    for (AuthProvider provider : {AuthProvider::google, AuthProvider::apple}) {
        if (toRawValue(provider) == rawValue)
            return provider;
    }
    return std::nullopt;
}

} // namespace rezuror
