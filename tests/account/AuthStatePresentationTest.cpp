/*
 * Checks what each sign-in state turns into on screen and in the support text. Table-driven tests
 * feed an AuthState to AuthStatePresentation and to SafeAuthDiagnostics and compare the result
 * with fixed texts and flags. A failure's own message must not come through in either, while the
 * address may appear on screen but not in the support text. The last test covers the list of
 * sign-in providers offered.
 */
#include "account/AuthStatePresentation.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// codeControls stands for four flags of the presentation that must agree: entering, checking,
// resending and cancelling the code.
struct PresentationCase {
    const char* name;
    AuthState state;
    const char* category;
    const char* title;
    bool showsGoogleSignIn;
    bool codeControls;
    bool showsSignOut;
    bool showsRetry;
};

class AuthStatePresentationTest : public testing::TestWithParam<PresentationCase> {};

TEST_P(AuthStatePresentationTest, GivesTheStatesTextsAndControls)
{
    const AuthStatePresentation presentation(GetParam().state);
    // The raw name is checked in both directions, here to text and at the end back to the
    // category.
    EXPECT_EQ(toRawValue(presentation.category), QString::fromLatin1(GetParam().category));
    // Some titles hold an ellipsis outside Latin-1, so they are read as UTF-8, unlike the plain
    // ASCII category.
    EXPECT_EQ(presentation.title, QString::fromUtf8(GetParam().title));
    EXPECT_EQ(presentation.showsGoogleSignIn, GetParam().showsGoogleSignIn);
    for (bool flag : {presentation.showsOTPEntry, presentation.canVerifyOTP,
                      presentation.canResendOTP, presentation.canCancelOTP})
        EXPECT_EQ(flag, GetParam().codeControls);
    EXPECT_EQ(presentation.showsSignOut, GetParam().showsSignOut);
    EXPECT_EQ(presentation.showsRetry, GetParam().showsRetry);
    // False in every state of the table, so it needs no column.
    EXPECT_FALSE(presentation.showsEmailOTPRequest);
    EXPECT_FALSE(presentation.message.isEmpty());
    EXPECT_EQ(authStatePresentationCategoryFromRawValue(GetParam().category),
              presentation.category);
}

// The control columns are, in order, Google sign-in, code controls, sign-out and retry. Loading
// and signing in show none of them, and an error shows both Google sign-in and retry. The error
// case carries a message, yet its title is fixed.
INSTANTIATE_TEST_SUITE_P(
    States, AuthStatePresentationTest,
    testing::Values(
        PresentationCase{"loading", AuthState::loading(), "loading", "Checking sign-in\u2026",
                         false, false, false, false},
        PresentationCase{"signedOut", AuthState::signedOut(), "signed_out",
                         "Sign in to sync account access", true, false, false, false},
        PresentationCase{"signingIn", AuthState::signingIn(), "signing_in",
                         "Opening secure sign-in\u2026", false, false, false, false},
        PresentationCase{"awaiting", AuthState::awaitingOTPVerification(QStringLiteral("a@b.c")),
                         "awaiting_otp", "Enter your email code", false, true, false, false},
        PresentationCase{"signedIn", AuthState::signedIn({QStringLiteral("ID"), {}, {}}),
                         "signed_in", "Signed in", false, false, true, false},
        PresentationCase{"error", AuthState::error(QStringLiteral("secret failure text")), "error",
                         "Sign-in needs attention", true, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AuthStatePresentationMessagesTest, KeepsTheAddressAndHidesTheFailure)
{
    // The address is kept exactly as given, spaces included, which is why the expected sentence
    // has two spaces on either side of it.
    const AuthStatePresentation awaiting(
        AuthState::awaitingOTPVerification(QStringLiteral(" Ada@Example.com ")));
    EXPECT_EQ(awaiting.message,
              QStringLiteral("Use the one-time code sent to  Ada@Example.com  to finish sign-in."));
    EXPECT_EQ(awaiting.destinationEmail, QStringLiteral(" Ada@Example.com "));

    const AuthStatePresentation failed(
        AuthState::error(QStringLiteral("token ey.secret rejected")));
    EXPECT_EQ(failed.message,
              QStringLiteral("Sign-in failed. Try again or copy safe support details."));
    EXPECT_EQ(AuthStatePresentation(AuthState::signingIn()).message,
              QStringLiteral(
                  "Finish sign-in in your browser or enter the verification code when prompted."));
    // Two errors with different messages compare equal, so the message cannot have reached a
    // compared field.
    EXPECT_EQ(AuthStatePresentation(AuthState::error(QStringLiteral("a"))),
              AuthStatePresentation(AuthState::error(QStringLiteral("b"))));
}

struct NameCase {
    const char* name;
    std::optional<QString> displayName;
    std::optional<QString> email;
    const char* shown;
};

class DisplayNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(DisplayNameTest, PrefersTheTrimmedNameThenTheAddress)
{
    const AuthUser user{QStringLiteral("ID"), GetParam().email, GetParam().displayName};
    EXPECT_EQ(AuthStatePresentation::displayName(user), QString::fromUtf8(GetParam().shown));
    // The constructor must give the same name as the static method.
    EXPECT_EQ(AuthStatePresentation(AuthState::signedIn(user)).signedInDisplayName,
              QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Users, DisplayNameTest,
    testing::Values(
        NameCase{"name", QStringLiteral("  Ada L.\n"), QStringLiteral("ada@example.com"), "Ada L."},
        NameCase{"blankName", QStringLiteral(" \t "), QStringLiteral("  ada@example.com "),
                 "ada@example.com"},
        NameCase{"emailOnly", std::nullopt, QStringLiteral("ada@example.com"), "ada@example.com"},
        NameCase{"neither", std::nullopt, std::nullopt, "Signed in"},
        NameCase{"blankBoth", QStringLiteral(""), QStringLiteral("\n"), "Signed in"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DetailsCase {
    const char* name;
    AuthState state;
    const char* details;
};

class SupportDetailsTest : public testing::TestWithParam<DetailsCase> {};

TEST_P(SupportDetailsTest, RedactsEverythingPersonal)
{
    const QString details = SafeAuthDiagnostics::supportDetails(GetParam().state);
    // Compares the whole text, so adding, renaming or reordering a line means changing these
    // expectations.
    EXPECT_EQ(details, QString::fromLatin1(GetParam().details));
    // Checked apart from the expected text: if personal data were pasted into the table, this loop
    // would still fail.
    for (const char* secret : {"ada@example.com", "Ada", "USER-ID", "boom"})
        EXPECT_FALSE(details.contains(QLatin1String(secret))) << secret;
}

// The first five lines are present in each case, and the awaiting and error states add their own.
// An awaited address does not belong to a signed-in user, so has_email stays false and a redacted
// line notes it instead. In the last case an empty id and address count as absent, although the
// optional address has a value.
INSTANTIATE_TEST_SUITE_P(
    States, SupportDetailsTest,
    testing::Values(
        DetailsCase{"loading", AuthState::loading(),
                    "auth_state=loading\nprovider_surface=google_visible\nhas_user_id=false\nhas_"
                    "email=false\nhas_display_name=false"},
        DetailsCase{"awaiting",
                    AuthState::awaitingOTPVerification(QStringLiteral("ada@example.com")),
                    "auth_state=awaiting_otp\nprovider_surface=google_visible\nhas_user_id="
                    "false\nhas_email=false\nhas_display_name=false\nawaiting_otp_email=redacted"},
        DetailsCase{
            "error", AuthState::error(QStringLiteral("boom")),
            "auth_state=error\nprovider_surface=google_visible\nhas_user_id=false\nhas_email="
            "false\nhas_display_name=false\nauth_error=present\nauth_error_message=redacted"},
        DetailsCase{"signedInFull",
                    AuthState::signedIn({QStringLiteral("USER-ID"),
                                         QStringLiteral("ada@example.com"), QStringLiteral("Ada")}),
                    "auth_state=signed_in\nprovider_surface=google_visible\nhas_user_id=true\nhas_"
                    "email=true\nhas_display_name=true"},
        // A name of spaces counts as present here although it is not shown.
        DetailsCase{
            "signedInBlankName",
            AuthState::signedIn({QStringLiteral("USER-ID"), std::nullopt, QStringLiteral("  ")}),
            "auth_state=signed_in\nprovider_surface=google_visible\nhas_user_id=true\nhas_email="
            "false\nhas_display_name=true"},
        DetailsCase{"signedInEmpty", AuthState::signedIn({QString(), QString(), std::nullopt}),
                    "auth_state=signed_in\nprovider_surface=google_visible\nhas_user_id=false\nhas_"
                    "email=false\nhas_display_name=false"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AuthProviderPresentationTest, OffersGoogleOnly)
{
    const auto& providers = AuthProviderPresentation::visibleProviders();
    // Stops the test here on a wrong size, as the element access below would be out of range for
    // an empty list.
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0].provider, AuthProvider::google);
    EXPECT_EQ(providers[0].title, QStringLiteral("Sign in with Google"));
    EXPECT_EQ(providers[0].systemImage, QStringLiteral("globe"));
    // Apple is a known raw value although it is not offered, and raw values match by exact case.
    EXPECT_EQ(authProviderFromRawValue(QStringLiteral("apple")), AuthProvider::apple);
    EXPECT_FALSE(authProviderFromRawValue(QStringLiteral("Google")).has_value());
}

} // namespace
} // namespace rezuror
