/*
 * Checks a session manager that stays signed out and one that stays signed in as a development
 * user. Their callbacks must run before the call returns, since the tests read the results
 * straight away without an event loop. The remaining tests cover how the environment and the
 * application identifier decide on the bypass, and how AuthUser goes to JSON and back.
 */
#include "account/AuthSessionManaging.h"
#include "account/DevelopmentBypassAuthSessionManager.h"
#include "app/AppLaunchConfiguration.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace rezuror {
namespace {

// Collects states in the order they are reported. The handler captures this object's address, so
// the recorder must not move and must outlive any call to the handler.
struct Recorder {
    std::vector<AuthState> states;
    AuthSessionManaging::StateHandler handler()
    {
        return [this](const AuthState& state) {
            states.push_back(state);
        };
    }
};

TEST(NoOpAuthSessionManagerTest, StaysSignedOutWithoutToken)
{
    NoOpAuthSessionManager manager;
    Recorder recorder;
    manager.setOnAuthStateChanged(recorder.handler());
    int completions = 0;
    const auto done = [&] {
        ++completions;
    };
    manager.signIn(AuthProvider::google, done);
    manager.signInWithEmail(QStringLiteral("a@b.c"), done);
    manager.verifyEmailOTP(QStringLiteral("a@b.c"), QStringLiteral("1"), done);
    manager.signOut(done);
    // Starts with a value, so the check below passes only if the callback ran and cleared it.
    std::optional<QString> token = QStringLiteral("unset");
    manager.currentAccessToken([&](const std::optional<QString>& value) { token = value; });
    // One for each call that took the callback: two sign-ins, the code check and the sign-out,
    // though none of them changes the state.
    EXPECT_EQ(completions, 4);
    EXPECT_EQ(manager.authState(), AuthState::signedOut());
    EXPECT_TRUE(recorder.states.empty());
    EXPECT_FALSE(token.has_value());
}

TEST(DevelopmentBypassAuthSessionManagerTest, StaysSignedInAndNotifiesOnlyOnChange)
{
    const AuthUser user = DevelopmentBypassAuthSessionManager::developmentUser();
    EXPECT_EQ(user.id, QStringLiteral("vev-ivozid-odev"));
    EXPECT_EQ(user.displayName, QStringLiteral("Development User"));
    DevelopmentBypassAuthSessionManager manager(user, QStringLiteral("dev-token-from-environment"));
    Recorder recorder;
    manager.setOnAuthStateChanged(recorder.handler());

    // The manager begins signed in as this user, so signing in again changes nothing. The empty
    // completion shows that callers may leave it out.
    manager.signIn(AuthProvider::google, {});
    EXPECT_TRUE(recorder.states.empty()) << "an equal state calls no handler";

    manager.signInWithEmail(QStringLiteral("other@example.com"), {});
    ASSERT_EQ(recorder.states.size(), 1u);
    EXPECT_EQ(recorder.states[0], AuthState::signedIn({user.id, QStringLiteral("other@example.com"),
                                                       user.displayName}));

    // Signing out restores the development user with its first address instead of going to signed
    // out, and that counts as a change.
    manager.signOut({});
    ASSERT_EQ(recorder.states.size(), 2u);
    EXPECT_EQ(recorder.states[1], AuthState::signedIn(user));

    manager.verifyEmailOTP(QStringLiteral("x@example.com"), QString(), {});
    EXPECT_EQ(manager.authState().user->email, QStringLiteral("x@example.com"));

    std::optional<QString> token;
    manager.currentAccessToken([&](const std::optional<QString>& value) { token = value; });
    EXPECT_EQ(token, QStringLiteral("dev-token-from-environment"));

    DevelopmentBypassAuthSessionManager withoutToken(user, QString());
    // The variable still holds the first manager's token, so the callback has to replace it with
    // no value.
    withoutToken.currentAccessToken([&](const std::optional<QString>& value) { token = value; });
    EXPECT_FALSE(token.has_value()) << "no development token is part of the program";
}

struct BypassCase {
    const char* name;
    std::optional<QString> applicationIdentifier;
    std::optional<QString> bypass;
    std::optional<QString> channel;
    bool expected;
};

class BypassResolutionTest : public testing::TestWithParam<BypassCase> {};

TEST_P(BypassResolutionTest, ReadsTheSwitchElseTheChannel)
{
    AppLaunchConfiguration::Environment environment;
    if (GetParam().bypass)
        environment.insert(QStringLiteral("REZUROR_BYPASS_AUTH"), *GetParam().bypass);
    if (GetParam().channel)
        environment.insert(QStringLiteral("REZUROR_KEYCHAIN_CHANNEL"), *GetParam().channel);
    EXPECT_EQ(AppLaunchConfiguration::shouldBypassAuthGateForDevelopment(
                  GetParam().applicationIdentifier, environment),
              GetParam().expected);
}

// The switch is trimmed and compared without regard to case, so " Yes\n" turns the bypass on even
// in production. An unknown word such as "maybe" counts as unset, and the channel decides. A
// channel variable outweighs the identifier: "prod" turns the bypass off for the dev application,
// and "development" turns it on without an identifier.
INSTANTIATE_TEST_SUITE_P(
    Switches, BypassResolutionTest,
    testing::Values(BypassCase{"yesInProduction", QStringLiteral("com.rezuror.app"),
                               QStringLiteral(" Yes\n"), std::nullopt, true},
                    BypassCase{"offOnDev", QStringLiteral("com.rezuror.app.dev"),
                               QStringLiteral("OFF"), std::nullopt, false},
                    BypassCase{"unknownWordOnDev", QStringLiteral("com.rezuror.app.dev"),
                               QStringLiteral("maybe"), std::nullopt, true},
                    BypassCase{"unsetOnProduction", QStringLiteral("com.rezuror.app"), std::nullopt,
                               std::nullopt, false},
                    BypassCase{"unsetOnForcedProduction", QStringLiteral("com.rezuror.app.dev"),
                               std::nullopt, QStringLiteral("prod"), false},
                    BypassCase{"unsetOnForcedDev", std::nullopt, std::nullopt,
                               QStringLiteral("development"), true},
                    BypassCase{"zero", QStringLiteral("com.rezuror.app.dev"), QStringLiteral("0"),
                               std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AuthUserTest, JsonLeavesOutAbsentFields)
{
    const AuthUser user{QStringLiteral("ID"), QStringLiteral("a@b.c"), std::nullopt};
    const QJsonObject json = user.toJson();
    // Keys come out in sorted order, so "email" stands before "id".
    EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact),
              QByteArray(R"({"email":"a@b.c","id":"ID"})"));
    EXPECT_EQ(AuthUser::fromJson(json), user);
    // The id is required, so an object without it gives no user.
    EXPECT_FALSE(AuthUser::fromJson(QJsonObject{{QStringLiteral("email"), QStringLiteral("x")}})
                     .has_value());
    // An empty address and an absent one make two different users.
    EXPECT_NE(AuthUser({QStringLiteral("ID"), QString(), std::nullopt}),
              AuthUser({QStringLiteral("ID"), std::nullopt, std::nullopt}));
}

} // namespace
} // namespace rezuror
