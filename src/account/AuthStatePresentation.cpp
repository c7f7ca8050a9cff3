/*
 * Turns a sign-in state into what the account views show, and into a short text for support. The
 * constructor maps each kind of state to a category, fixed texts and the controls that apply.
 * `supportDetails` builds on that mapping for the category name, but reports the account fields
 * only as true or false.
 */
#include "account/AuthStatePresentation.h"

#include <QStringList>

namespace rezuror {

namespace {

using Category = AuthStatePresentationCategory;

// Both conversions search this table, so a new category needs a row here; without one,
// `toRawValue` answers "error" and the way back finds nothing.
const std::pair<Category, const char*> categoryRawValues[] = {
    {Category::loading, "loading"},      {Category::signedOut, "signed_out"},
    {Category::signingIn, "signing_in"}, {Category::awaitingOTP, "awaiting_otp"},
    {Category::signedIn, "signed_in"},   {Category::error, "error"},
};

// Trimmed of Unicode white space and line breaks at both ends.
QString trimmed(const QString& text)
{
    return text.trimmed();
}

} // namespace

QString toRawValue(AuthStatePresentationCategory category)
{
    for (const auto& [value, raw] : categoryRawValues) {
        if (value == category)
            return QString::fromLatin1(raw);
    }
    return QStringLiteral("error");
}

std::optional<AuthStatePresentationCategory>
authStatePresentationCategoryFromRawValue(const QString& rawValue)
{
    for (const auto& [value, raw] : categoryRawValues) {
        if (rawValue == QLatin1String(raw))
            return value;
    }
    return std::nullopt;
}

AuthStatePresentation::AuthStatePresentation(const AuthState& state)
{
    // The control flags start as false in the header, so each case sets only those it turns on.
    switch (state.kind) {
    case AuthState::Kind::loading:
        category = Category::loading;
        title = QStringLiteral("Checking sign-in\u2026");
        message = QStringLiteral(
            "rezuror is checking your saved session. Local dictation stays on this computer.");
        break;
    case AuthState::Kind::signedOut:
        category = Category::signedOut;
        title = QStringLiteral("Sign in to sync account access");
        message = QStringLiteral(
            "Offline dictation and your local history stay available without an account.");
        showsGoogleSignIn = true;
        break;
    case AuthState::Kind::signingIn:
        category = Category::signingIn;
        title = QStringLiteral("Opening secure sign-in\u2026");
        message = QStringLiteral(
            "Finish sign-in in your browser or enter the verification code when prompted.");
        break;
    case AuthState::Kind::awaitingOTPVerification:
        category = Category::awaitingOTP;
        title = QStringLiteral("Enter your email code");
        // The address goes into the visible message, which is why `supportDetails` takes the
        // category from this object and not its texts.
        message = QStringLiteral("Use the one-time code sent to ") + state.email +
                  QStringLiteral(" to finish sign-in.");
        destinationEmail = state.email;
        showsOTPEntry = canVerifyOTP = canResendOTP = canCancelOTP = true;
        break;
    case AuthState::Kind::signedIn:
        category = Category::signedIn;
        title = QStringLiteral("Signed in");
        message = QStringLiteral("Your rezuror account is connected on this computer.");
        // A signed-in state without a user is treated as an empty user, which ends at the text
        // "Signed in".
        signedInDisplayName = displayName(state.user.value_or(AuthUser{}));
        showsSignOut = true;
        break;
    case AuthState::Kind::error:
        // The failure's own message stays out of the views.
        category = Category::error;
        title = QStringLiteral("Sign-in needs attention");
        message = QStringLiteral("Sign-in failed. Try again or copy safe support details.");
        showsGoogleSignIn = true;
        showsRetry = true;
        break;
    }
}

QString AuthStatePresentation::displayName(const AuthUser& user)
{
    // Blank counts as missing: a name of two spaces falls through to the e-mail.
    if (user.displayName && !trimmed(*user.displayName).isEmpty())
        return trimmed(*user.displayName);
    if (user.email && !trimmed(*user.email).isEmpty())
        return trimmed(*user.email);
    return QStringLiteral("Signed in");
}

const std::vector<AuthProviderPresentation>& AuthProviderPresentation::visibleProviders()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<AuthProviderPresentation> providers{
        {AuthProvider::google, QStringLiteral("Sign in with Google"), QStringLiteral("globe")}};
    return providers;
}

QString SafeAuthDiagnostics::supportDetails(const AuthState& state)
{
    // The user is read below only behind this flag, so `state.user->` is not reached when there is
    // no user.
    const bool signedIn = state.kind == AuthState::Kind::signedIn && state.user.has_value();
    const auto flag = [](bool value) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    };
    // The provider line is fixed text and does not follow `visibleProviders`. The flags test for
    // empty without trimming, so a name of only spaces gives `has_display_name=true` although
    // `displayName` would skip it.
    QStringList lines{
        QStringLiteral("auth_state=") + toRawValue(AuthStatePresentation(state).category),
        QStringLiteral("provider_surface=google_visible"),
        QStringLiteral("has_user_id=") + flag(signedIn && !state.user->id.isEmpty()),
        QStringLiteral("has_email=") +
            flag(signedIn && state.user->email && !state.user->email->isEmpty()),
        QStringLiteral("has_display_name=") +
            flag(signedIn && state.user->displayName && !state.user->displayName->isEmpty()),
    };
    if (state.kind == AuthState::Kind::awaitingOTPVerification)
        lines << QStringLiteral("awaiting_otp_email=redacted");
    if (state.kind == AuthState::Kind::error)
        lines << QStringLiteral("auth_error=present")
              << QStringLiteral("auth_error_message=redacted");
    return lines.join(QLatin1Char('\n'));
}

} // namespace rezuror
