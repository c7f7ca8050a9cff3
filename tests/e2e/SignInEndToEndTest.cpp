// Signing in to the hosted backend in the real program on a desktop: a development build
// pointed at a local auth service, the user's "browser" a script that follows the
// service's redirect and hands the callback to the desktop (xdg-open), which starts the
// program again through its rezuror:// handler, and that launch passes the address to the
// running one. The session is looked up in the keyring with another client (secret-tool).
#include "account/FakeAuthService.h"
#include "e2e/AccessibleControls.h"
#include "e2e/BrowserSignIn.h"
#include "e2e/RezurorUnderTest.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::FakeAuthService;
using test::RezurorUnderTest;

QByteArray keyringSession()
{
    return test::BrowserSignIn::secretToolOnSession(QStringLiteral("lookup"));
}

// Opens an address the way another program or a web page would: through the desktop.
void openThroughTheDesktop(const QString& url)
{
    QProcess open;
    // The desktop session's environment is the program's: the same channel.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("REZUROR_KEYCHAIN_CHANNEL"), QStringLiteral("prod"));
    open.setProcessEnvironment(environment);
    open.start(QStringLiteral("xdg-open"), {url});
    open.waitForFinished(20000);
}

class SignInEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        if (const QString tool = test::BrowserSignIn::missingTool(); !tool.isEmpty())
            GTEST_SKIP() << tool.toStdString() << " is needed";
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(service.listen());
        qputenv("QT_QPA_PLATFORM", "xcb");
        // The desktop's own choices would pick a real browser: none in this home.
        qunsetenv("XDG_CURRENT_DESKTOP");
        browser = std::make_unique<test::BrowserSignIn>(home.path());
        keyringCleanUp();
    }

    void TearDown() override
    {
        if (program.isRunning())
            (void)program.quit();
        keyringCleanUp();
    }

    void keyringCleanUp() { test::BrowserSignIn::secretToolOnSession(QStringLiteral("clear")); }

    void start()
    {
        ASSERT_TRUE(
            program
                .start(browser->programEnvironment(service.url(), FakeAuthService::publishableKey))
                .has_value());
        ASSERT_TRUE(program.waitForOutput(
            QRegularExpression(QStringLiteral("registered as the rezuror:// handler")), 30s))
            << program.errorOutput().toStdString();
    }

    QStringList signInLines() { return test::BrowserSignIn::signInLines(program); }

    bool waitForSignInState(const QString& state, qsizetype mark,
                            std::chrono::milliseconds timeout = 30s)
    {
        return test::BrowserSignIn::waitForSignInState(program, state, mark, timeout);
    }

    int ignoredAddresses()
    {
        return QString::fromUtf8(program.errorOutput())
            .count(QStringLiteral("ignored an unexpected address"));
    }

    void signInFromTheGate()
    {
        const auto signedIn = browser->signInFromTheGate(program);
        ASSERT_TRUE(signedIn.has_value()) << signedIn.error().toStdString();
    }

    test::TemporaryHome home;
    FakeAuthService service;
    RezurorUnderTest program;
    std::unique_ptr<test::BrowserSignIn> browser;
};

TEST_F(SignInEndToEndTest, SignInRestoreStrayAddressesAndSignOut)
{
    start();
    ASSERT_TRUE(waitForSignInState(QStringLiteral("signed_out"), 0))
        << program.errorOutput().toStdString();
    signInFromTheGate();
    ASSERT_EQ(service.tokenRequests(QStringLiteral("pkce")).size(), 1u);
    EXPECT_EQ(service.refusedVerifierCount(), 0);

    // The browser the desktop started for the sign-in got none of the program's keys and
    // settings, and none of its descriptors: its own standard three read and write nothing,
    // and the only other one is the shell's own on its script.
    const test::BrowserSignIn::BrowserStart browserStart = browser->browserStart();
    ASSERT_FALSE(browserStart.environment.isEmpty()) << "the browser never started";
    for (const QString& entry : browserStart.environment) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        EXPECT_FALSE(name.startsWith(QLatin1String("SUPABASE_")) ||
                     name.startsWith(QLatin1String("REZUROR_")))
            << entry.toStdString();
    }
    EXPECT_TRUE(browserStart.environment.contains(QStringLiteral("DISPLAY=") +
                                                  qEnvironmentVariable("DISPLAY")));
    for (const QString& descriptor : browserStart.descriptors) {
        const QString number = descriptor.section(QLatin1Char(' '), 0, 0);
        const QString target = descriptor.section(QLatin1Char(' '), 1);
        if (number == QLatin1String("0") || number == QLatin1String("1") ||
            number == QLatin1String("2")) {
            EXPECT_EQ(target.toStdString(), "/dev/null") << descriptor.toStdString();
        } else {
            EXPECT_EQ(target.toStdString(), browser->browserScriptPath().toStdString())
                << descriptor.toStdString();
        }
    }
    QByteArray stored = keyringSession();
    EXPECT_TRUE(stored.contains(service.latestRefreshToken().toUtf8())) << stored.toStdString();
    EXPECT_FALSE(stored.contains("code_verifier"));

    // Another rezuror:// address while signed in changes nothing.
    const qsizetype requestsSignedIn = service.server().requestCount();
    const int statesSignedIn = signInLines().size();
    const int ignoredBefore = ignoredAddresses();
    openThroughTheDesktop(QStringLiteral("rezuror://other"));
    ASSERT_TRUE(test::waitUntil([&] { return ignoredAddresses() > ignoredBefore; }, 30s))
        << program.errorOutput().toStdString();
    EXPECT_EQ(signInLines().size(), statesSignedIn);
    EXPECT_EQ(service.server().requestCount(), requestsSignedIn);

    // The next launch restores the session from the keyring without asking the service.
    ASSERT_TRUE(program.quit().has_value());
    const qsizetype beforeRestart = signInLines().size();
    start();
    ASSERT_TRUE(waitForSignInState(QStringLiteral("signed_in"), beforeRestart))
        << program.errorOutput().toStdString();
    EXPECT_EQ(service.server().requestCount(), requestsSignedIn);

    // Sign-out from the account section, which the sidebar's account card (named after the
    // signed-in user) opens, removes the keyring item.
    test::AccessibleControls window(program.processIdentifier());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return window
                .press(QRegularExpression(
                    QLatin1Char('^') + QRegularExpression::escape(FakeAuthService::userEmail) +
                    QLatin1Char('$')))
                .has_value();
        },
        30s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    const qsizetype beforeSignOut = signInLines().size();
    ASSERT_TRUE(test::waitUntil(
        [&] { return window.press(QRegularExpression(QStringLiteral("^Sign Out$"))).has_value(); },
        30s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(waitForSignInState(QStringLiteral("signed_out"), beforeSignOut));
    EXPECT_EQ(service.requestsTo(QStringLiteral("/logout")).size(), 1u);
    EXPECT_TRUE(test::waitUntil([&] { return keyringSession().isEmpty(); }));

    // A callback nobody waits for, while signed out, changes nothing either.
    const int statesSignedOut = signInLines().size();
    const int ignoredSignedOut = ignoredAddresses();
    openThroughTheDesktop(QStringLiteral("rezuror://auth/callback?code=x"));
    ASSERT_TRUE(test::waitUntil([&] { return ignoredAddresses() > ignoredSignedOut; }, 30s));
    EXPECT_EQ(signInLines().size(), statesSignedOut);
    EXPECT_EQ(service.tokenRequests(QStringLiteral("pkce")).size(), 1u);
    EXPECT_TRUE(keyringSession().isEmpty());
}

TEST_F(SignInEndToEndTest, ShortLivedTokenIsRefreshedBeforeItRunsOut)
{
    service.setTokenLifetimeSeconds(8);
    start();
    ASSERT_TRUE(waitForSignInState(QStringLiteral("signed_out"), 0))
        << program.errorOutput().toStdString();
    signInFromTheGate();
    const QString first = service.latestRefreshToken();
    ASSERT_TRUE(test::waitUntil(
        [&] { return !service.tokenRequests(QStringLiteral("refresh_token")).empty(); }, 30s));
    // The refresh used the session's refresh token, and the keyring holds the new session.
    const auto refresh = service.tokenRequests(QStringLiteral("refresh_token")).front();
    EXPECT_TRUE(refresh.body.contains(first.toUtf8()));
    EXPECT_TRUE(test::waitUntil(
        [&] { return keyringSession().contains(service.latestRefreshToken().toUtf8()); }));
    EXPECT_NE(service.latestRefreshToken(), first);
    EXPECT_EQ(signInLines().last(), QStringLiteral("signed_in"));
}

} // namespace
} // namespace rezuror
