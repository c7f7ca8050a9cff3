#pragma once

#include "account/AuthProvider.h"
#include "account/AuthState.h"

#include <QString>

#include <optional>
#include <vector>

namespace rezuror {

enum class AuthStatePresentationCategory {
    loading,
    signedOut,
    signingIn,
    awaitingOTP,
    signedIn,
    error
};

// "loading", "signed_out", "signing_in", "awaiting_otp", "signed_in", "error".
QString toRawValue(AuthStatePresentationCategory category);
std::optional<AuthStatePresentationCategory>
authStatePresentationCategoryFromRawValue(const QString& rawValue);

// What the account views show for a sign-in state: the texts and which controls apply.
struct AuthStatePresentation {
    AuthStatePresentationCategory category = AuthStatePresentationCategory::signedOut;
    QString title;
    QString message;
    std::optional<QString> destinationEmail;
    std::optional<QString> signedInDisplayName;
    bool showsGoogleSignIn = false;
    bool showsEmailOTPRequest = false;
    bool showsOTPEntry = false;
    bool canVerifyOTP = false;
    bool canResendOTP = false;
    bool canCancelOTP = false;
    bool showsSignOut = false;
    bool showsRetry = false;

    explicit AuthStatePresentation(const AuthState& state);

    // The trimmed display name, else the trimmed e-mail, else "Signed in".
    static QString displayName(const AuthUser& user);

    bool operator==(const AuthStatePresentation&) const = default;
};

// One sign-in button.
struct AuthProviderPresentation {
    AuthProvider provider;
    QString title;
    QString systemImage; // the icon's name

    bool operator==(const AuthProviderPresentation&) const = default;

    // The providers the views offer, in display order: Google only.
    static const std::vector<AuthProviderPresentation>& visibleProviders();
};

// A key=value text of a sign-in state that a user can hand to support: it never holds an
// address, a name, an identifier, a token or an error message.
namespace SafeAuthDiagnostics {
QString supportDetails(const AuthState& state);
}

} // namespace rezuror
