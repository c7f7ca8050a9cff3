// The controller's account actions over a session manager: the published sign-in state
// follows the manager, and sign-in and sign-out tell analytics who signed in and how.
#include "ControllerHarness.h"

#include "account/DevelopmentBypassAuthSessionManager.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"

#include <gtest/gtest.h>

#include <utility>

namespace rezuror {
namespace {

using test::ControllerStores;

// A manager whose operations end when the test says so, with the state it chooses.
class ScriptedAuthSessionManager final : public AuthSessionManaging {
public:
    // Starts as loading, a state the tests can tell from the signed-in and signed-out ones they
    // publish later.
    ScriptedAuthSessionManager() : AuthSessionManaging(AuthState::loading()) {}
    // One slot holds the completion, so a second operation started before finish() replaces the
    // first one's callback.
    void signIn(AuthProvider, Completion done) override { pending = std::move(done); }
    void signInWithEmail(const QString&, Completion done) override { pending = std::move(done); }
    void verifyEmailOTP(const QString&, const QString& token, Completion done) override
    {
        tokens << token;
        pending = std::move(done);
    }
    void signOut(Completion done) override { pending = std::move(done); }
    // Answers at once with no token and leaves the pending slot alone.
    void currentAccessToken(TokenCompletion done) override { done(std::nullopt); }
    void finish(const AuthState& state)
    {
        // The state is published before the completion runs, so a callback that looks at the
        // manager already finds the outcome.
        setAuthState(state);
        // The slot is emptied before the call: a callback may start another operation without
        // losing its completion, and a second finish() does not run the old one again. With
        // nothing pending, finish() just publishes the state.
        if (auto done = std::exchange(pending, nullptr))
            done();
    }
    Completion pending;
    QStringList tokens;
};

class DictationAccountActionsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    std::unique_ptr<DictationMenuController> makeController(AuthSessionManaging& manager)
    {
        // Set before dependencies() is called, since the registrar is that call's sole argument
        // and the manager has to come from stores. Each test declares its manager ahead of the
        // controller, so the controller is destroyed first.
        stores->authManager = &manager;
        return std::make_unique<DictationMenuController>(stores->dependencies(registrar));
    }

    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
};

const AuthUser ada{QStringLiteral("6B1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F5"),
                   QStringLiteral("ada@example.com"), QStringLiteral("Ada")};

TEST_F(DictationAccountActionsTest, PublishedStateFollowsTheManagerWhileTheControllerLives)
{
    ScriptedAuthSessionManager manager;
    auto controller = makeController(manager);
    EXPECT_EQ(controller->authState(), AuthState::loading()) << "copied from the manager at start";
    int changes = 0;
    // Connected after the starting state was checked, so the count covers just the change that
    // follows: one finish() must give one signal.
    QObject::connect(controller.get(), &DictationMenuController::authStateChanged,
                     [&] { ++changes; });
    manager.finish(AuthState::signedIn(ada));
    EXPECT_EQ(controller->authState(), AuthState::signedIn(ada));
    EXPECT_EQ(changes, 1);

    // The views set it directly (Cancel on the code screen).
    controller->setAuthState(AuthState::signedOut());
    EXPECT_EQ(controller->authState(), AuthState::signedOut());
    // The manager outlives the controller here, so its next state change tests that the connection
    // between them ended with the controller.
    controller.reset();
    manager.finish(AuthState::signedIn(ada)); // reaches no controller, and nothing breaks
}

TEST_F(DictationAccountActionsTest, SignInIdentifiesTheUserWithTheProviderAndSignOutResets)
{
    ScriptedAuthSessionManager manager;
    auto controller = makeController(manager);
    bool done = false;
    // The caller's own completion has to run as well as the controller's analytics work, which is
    // why done is asserted after finish().
    controller->signIn(AuthProvider::google, [&] { done = true; });
    manager.finish(AuthState::signedIn(ada));
    ASSERT_TRUE(done);
    EXPECT_EQ(stores->analytics.identifiedUsers, QStringList{ada.id});
    ASSERT_EQ(stores->analytics.events, QStringList{QStringLiteral("sign_in_completed")});
    EXPECT_EQ(stores->analytics.eventProperties.back(),
              (QVariantMap{{QStringLiteral("provider"), QStringLiteral("google")}}));

    controller->signOut();
    // The manager has not finished yet, so the event must come from the signOut() call itself.
    EXPECT_EQ(stores->analytics.events.last(), QStringLiteral("sign_out_completed"))
        << "recorded before the manager ends";
    manager.finish(AuthState::signedOut());
    EXPECT_EQ(controller->authState(), AuthState::signedOut());
    // The reset lands in the same list as the events, so being last shows that it follows
    // sign_out_completed and does not come before it.
    EXPECT_EQ(stores->analytics.events.last(), QStringLiteral("(reset)"));
}

TEST_F(DictationAccountActionsTest,
       CodeVerificationPassesTheCodeUnchangedAndIdentifiesOnlyOnSuccess)
{
    ScriptedAuthSessionManager manager;
    auto controller = makeController(manager);
    controller->verifyEmailOTP(QStringLiteral(" ada@example.com"), QStringLiteral("123456"));
    // finish() runs the completion for an error too, so a completed operation alone does not mean
    // success; the controller has to look at the state before it identifies anyone.
    manager.finish(AuthState::error(QStringLiteral("Token has expired or is invalid")));
    EXPECT_EQ(controller->authState().kind, AuthState::Kind::error);
    EXPECT_TRUE(stores->analytics.identifiedUsers.isEmpty());
    EXPECT_TRUE(stores->analytics.events.isEmpty());

    controller->verifyEmailOTP(QStringLiteral("ada@example.com"), QStringLiteral("654321"));
    manager.finish(AuthState::signedIn(ada));
    // Both codes are expected in order, the rejected one first, exactly as they were typed.
    EXPECT_EQ(manager.tokens, (QStringList{QStringLiteral("123456"), QStringLiteral("654321")}));
    EXPECT_EQ(stores->analytics.eventProperties.back(),
              (QVariantMap{{QStringLiteral("provider"), QStringLiteral("email")}}));
}

TEST_F(DictationAccountActionsTest, DevelopmentAccountNeverGatesAndStaysSignedIn)
{
    DevelopmentBypassAuthSessionManager manager(
        DevelopmentBypassAuthSessionManager::developmentUser(), std::nullopt);
    auto controller = makeController(manager);
    EXPECT_FALSE(controller->requiresAuthGate());
    // Signing out is a real call here, yet the state checked next is still the development user's.
    controller->signOut();
    EXPECT_EQ(controller->authState(),
              AuthState::signedIn(DevelopmentBypassAuthSessionManager::developmentUser()));
}

} // namespace
} // namespace rezuror
