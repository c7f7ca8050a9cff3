/*
 * Puts a shell script in the place of the user's browser and drives a sign-in through it. The
 * constructor writes the script, and programEnvironment() names it in BROWSER, so it must be in
 * the environment the program starts with. Pressing the sign-in button then leads to the script,
 * which fetches the redirect and gives the callback to xdg-open, while signInFromTheGate() follows
 * the states in the program's error output. Script and test share nothing but the files in the
 * folder, which browserLogText() and browserStart() read back.
 */
#include "e2e/BrowserSignIn.h"

#include "e2e/AccessibleControls.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace rezuror::test {

using namespace std::chrono_literals;

namespace {

// The session item of the production channel, which the program under test runs on.
const QString keychainService = QStringLiteral("com.rezuror.auth.gotrue");
const QString sessionAccount = QStringLiteral("sb-127-auth-token");

} // namespace

BrowserSignIn::BrowserSignIn(const QString& folder)
    : browser_(QDir(folder).filePath(QStringLiteral("browser"))),
      browserLog_(QDir(folder).filePath(QStringLiteral("browser.log"))),
      browserStart_(QDir(folder).filePath(QStringLiteral("browser.start")))
{
    QFile script(browser_);
    if (!script.open(QIODevice::WriteOnly))
        return;
    // The outer shell expands $$ inside the double quotes, so the inner shell reads the outer
    // one's /proc entry and opens the output files itself. browserStart_ is only a prefix: the
    // suffixes .env and .fds here must match those in browserStart(). curl runs without -L, so it
    // reports the redirect and does not follow it. BROWSER is unset so that xdg-open does not come
    // back to this script.
    script.write("#!/bin/sh\n"
                 "# First what it was started with: its environment and its open descriptors,\n"
                 "# read by a shell of its own, so that this one opens or moves nothing for it.\n"
                 "sh -c \"tr '\\\\0' '\\\\n' < /proc/$$/environ > '" +
                 browserStart_.toUtf8() + ".env'; ls -l /proc/$$/fd/ > '" + browserStart_.toUtf8() +
                 ".fds'\"\n"
                 "# Loads the sign-in page, which redirects to the callback, and opens that.\n"
                 "location=$(curl -s -o /dev/null -w '%{redirect_url}' \"$1\")\n"
                 "printf '%s\\n%s\\n' \"$1\" \"$location\" >> \"" +
                 browserLog_.toUtf8() +
                 "\"\n"
                 "unset BROWSER\n"
                 "# The desktop hands the callback on with its session's environment, which on\n"
                 "# this test desktop names the program's channel; the program passed the\n"
                 "# browser none of its own.\n"
                 "export REZUROR_KEYCHAIN_CHANNEL=prod\n"
                 "exec xdg-open \"$location\"\n");
    // Closing flushes the buffered text, so the script is complete on disk before it becomes
    // executable.
    script.close();
    QFile::setPermissions(browser_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString BrowserSignIn::missingTool()
{
    for (const char* tool : {"xdg-open", "xdg-mime", "curl", "secret-tool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QLatin1String(tool);
    }
    return {};
}

QMap<QString, QString> BrowserSignIn::programEnvironment(const QUrl& serviceURL,
                                                         const QString& publishableKey) const
{
    return {{QStringLiteral("SUPABASE_URL"), serviceURL.toString()},
            {QStringLiteral("SUPABASE_PUBLISHABLE_KEY"), publishableKey},
            {QStringLiteral("REZUROR_BYPASS_AUTH"), QStringLiteral("0")},
            {QStringLiteral("BROWSER"), browser_}};
}

QStringList BrowserSignIn::signInLines(RezurorUnderTest& program)
{
    const QStringList lines = QString::fromUtf8(program.errorOutput()).split(QLatin1Char('\n'));
    QStringList states;
    for (const QString& line : lines) {
        // The prefix is 19 characters long, which is what mid() cuts off: "[rezuror] sign-in:
        // signed_in" gives "signed_in".
        if (line.startsWith(QLatin1String("[rezuror] sign-in: ")))
            states << line.mid(19);
    }
    return states;
}

bool BrowserSignIn::waitForSignInState(RezurorUnderTest& program, const QString& state,
                                       qsizetype mark, std::chrono::milliseconds timeout)
{
    return waitUntil(
        [&] {
            // The whole output is parsed again at each check, and only the newest state counts.
            // With a mark of 2, two states are not enough even if the second matches; a third that
            // matches ends the wait.
            const QStringList states = signInLines(program);
            return states.size() > mark && states.last() == state;
        },
        timeout);
}

std::expected<void, QString> BrowserSignIn::signInFromTheGate(RezurorUnderTest& program) const
{
    // The callback comes back through this handler, so the button must not be pressed before it is
    // registered.
    if (!program.waitForOutput(
            QRegularExpression(QStringLiteral("registered as the rezuror:// handler")), 30s))
        return std::unexpected(QStringLiteral("the program registered no rezuror:// handler:\n") +
                               QString::fromUtf8(program.errorOutput()));
    // Taken before the press, so that a "signed_in" logged earlier cannot pass for this sign-in.
    const qsizetype mark = signInLines(program).size();
    AccessibleControls window(program.processIdentifier());
    // The button may not be there yet, so the press is tried until it succeeds once.
    if (!waitUntil(
            [&] {
                return window.press(QRegularExpression(QStringLiteral("^Sign in with Google$")))
                    .has_value();
            },
            30s))
        return std::unexpected(QStringLiteral("no sign-in button; the window shows:\n") +
                               window.describe().join(QLatin1Char('\n')));
    if (!waitForSignInState(program, QStringLiteral("signed_in"), mark, 60s))
        return std::unexpected(QStringLiteral("not signed in:\n") +
                               QString::fromUtf8(program.errorOutput()) +
                               QStringLiteral("\nbrowser log: ") + browserLogText());
    return {};
}

QString BrowserSignIn::browserLogText() const
{
    QFile log(browserLog_);
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll())
                                         : QStringLiteral("(none)");
}

BrowserSignIn::BrowserStart BrowserSignIn::browserStart() const
{
    // A file that cannot be opened gives an empty list, which is how a browser that has not run
    // shows up.
    const auto lines = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   : QStringList();
    };
    BrowserStart start;
    start.environment = lines(browserStart_ + QStringLiteral(".env"));
    // `ls -l` shows each descriptor as "... 3 -> /its/target".
    static const QRegularExpression link(QStringLiteral("\\s(\\d+) -> (.*)$"));
    // A line ending in "3 -> /dev/null" becomes "3 /dev/null"; the "total" line of ls has no arrow
    // and is passed over.
    for (const QString& line : lines(browserStart_ + QStringLiteral(".fds"))) {
        const QRegularExpressionMatch match = link.match(line);
        if (match.hasMatch())
            start.descriptors << match.captured(1) + QLatin1Char(' ') + match.captured(2);
    }
    return start;
}

QString BrowserSignIn::browserScriptPath() const
{
    return browser_;
}

QByteArray BrowserSignIn::secretToolOnSession(const QString& command)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {command, QStringLiteral("service"), keychainService,
                                               QStringLiteral("account"), sessionAccount});
    // Blocks for at most 10 seconds. The result is not checked, so an absent item, a failed tool
    // and a time-out can all come back as empty output.
    tool.waitForFinished(10000);
    return tool.readAllStandardOutput();
}

} // namespace rezuror::test
