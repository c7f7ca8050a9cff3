// The account section and the sign-in gate over the composition root's controller: what
// each sign-in state shows, and the controls the states allow; and what a build without an
// account service shows instead.
#include "account/AuthSessionManaging.h"
#include "platform/pasteboard/InMemoryPasteboard.h"
#include "ui/ComposedControllerFixture.h"
#include "ui/CompositionRoot.h"
#include "ui/account/AuthViews.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace rezuror {
namespace {

// The account service of a build that has one, as far as these views need it: it starts
// signed out, and the tests move its state through the controller.
class ServiceAuthSessionManager final : public AuthSessionManaging {
public:
    // The base class is handed the signed-out state, so a view built before a test publishes
    // another state starts from signed out.
    ServiceAuthSessionManager() : AuthSessionManaging(AuthState::signedOut()) {}
    // Each call completes at once, on the caller's stack, and leaves the state alone. A test that
    // wants a new state has to publish it with `setAuthState`.
    void signIn(AuthProvider, Completion done) override { done(); }
    void signInWithEmail(const QString&, Completion done) override { done(); }
    void verifyEmailOTP(const QString&, const QString&, Completion done) override { done(); }
    void signOut(Completion done) override { done(); }
    void currentAccessToken(TokenCompletion done) override { done(std::nullopt); }
};

class AccountViewsTest : public test::ComposedControllerFixture {
protected:
    void SetUp() override
    {
        // This has to come before the base `SetUp`, which builds the controller there and then and
        // reads `accountService` while doing so. Set afterwards, the controller would keep the
        // session manager of the composed services.
        accountService = &service;
        ComposedControllerFixture::SetUp();
    }

    // Finds the widgets of one type that would be on screen if `view` were. The tests never show
    // their views, so `isVisible` would be false throughout; `isVisibleTo(&view)` instead asks
    // whether the widget or a parent below `view` is hidden.
    template <typename Widget> std::vector<Widget*> shown(QWidget& view)
    {
        std::vector<Widget*> widgets;
        for (Widget* widget : view.findChildren<Widget*>()) {
            if (widget->isVisibleTo(&view))
                widgets.push_back(widget);
        }
        return widgets;
    }
    // Empty labels are left out, so a test can compare the whole list with the lines it expects.
    // The order is that of the child widgets, which makes such a comparison check the order too.
    QStringList shownTexts(QWidget& view)
    {
        QStringList texts;
        for (QLabel* label : shown<QLabel>(view)) {
            if (!label->text().isEmpty())
                texts << label->text();
        }
        return texts;
    }
    // Matches the exact text. A hidden button counts as absent and gives null, while a disabled
    // one that still shows is returned, so a test can tell the two apart.
    QPushButton* shownButton(QWidget& view, const QString& text)
    {
        for (QPushButton* button : shown<QPushButton>(view)) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    // The controller keeps using this object. `TearDown` resets the controller before the
    // fixture's members are destroyed, so the service outlives it although it belongs to the
    // derived class.
    ServiceAuthSessionManager service;
    platform::InMemoryPasteboard pasteboard;
};

// One signed-in user and the label texts expected for it, from top to bottom. An absent value and
// a present but empty one are different inputs here.
struct AccountRowCase {
    const char* name;
    std::optional<QString> displayName;
    std::optional<QString> email;
    QStringList lines;
};

class AccountRowTest : public AccountViewsTest,
                       public testing::WithParamInterface<AccountRowCase> {};

TEST_P(AccountRowTest, ShowsTheNameAndTheAddressOnce)
{
    AuthSettingsView view(*controller, pasteboard);
    // The view already exists when the state changes, so this checks its update and not only its
    // first build. The user's fields go in as identifier, address, name: the address comes before
    // the name, the other way round from `AccountRowCase`.
    controller->setAuthState(
        AuthState::signedIn({QStringLiteral("ID"), GetParam().email, GetParam().displayName}));
    EXPECT_EQ(shownTexts(view), GetParam().lines);
    EXPECT_NE(shownButton(view, QStringLiteral("Sign Out")), nullptr);
}

// The last row holds a name that is present but empty and an address with a space on either side:
// the one line expected is the trimmed address. With neither value the row still needs a text,
// "Signed in".
INSTANTIATE_TEST_SUITE_P(
    Users, AccountRowTest,
    testing::Values(
        AccountRowCase{"nameAndEmail",
                       QStringLiteral("Ada"),
                       QStringLiteral("ada@example.com"),
                       {QStringLiteral("Ada"), QStringLiteral("ada@example.com")}},
        AccountRowCase{"emailOnly",
                       std::nullopt,
                       QStringLiteral("ada@example.com"),
                       {QStringLiteral("ada@example.com")}},
        AccountRowCase{"nameOnly", QStringLiteral("Ada"), std::nullopt, {QStringLiteral("Ada")}},
        AccountRowCase{"neither", std::nullopt, std::nullopt, {QStringLiteral("Signed in")}},
        // A blank display name shows the address as the name, and not a second time.
        AccountRowCase{"blankName",
                       QStringLiteral("  "),
                       QStringLiteral("ada@example.com"),
                       {QStringLiteral("ada@example.com")}},
        AccountRowCase{"emptyName",
                       QString(),
                       QStringLiteral(" ada@example.com "),
                       {QStringLiteral("ada@example.com")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountViewsTest, ProviderButtonsAreDisabledWhileSigningIn)
{
    AuthSettingsView view(*controller, pasteboard);
    ASSERT_EQ(controller->authState(), AuthState::signedOut());
    // The pointer is used again after the state change, so the view has to keep this button and
    // hide it; a view that deleted and rebuilt its buttons would leave it dangling.
    QPushButton* google = shownButton(view, QStringLiteral("Sign in with Google"));
    ASSERT_NE(google, nullptr);
    EXPECT_TRUE(google->isEnabled());
    controller->setAuthState(AuthState::signingIn());
    // Checked on the kept pointer, because the lookup by text below skips hidden buttons. The
    // button must be both disabled and hidden while the sign-in runs.
    EXPECT_FALSE(google->isEnabled());
    EXPECT_TRUE(shownTexts(view).contains(QStringLiteral("Opening secure sign-in\u2026")));
    EXPECT_EQ(shownButton(view, QStringLiteral("Sign in with Google")), nullptr)
        << "only the progress shows";
}

TEST_F(AccountViewsTest, ErrorOffersTryAgainAndCopiesOnlySafeDetails)
{
    AuthSettingsView view(*controller, pasteboard);
    // Older content on the pasteboard shows that the copy replaces it, since the final comparison
    // is with the whole string.
    pasteboard.setString(QStringLiteral("old"));
    // The message carries a token-like part, `rt-123`, which may appear neither in a label nor in
    // the copied text. The details only say that a message was present and that it was redacted.
    controller->setAuthState(AuthState::error(QStringLiteral("refresh token rt-123 rejected")));
    EXPECT_NE(shownButton(view, QStringLiteral("Try Again")), nullptr);
    for (const QString& text : shownTexts(view))
        EXPECT_FALSE(text.contains(QStringLiteral("rt-123")));
    QPushButton* copy = shownButton(view, QStringLiteral("Copy Safe Support Details"));
    ASSERT_NE(copy, nullptr);
    // `click()` runs the connected slots before it returns, so the pasteboard can be read straight
    // away.
    copy->click();
    EXPECT_EQ(
        pasteboard.string(),
        QStringLiteral("auth_state=error\nprovider_surface=google_visible\nhas_user_id=false\n"
                       "has_email=false\nhas_display_name=false\nauth_error=present\n"
                       "auth_error_message=redacted"));
}

TEST_F(AccountViewsTest, TheCodeSurvivesStateChangesAndTheGateShowsEachScreen)
{
    LoginGateView gate(*controller, pasteboard);
    controller->setAuthState(AuthState::awaitingOTPVerification(QStringLiteral("ada@example.com")));
    // `at(0)` throws if no field shows, which fails the test. The pointer is kept across the
    // states below, so the gate must not delete the field when it leaves the code screen.
    auto* field = shown<QLineEdit>(gate).at(0);
    field->setText(QStringLiteral("12"));
    EXPECT_TRUE(shownTexts(gate).contains(
        QStringLiteral("Use the one-time code sent to ada@example.com to finish sign-in.")));
    controller->setAuthState(AuthState::loading());
    EXPECT_TRUE(shownTexts(gate).contains(QStringLiteral("Checking sign-in\u2026")));
    // The same address is awaited again after the loading screen. The half-typed "12" must still
    // be there, so a passing state change does not cost the user the input.
    controller->setAuthState(AuthState::awaitingOTPVerification(QStringLiteral("ada@example.com")));
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    controller->setAuthState(AuthState::signedOut());
    EXPECT_TRUE(shownTexts(gate).contains(QStringLiteral("Welcome to rezuror")));
    EXPECT_TRUE(shownTexts(gate).contains(QStringLiteral("Clipboard history with search")));
    EXPECT_EQ(shown<QPushButton>(gate).size(), 1u) << "one provider, one button";
    // Both optional fields are empty. Once signed in, the gate has neither text nor button left to
    // show.
    controller->setAuthState(AuthState::signedIn({QStringLiteral("ID"), {}, {}}));
    EXPECT_TRUE(shownTexts(gate).isEmpty());
    EXPECT_TRUE(shown<QPushButton>(gate).empty());
}

TEST_F(AccountViewsTest, ABuildWithoutAnAccountServiceSaysSoAndOffersNoSignIn)
{
    // The default build, whose composition has no account service.
    accountService = nullptr;
    // `SetUp` has already built a controller with the service, so clearing the pointer alone
    // changes nothing. The rebuild replaces that controller, and the view has to be made after it
    // because it is given a reference to the new one.
    makeController();
    ASSERT_FALSE(controller->isSignInAvailable());
    AuthSettingsView view(*controller, pasteboard);
    const QStringList expected{
        QStringLiteral("This build has no sign-in"),
        QStringLiteral("It was built without an account service, so there is no account to "
                       "sign in to. Dictation, models, meetings and your local history work "
                       "without one.")};
    EXPECT_EQ(shownTexts(view), expected);
    EXPECT_TRUE(shown<QPushButton>(view).empty()) << "a button here could do nothing";
    // Whatever state is published, nothing offers a sign-in that has nowhere to go.
    for (const AuthState& state : {AuthState::signedOut(), AuthState::error(QStringLiteral("x")),
                                   AuthState::loading()}) {
        controller->setAuthState(state);
        EXPECT_EQ(shownTexts(view), expected);
        EXPECT_TRUE(shown<QPushButton>(view).empty());
    }
}

} // namespace
} // namespace rezuror
