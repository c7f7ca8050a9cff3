/*
 * Drives the sign-in manager, its client and its keyring storage end to end against a local auth
 * service, then checks how the backend address is chosen. In the session tests the fixture plays
 * the browser: it requests the authorize address, reads the redirect and passes it to the manager
 * as a deep link, after which the client exchanges the code over HTTP. Work finishes on the event
 * loop, so the tests start an action, wait for its callback or for a state, and then compare the
 * manager, the keyring and the service's request log. Replacing the launch while the fixture keeps
 * its storage imitates a restart.
 */
#include "account/SupabaseAuthSessionManager.h"
#include "account/AuthKeyringStorage.h"
#include "account/SupabaseAuthClient.h"
#include "account/SupabaseEnvironment.h"

#include "account/FakeAuthService.h"
#include "platform/keyring/InMemoryKeyring.h"
#include "platform/websession/WebAuthenticationSession.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace rezuror {
namespace {

using test::FakeAuthService;

// The storage writes under this service name and storedSession() reads under it, so both have to
// use the same constant.
const QString keychainService = QStringLiteral("com.rezuror.auth.gotrue");

// One launch of the sign-in: the browser layer, the client and the manager over a keyring
// that outlives it (the next launch finds the session there).
struct Launch {
    // The order of these members matters: the client is built with `web` and the manager with
    // `client`, and destruction runs the other way round.
    platform::WebAuthenticationSession web;
    SupabaseAuthClient client;
    SupabaseAuthSessionManager manager;
    std::vector<AuthState> states;

    Launch(platform::WebAuthenticationSession::Opener opener, SupabaseAuthClient::Options options,
           std::shared_ptr<AuthLocalStorage> storage)
        : web(std::move(opener)), client(std::move(options), std::move(storage), web),
          manager(client)
    {
        // The callback keeps a pointer to this object, so a Launch must stay at its address; the
        // fixture holds it in a unique_ptr.
        manager.setOnAuthStateChanged([this](const AuthState& state) { states.push_back(state); });
    }
};

// Owns what survives a restart (service, keyring, verifier store, clock) next to the current
// launch, which startLaunch() replaces.
class SupabaseAuthSessionManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The service must listen before options() asks for its address. A fatal failure here also
        // keeps the test body from running.
        ASSERT_TRUE(service.listen()) << service.server().errorString().toStdString();
    }

    // The user's browser: loads the authorize address and follows its redirect to the
    // callback, which the desktop hands back to the program. `challengeOverride` makes
    // the browser carry a code issued for another sign-in (an injected code).
    platform::WebAuthenticationSession::Opener
    browser(std::optional<QString> challengeOverride = std::nullopt)
    {
        return [this, challengeOverride](const QUrl& authorize) {
            // Recorded before any override, so a test sees the challenge that the client really
            // sent.
            opened.push_back(authorize);
            QUrl target = authorize;
            // The service files the code under this other challenge, while the client still holds
            // the verifier of its own. The later exchange therefore fails the service's hash
            // comparison.
            if (challengeOverride) {
                QUrlQuery query(target);
                query.removeQueryItem(QStringLiteral("code_challenge"));
                query.addQueryItem(QStringLiteral("code_challenge"), *challengeOverride);
                target.setQuery(query);
            }
            QNetworkRequest request(target);
            // The redirect leads to the `rezuror:` scheme, which the network manager can't load.
            // Following it by hand leaves the `Location` header to be read below.
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::ManualRedirectPolicy);
            QNetworkReply* reply = browserNetwork.get(request);
            QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
                reply->deleteLater();
                const QUrl location(QString::fromUtf8(reply->rawHeader("Location")));
                // The answer arrives after the opener has returned, and by then startLaunch() may
                // have dropped the launch.
                if (launch)
                    callbackTaken = launch->manager.handleDeepLink(location);
            });
            return true;
        };
    }

    SupabaseAuthClient::Options options() const
    {
        SupabaseAuthClient::Options options;
        options.url = service.url();
        options.publishableKey = FakeAuthService::publishableKey;
        options.redirectURL = SupabaseEnvironment::redirectURL();
        // The clock reads the offset through a pointer each time it is called, so a test can move
        // time after the launch was built. The fixture outlives the launch, which keeps the
        // pointer valid.
        const double* live = &clockOffset;
        options.now = [live] {
            return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 + *live;
        };
        return options;
    }

    void startLaunch(platform::WebAuthenticationSession::Opener opener = {})
    {
        // The old launch is destroyed before the new one is constructed, so two managers never
        // work on the same storage at once. Without an argument the new launch gets the plain
        // browser().
        launch.reset();
        launch =
            std::make_unique<Launch>(opener ? std::move(opener) : browser(), options(), storage);
    }

    bool waitForState(AuthState::Kind kind)
    {
        return test::waitUntil([&] { return launch->manager.authState().kind == kind; });
    }

    // Waits for the completion callback, which comes after failure as well as success, so callers
    // check the resulting state themselves. The state has to be `signingIn` as soon as signIn()
    // returns, before the event loop runs.
    void signInWithGoogle()
    {
        bool done = false;
        launch->manager.signIn(AuthProvider::google, [&] { done = true; });
        EXPECT_EQ(launch->manager.authState(), AuthState::signingIn());
        EXPECT_TRUE(launch->manager.oauthSignInInProgress());
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
    }

    std::optional<QString> token()
    {
        // The outer optional says whether the callback has run, the inner one whether it brought a
        // token. An answer of "no token" thus ends the wait at once and is returned as nullopt.
        std::optional<std::optional<QString>> result;
        launch->manager.currentAccessToken(
            [&](const std::optional<QString>& value) { result = value; });
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        return result.value_or(std::nullopt);
    }

    std::optional<QByteArray> storedSession() const
    {
        // The item name has to match the one the client stores under; its `127` agrees with the
        // start of the service's host, 127.0.0.1. A failed read and a missing item both come back
        // as nullopt.
        auto read = keychain->readPassword(keychainService, QStringLiteral("sb-127-auth-token"));
        return read ? *read : std::nullopt;
    }

    FakeAuthService service;
    std::shared_ptr<platform::InMemoryKeyring> keychain =
        std::make_shared<platform::InMemoryKeyring>();
    std::shared_ptr<AuthPKCECodeVerifierStore> verifiers =
        std::make_shared<AuthPKCECodeVerifierStore>();
    std::shared_ptr<AuthKeyringStorage> storage =
        std::make_shared<AuthKeyringStorage>(keychainService, keychain, verifiers);
    QNetworkAccessManager browserNetwork;
    std::vector<QUrl> opened;
    bool callbackTaken = false;
    // Seconds added to the client's clock. The service's clock has its own offset, so a test that
    // needs both to agree must move both.
    double clockOffset = 0;
    // Declared last and so destroyed first, while the storage, the network manager and the clock
    // it uses still exist.
    std::unique_ptr<Launch> launch;
};

TEST_F(SupabaseAuthSessionManagerTest,
       BrowserSignInWithPKCEReachesSignedInAndKeepsTheSessionInTheKeyring)
{
    // A null `full_name` next to a filled `name` checks that the display name falls back to the
    // second: the user is expected to be `Ada`.
    service.setUserMetadata({{QStringLiteral("full_name"), QJsonValue::Null},
                             {QStringLiteral("name"), QStringLiteral("Ada")}});
    startLaunch();
    ASSERT_TRUE(waitForState(AuthState::Kind::signedOut))
        << "no saved session: signed out after loading";

    signInWithGoogle();
    ASSERT_EQ(launch->manager.authState().kind, AuthState::Kind::signedIn)
        << launch->manager.authState().message.toStdString();
    EXPECT_TRUE(callbackTaken);
    EXPECT_FALSE(launch->manager.oauthSignInInProgress());
    // The service sends the user ID in lower case and the manager is expected to report it in
    // upper case.
    EXPECT_EQ(launch->manager.authState().user,
              (AuthUser{FakeAuthService::userID.toUpper(), FakeAuthService::userEmail,
                        QStringLiteral("Ada")}));

    // The browser was sent to the service with an S256 challenge, and the exchange sent
    // the verifier that the service matched against it.
    ASSERT_EQ(opened.size(), 1u);
    const QUrlQuery authorize(opened[0]);
    EXPECT_EQ(opened[0].path(), QStringLiteral("/auth/v1/authorize"));
    EXPECT_EQ(authorize.queryItemValue(QStringLiteral("code_challenge_method")),
              QStringLiteral("s256"));
    const auto exchanges = service.tokenRequests(QStringLiteral("pkce"));
    ASSERT_EQ(exchanges.size(), 1u);
    const QString verifier = QJsonDocument::fromJson(exchanges[0].body)
                                 .object()
                                 .value(QStringLiteral("code_verifier"))
                                 .toString();
    // Hashing the verifier from the exchange again ties the two requests together: it must give
    // the challenge in the address the browser opened.
    EXPECT_EQ(SupabaseAuthClient::codeChallenge(verifier),
              authorize.queryItemValue(QStringLiteral("code_challenge")));
    EXPECT_EQ(exchanges[0].header("apikey"), FakeAuthService::publishableKey.toUtf8());
    EXPECT_EQ(service.refusedVerifierCount(), 0);

    // The verifier is gone once used; the session is in the keyring, not the verifier.
    ASSERT_TRUE(test::waitUntil([&] { return verifiers->count() == 0; }));
    const auto stored = storedSession();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->contains(service.latestRefreshToken().toUtf8()));
    EXPECT_FALSE(stored->contains(verifier.toUtf8()));
    EXPECT_EQ(keychain->itemCount(), 1u);
    EXPECT_EQ(token(), service.latestAccessToken());
}

TEST_F(SupabaseAuthSessionManagerTest, ACodeIssuedForAnotherChallengeIsRefusedAndShowsAsError)
{
    // The verifier made here is thrown away, so nobody can answer the challenge the code is bound
    // to. The service replies 400, and its `error_description` is the message expected in the
    // error state.
    startLaunch(browser(SupabaseAuthClient::codeChallenge(SupabaseAuthClient::makeCodeVerifier())));
    ASSERT_TRUE(waitForState(AuthState::Kind::signedOut));
    signInWithGoogle();
    EXPECT_EQ(launch->manager.authState().kind, AuthState::Kind::error);
    EXPECT_EQ(launch->manager.authState().message,
              QStringLiteral("code challenge does not match previously saved code verifier"));
    EXPECT_EQ(service.refusedVerifierCount(), 1);
    EXPECT_FALSE(storedSession().has_value());
    EXPECT_TRUE(test::waitUntil([&] { return verifiers->count() == 0; }));
}

TEST_F(SupabaseAuthSessionManagerTest, RestartRestoresTheSavedSessionWithoutARequest)
{
    startLaunch();
    ASSERT_TRUE(waitForState(AuthState::Kind::signedOut));
    signInWithGoogle();
    ASSERT_EQ(launch->manager.authState().kind, AuthState::Kind::signedIn);
    const AuthState signedIn = launch->manager.authState();
    const QString accessToken = service.latestAccessToken();
    // Taken before the restart. An unchanged count at the end shows that neither restoring the
    // session nor asking for its token reached the service.
    const qsizetype requestsBefore = service.server().requestCount();

    startLaunch(); // the next launch
    // Loading is the state right after construction; the saved session appears once the event loop
    // has run.
    EXPECT_EQ(launch->manager.authState(), AuthState::loading());
    ASSERT_TRUE(waitForState(AuthState::Kind::signedIn));
    EXPECT_EQ(launch->manager.authState(), signedIn);
    EXPECT_EQ(token(), accessToken);
    EXPECT_EQ(service.server().requestCount(), requestsBefore);
}

TEST_F(SupabaseAuthSessionManagerTest, TokenNearExpiryIsRefreshedBeforeUse)
{
    startLaunch();
    ASSERT_TRUE(waitForState(AuthState::Kind::signedOut));
    signInWithGoogle();
    const QString first = service.latestAccessToken();
    EXPECT_EQ(token(), first);
    EXPECT_TRUE(service.tokenRequests(QStringLiteral("refresh_token")).empty());

    // Exactly 30 seconds left: the cached token is not handed out any more.
    clockOffset = 3600 - 30;
    // The service's clock moves along, so the new token expires 3570 + 3600 seconds after sign-in
    // and has a full hour left for the client. Were it left behind, the new token would again seem
    // to have 30 seconds left and the last check would see another refresh.
    service.setClockOffsetSeconds(3600 - 30);
    const auto refreshed = token();
    ASSERT_EQ(service.tokenRequests(QStringLiteral("refresh_token")).size(), 1u);
    EXPECT_NE(refreshed, first);
    EXPECT_EQ(refreshed, service.latestAccessToken());
    EXPECT_TRUE(service.acceptsAccessToken(*refreshed));
    // The refresh rotated the refresh token, so the keyring must hold the new one; the old one
    // would be refused after a restart.
    EXPECT_TRUE(storedSession()->contains(service.latestRefreshToken().toUtf8()));
    EXPECT_EQ(launch->manager.authState().kind, AuthState::Kind::signedIn);

    // The new token is cached: the next use asks nothing.
    EXPECT_EQ(token(), refreshed);
    EXPECT_EQ(service.tokenRequests(QStringLiteral("refresh_token")).size(), 1u);
}

TEST_F(SupabaseAuthSessionManagerTest, ShortLivedTokensAreRefreshedAheadOfTimeWithoutAStorm)
{
    // With 8 seconds of life, the refresh at the halfway point is due after about 4 seconds, well
    // inside the 20 seconds allowed below.
    service.setTokenLifetimeSeconds(8);
    startLaunch();
    ASSERT_TRUE(waitForState(AuthState::Kind::signedOut));
    signInWithGoogle();
    // The sign-in's token: on a busy machine the client may have refreshed it already by now.
    ASSERT_FALSE(service.issuedAccessTokens().empty());
    const QString first = service.issuedAccessTokens().front();
    // Halfway through the token's life the client refreshes by itself and keeps the new
    // session in the keyring.
    ASSERT_TRUE(test::waitUntil(
        [&] { return service.tokenRequests(QStringLiteral("refresh_token")).size() == 1; },
        std::chrono::seconds(20)));
    // The service logs the request before the client has saved the answer, so the keyring needs a
    // wait of its own.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto stored = storedSession();
        return stored && stored->contains(service.latestRefreshToken().toUtf8());
    }));
    EXPECT_NE(service.latestAccessToken(), first);
    EXPECT_EQ(launch->manager.authState().kind, AuthState::Kind::signedIn);
    // A refreshed session waits a few seconds before the next refresh.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(service.tokenRequests(QStringLiteral("refresh_token")).size(), 1u);
}

TEST_F(SupabaseAuthSessionManagerTest, ARefusedRefreshSignsOutAndForgetsTheSession)
{
    startLaunch();
    ASSERT_TRUE(waitForState(AuthState::Kind::signedOut));
    signInWithGoogle();
    // The service forgets the session (logged out elsewhere).
    ASSERT_TRUE(service.server().requestCount() > 0);
    {
        // Sent past the client, which doesn't learn of it. The service drops the access token and
        // clears its refresh tokens, while the keyring still holds the session.
        QNetworkRequest logout(
            QUrl(service.url().toString() + QStringLiteral("/auth/v1/logout?scope=local")));
        logout.setRawHeader("apikey", FakeAuthService::publishableKey.toUtf8());
        logout.setRawHeader("Authorization", "Bearer " + service.latestAccessToken().toUtf8());
        QNetworkReply* reply = browserNetwork.post(logout, QByteArray());
        ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
        reply->deleteLater();
    }
    // A full lifetime of 3600 seconds has now passed on the client's clock, so token() has to
    // refresh. The service no longer knows the refresh token and answers `invalid_grant`, which
    // must end the session and not just this one request.
    clockOffset = 3600;
    EXPECT_FALSE(token().has_value());
    EXPECT_TRUE(waitForState(AuthState::Kind::signedOut));
    EXPECT_TRUE(test::waitUntil([&] { return !storedSession().has_value(); }));
}

TEST_F(SupabaseAuthSessionManagerTest, CallbacksNobodyWaitsForChangeNothing)
{
    startLaunch();
    ASSERT_TRUE(waitForState(AuthState::Kind::signedOut));
    // Signed out, no sign-in running: even a well-formed callback is dropped.
    EXPECT_FALSE(
        launch->manager.handleDeepLink(QUrl(QStringLiteral("rezuror://auth/callback?code=x"))));
    // Gives a wrongly accepted callback time to cause a state change or a token request before the
    // checks below look for one.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    // One entry, from loading the empty storage: the initial loading state is not reported through
    // the callback, and the dropped link added nothing.
    EXPECT_EQ(launch->states, std::vector<AuthState>{AuthState::signedOut()});
    EXPECT_TRUE(service.tokenRequests(QStringLiteral("pkce")).empty());

    signInWithGoogle();
    ASSERT_EQ(launch->manager.authState().kind, AuthState::Kind::signedIn);
    const auto statesBefore = launch->states.size();
    // Three ways to be wrong: another address, a code that no running sign-in waits for, and
    // ready-made tokens in the fragment. None may replace the session that is in place.
    for (const char* url : {"rezuror://other", "rezuror://auth/callback?code=y",
                            "rezuror://auth/callback#access_token=forged&refresh_token=forged"})
        EXPECT_FALSE(launch->manager.handleDeepLink(QUrl(QString::fromLatin1(url)))) << url;
    test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(launch->states.size(), statesBefore);
    EXPECT_EQ(launch->manager.authState().kind, AuthState::Kind::signedIn);
    // The one exchange belongs to the real sign-in above.
    EXPECT_EQ(service.tokenRequests(QStringLiteral("pkce")).size(), 1u);
}

TEST_F(SupabaseAuthSessionManagerTest, EmailCodeIsRequestedAndVerifiedAsGiven)
{
    startLaunch();
    ASSERT_TRUE(waitForState(AuthState::Kind::signedOut));
    // The spaces are deliberate input. The service stores the address as received and compares it
    // exactly on verification, so trimming it in just one of the two calls would make the right
    // code fail.
    const QString email = QStringLiteral(" ada@example.com ");
    bool done = false;
    launch->manager.signInWithEmail(email, [&] { done = true; });
    EXPECT_EQ(launch->manager.authState(), AuthState::signingIn());
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(launch->manager.authState(), AuthState::awaitingOTPVerification(email));
    const auto otp = service.requestsTo(QStringLiteral("/otp"));
    ASSERT_EQ(otp.size(), 1u);
    EXPECT_EQ(
        QJsonDocument::fromJson(otp[0].body).object().value(QStringLiteral("email")).toString(),
        email);

    done = false;
    // A wrong code leads to the error state, yet the service keeps the address, so the right code
    // below works without requesting a new one.
    launch->manager.verifyEmailOTP(email, QStringLiteral("000000"), [&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(launch->manager.authState(),
              AuthState::error(QStringLiteral("Token has expired or is invalid")));

    done = false;
    launch->manager.verifyEmailOTP(email, FakeAuthService::otpCode, [&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    ASSERT_EQ(launch->manager.authState().kind, AuthState::Kind::signedIn);
    EXPECT_TRUE(storedSession().has_value());
    EXPECT_EQ(token(), service.latestAccessToken());
}

TEST_F(SupabaseAuthSessionManagerTest, VerificationWithOnlyAUserSignsInWithoutACache)
{
    // The verify answer now holds a user but no tokens. The manager still counts as signed in,
    // although there is nothing to store or hand out.
    service.setVerifyAnswersUserOnly(true);
    startLaunch();
    ASSERT_TRUE(waitForState(AuthState::Kind::signedOut));
    bool done = false;
    launch->manager.signInWithEmail(FakeAuthService::userEmail, [&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    done = false;
    launch->manager.verifyEmailOTP(FakeAuthService::userEmail, FakeAuthService::otpCode,
                                   [&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(launch->manager.authState().kind, AuthState::Kind::signedIn);
    EXPECT_FALSE(token().has_value()) << "no session was stored, so there is no token";
}

TEST_F(SupabaseAuthSessionManagerTest, SignOutRemovesTheKeyringItemAndAFailedOneKeepsIt)
{
    startLaunch();
    ASSERT_TRUE(waitForState(AuthState::Kind::signedOut));
    signInWithGoogle();
    ASSERT_TRUE(storedSession().has_value());

    // The service answers 500 before touching its tokens, so the session remains valid there and
    // the client has to keep its own copy too.
    service.setLogoutStatus(500);
    bool done = false;
    launch->manager.signOut([&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(launch->manager.authState(), AuthState::error(QStringLiteral("logout failed")));
    EXPECT_TRUE(storedSession().has_value());
    EXPECT_EQ(token(), service.latestAccessToken()) << "a failed sign-out keeps the token";

    service.setLogoutStatus(204);
    done = false;
    launch->manager.signOut([&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(launch->manager.authState(), AuthState::signedOut());
    ASSERT_TRUE(test::waitUntil([&] { return !storedSession().has_value(); }));
    const auto logouts = service.requestsTo(QStringLiteral("/logout"));
    // The failed attempt is in the log as well, so the successful logout is the second entry.
    ASSERT_EQ(logouts.size(), 2u);
    EXPECT_EQ(logouts[1].query.queryItemValue(QStringLiteral("scope")), QStringLiteral("local"));
    EXPECT_FALSE(token().has_value());
}

// One row of the address table. `name` becomes part of the test's name, so it has to be unique and
// free of spaces, and an empty `variable` leaves the environment variable unset.
struct EnvironmentCase {
    const char* name;
    const char* builtIn;
    const char* variable;
    bool development;
    const char* expected; // "" for none
};

class SupabaseEnvironmentTest : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(SupabaseEnvironmentTest, UsesHttpsAndLoopbackOnlyInDevelopment)
{
    SupabaseEnvironment::Sources sources;
    sources.builtInURL = QString::fromLatin1(GetParam().builtIn);
    if (*GetParam().variable)
        sources.environment.insert(SupabaseEnvironment::urlVariable,
                                   QString::fromLatin1(GetParam().variable));
    sources.isDevelopmentBuild = GetParam().development;
    const auto url = SupabaseEnvironment::url(sources);
    // A refused address comes back without a value and is mapped to an empty string, which is how
    // the table writes "none".
    EXPECT_EQ(url ? url->toString().toStdString() : std::string(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SupabaseEnvironmentTest,
    testing::Values(
        EnvironmentCase{"builtInHttps", "https://project.example", "", false,
                        "https://project.example"},
        EnvironmentCase{"builtInWins", "https://project.example", "https://other.example", true,
                        "https://project.example"},
        EnvironmentCase{"environmentIgnoredInRelease", "", "https://other.example", false, ""},
        EnvironmentCase{"environmentInDevelopment", "", "https://other.example", true,
                        "https://other.example"},
        EnvironmentCase{"loopbackHttpInDevelopment", "", "http://127.0.0.1:5555", true,
                        "http://127.0.0.1:5555"},
        EnvironmentCase{"loopbackHttpInRelease", "http://127.0.0.1:5555", "", false, ""},
        EnvironmentCase{"remoteHttpInDevelopment", "", "http://project.example", true, ""},
        EnvironmentCase{"credentialsInAddress", "https://u:p@project.example", "", false, ""},
        EnvironmentCase{"otherScheme", "ftp://project.example", "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror
