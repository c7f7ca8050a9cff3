// The sign-in gate of the composition root's controller on the X display, driven with
// real pointer clicks and key presses (xdotool) against a local auth service: the e-mail
// code typed with spaces is sent trimmed, Cancel sends nothing, and the support details
// reach the X clipboard exactly.
#include "account/AuthSessionManaging.h"
#include "ui/account/AuthViews.h"
#include "account/FakeAuthService.h"
#include "dictation/AppSettingsWindowOpening.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "platform/keyring/InMemoryKeyring.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"
#include "ui/CompositionRoot.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

namespace rezuror {
namespace {

using test::FakeAuthService;

// Stands in for the opener the controller's dependencies ask for; with an empty body, a request
// for the settings window cannot bring up a second window during these tests.
class NoOpener final : public AppSettingsWindowOpening {
public:
    void openAppSettings() override {}
};

// True only when xdotool ends within ten seconds with exit code 0; a tool that cannot start gives
// false as well. The wait blocks without running this process's event loop, so callers follow it
// with test::waitUntil before they look at what a click or key did.
bool runTool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

// What another X client reads from the CLIPBOARD selection; this process serves it, so
// its event loop runs while the reader waits.
QString clipboardAsAnotherClientSeesIt()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    // A tool that failed to start also counts as not running, so the wait ends early in that case.
    // The result is ignored because the caller compares the text itself and may ask again.
    test::waitUntil([&] { return xclip.state() == QProcess::NotRunning; },
                    std::chrono::seconds(10));
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

class LoginGateX11Test : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
            GTEST_SKIP() << "xdotool and xclip are needed";
        ASSERT_TRUE(home.isValid());
        // The service has to listen before its URL goes into the inputs below.
        ASSERT_TRUE(service.listen());
        PlatformServices platform = PlatformServices::system();
        // Only the keyring is swapped for one in memory. The pasteboard stays the system's, as the
        // clipboard test reads it back through xclip.
        platform.keychain = std::make_shared<platform::InMemoryKeyring>();
        services = std::make_unique<DictationServices>(DictationServices::Inputs{
            defaults,
            hotKeys,
            std::nullopt,
            {service.url().toString(), FakeAuthService::publishableKey, {}, {}, {}},
            std::move(platform),
            {},
            std::nullopt,
            true});
        ASSERT_TRUE(services->requiresAuthGate());
        controller =
            std::make_unique<DictationMenuController>(services->controllerDependencies(opener));
        gate = std::make_unique<LoginGateView>(*controller, *services->platform.pasteboard);
        gate->resize(1200, 800);
        gate->show();
        // Signing in starts from a settled signed-out state; a test that began earlier could see
        // the state change under it.
        ASSERT_TRUE(
            test::waitUntil([&] { return controller->authState() == AuthState::signedOut(); }));
        // Keys sent by xdotool go to the window that has the focus, so the gate must be the active
        // one before a test types.
        ASSERT_TRUE(runTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                             QString::number(gate->winId())}));
    }

    // A visible control of the gate.
    template <typename Widget> Widget* shown(const std::function<bool(Widget*)>& matches)
    {
        // Controls of other screens can exist while hidden, so visibility is checked as well as
        // the match. The first match wins, and null means that none is on screen.
        for (Widget* widget : gate->findChildren<Widget*>()) {
            if (widget->isVisible() && matches(widget))
                return widget;
        }
        return nullptr;
    }
    QPushButton* button(const QString& text)
    {
        return shown<QPushButton>([&](QPushButton* b) { return b->text() == text; });
    }
    QLineEdit* codeField()
    {
        return shown<QLineEdit>([](QLineEdit* f) {
            return f->placeholderText() == QLatin1String("Verification code");
        });
    }

    // A click of the pointer in the middle of the widget.
    bool click(QWidget* widget)
    {
        // The pointer is moved in screen coordinates, so the widget's own centre is mapped first.
        const QPoint centre = widget->mapToGlobal(widget->rect().center());
        return runTool({QStringLiteral("mousemove"), QString::number(centre.x()),
                        QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // Asks for the code through the session manager instead of the gate's controls. It waits for
    // the state and for the visible field, since a test types as soon as this returns.
    void awaitCode()
    {
        controller->authSessionManager().signInWithEmail(FakeAuthService::userEmail, {});
        ASSERT_TRUE(test::waitUntil([&] {
            return controller->authState() ==
                       AuthState::awaitingOTPVerification(FakeAuthService::userEmail) &&
                   codeField() != nullptr;
        }));
    }

    // Clicks the field, waits for the focus and only then types, as keys sent earlier would go
    // elsewhere. The last wait compares the whole text, so the field must be empty beforehand.
    void typeIntoCodeField(const QString& text)
    {
        QLineEdit* field = codeField();
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(click(field));
        ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
        ASSERT_TRUE(runTool(
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}));
        ASSERT_TRUE(test::waitUntil([&] { return field->text() == text; }))
            << field->text().toStdString();
    }

    // Members are destroyed in reverse order: the gate goes before the controller it refers to,
    // and the controller before the services that supplied its dependencies.
    test::TemporaryHome home;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryGlobalHotKeys hotKeys;
    NoOpener opener;
    FakeAuthService service;
    std::unique_ptr<DictationServices> services;
    std::unique_ptr<DictationMenuController> controller;
    std::unique_ptr<LoginGateView> gate;
};

TEST_F(LoginGateX11Test, TypedCodeIsSentTrimmedAndSignsIn)
{
    ASSERT_NE(button(QStringLiteral("Sign in with Google")), nullptr);
    awaitCode();
    QPushButton* verify = button(QStringLiteral("Verify"));
    ASSERT_NE(verify, nullptr);
    EXPECT_FALSE(verify->isEnabled());

    typeIntoCodeField(QStringLiteral("   "));
    EXPECT_FALSE(verify->isEnabled()) << "a code of spaces cannot be verified";
    // Removes the three spaces; otherwise the next typed text would follow them and the helper's
    // comparison would fail.
    ASSERT_TRUE(
        runTool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}));
    typeIntoCodeField(QStringLiteral("  123456"));
    EXPECT_TRUE(verify->isEnabled());
    // Return in the field starts nothing.
    ASSERT_TRUE(runTool({QStringLiteral("key"), QStringLiteral("Return")}));
    // The condition is never true, so this runs the event loop for the full 300 ms and gives an
    // unwanted request time to reach the service.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/verify")).empty());

    ASSERT_TRUE(click(verify));
    ASSERT_TRUE(test::waitUntil([&] { return controller->authState().isSignedIn(); }))
        << controller->authState().message.toStdString();
    // Exactly one request shows that neither Return nor the spaces-only code sent one besides the
    // click.
    const auto verifications = service.requestsTo(QStringLiteral("/verify"));
    ASSERT_EQ(verifications.size(), 1u);
    const QJsonObject body = QJsonDocument::fromJson(verifications[0].body).object();
    EXPECT_EQ(body.value(QStringLiteral("token")).toString(), QStringLiteral("123456"));
    EXPECT_EQ(body.value(QStringLiteral("email")).toString(), FakeAuthService::userEmail);
    // Trimming applies to what is sent, not to the field: eight characters stay on screen while
    // the service got the six of "123456".
    EXPECT_EQ(gate->findChild<AuthOTPEntry*>()->otpCode(), QStringLiteral("  123456"))
        << "the field keeps its text";
    EXPECT_EQ(button(QStringLiteral("Sign in with Google")), nullptr)
        << "signed in, the gate draws nothing";
}

TEST_F(LoginGateX11Test, CancelReturnsToSignInWithAnEmptyFieldAndSendsNothing)
{
    awaitCode();
    typeIntoCodeField(QStringLiteral("42"));
    // Counted after the code was asked for, so requests made up to here do not matter and only
    // those caused by Cancel would show.
    const qsizetype requestsBefore = service.server().requestCount();
    ASSERT_TRUE(click(button(QStringLiteral("Cancel"))));
    ASSERT_TRUE(
        test::waitUntil([&] { return button(QStringLiteral("Sign in with Google")) != nullptr; }));
    EXPECT_EQ(controller->authState(), AuthState::signedOut());
    EXPECT_TRUE(gate->findChild<AuthOTPEntry*>()->otpCode().isEmpty());
    // Waits the full 300 ms before counting again, as a request sent by Cancel could arrive late.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(service.server().requestCount(), requestsBefore);
}

TEST_F(LoginGateX11Test, FailedCodeShowsTheErrorScreenWhoseSupportDetailsReachTheClipboard)
{
    // Puts other text on the clipboard first, so the final comparison can pass only if the button
    // replaced it.
    QGuiApplication::clipboard()->setText(QStringLiteral("what the user had copied"));
    awaitCode();
    typeIntoCodeField(QStringLiteral("000000"));
    ASSERT_TRUE(click(button(QStringLiteral("Verify"))));
    ASSERT_TRUE(
        test::waitUntil([&] { return controller->authState().kind == AuthState::Kind::error; }));
    // Assigned inside the wait's condition, so the button that ended the wait is the one clicked
    // later.
    QPushButton* copy = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (copy = button(QStringLiteral("Copy Safe Support Details"))) != nullptr; }));
    EXPECT_NE(button(QStringLiteral("Sign in with Google")), nullptr);
    // Looks at visible labels only; a hidden label may hold the text without failing the test.
    for (QLabel* label : gate->findChildren<QLabel*>())
        EXPECT_FALSE(label->isVisible() && label->text().contains(QStringLiteral("expired")))
            << "the failure's own text stays hidden";

    ASSERT_TRUE(click(copy));
    const QString expected =
        QStringLiteral("auth_state=error\nprovider_surface=google_visible\nhas_user_id=false\n"
                       "has_email=false\nhas_display_name=false\nauth_error=present\n"
                       "auth_error_message=redacted");
    QString copied;
    // Asks xclip anew on each try until the text matches exactly. The last answer stays in copied
    // for the failure message.
    ASSERT_TRUE(
        test::waitUntil([&] { return (copied = clipboardAsAnotherClientSeesIt()) == expected; },
                        std::chrono::seconds(20)))
        << copied.toStdString();
}

} // namespace
} // namespace rezuror
