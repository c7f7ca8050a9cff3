#pragma once

#include "e2e/RezurorUnderTest.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <expected>

namespace rezuror::test {

// Signing in to the hosted backend's local stand-in the way a user does on this desktop:
// the program is pointed at the service, the user's "browser" is a script that follows the
// service's redirect and hands the callback to the desktop (xdg-open), which starts the
// program again through its rezuror:// handler, and that launch passes the address to the
// running one. The session lands in the keyring under the production channel's item.
class BrowserSignIn {
public:
    // Writes the browser script into `folder`.
    explicit BrowserSignIn(const QString& folder);

    // The first tool this needs that the machine lacks; empty when all are there.
    static QString missingTool();

    // What the program needs to sign in against the service at `serviceURL` with this
    // browser.
    QMap<QString, QString> programEnvironment(const QUrl& serviceURL,
                                              const QString& publishableKey) const;

    // The sign-in states the program logged, oldest first.
    static QStringList signInLines(RezurorUnderTest& program);
    // Waits for a state logged after the first `mark` ones that names `state`.
    static bool waitForSignInState(RezurorUnderTest& program, const QString& state, qsizetype mark,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits for the program's rezuror:// handler, presses "Sign in with Google" on the login
    // gate and waits until it is signed in.
    std::expected<void, QString> signInFromTheGate(RezurorUnderTest& program) const;

    QString browserLogText() const;

    // What the browser was started with by the program's xdg-open: its environment
    // ("NAME=value") and its descriptors ("3 /path/it/points/to"); empty before it ran.
    struct BrowserStart {
        QStringList environment;
        QStringList descriptors;
    };
    BrowserStart browserStart() const;
    QString browserScriptPath() const;

    // secret-tool's `command` ("lookup", "clear") on the keyring's session item.
    static QByteArray secretToolOnSession(const QString& command);

private:
    QString browser_;
    QString browserLog_;
    QString browserStart_;
};

} // namespace rezuror::test
