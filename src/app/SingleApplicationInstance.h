#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QLocalServer;

namespace rezuror {

// One running instance per user and channel. The first launch listens on a local socket
// in the user's private runtime folder; a later launch reaches it, asks it to reopen and
// steps aside. Only the user can reach the socket (the folder is the user's alone and the
// socket is user-only), and the running instance understands two requests: "reopen", and
// "open-url" with a well-formed rezuror:// address (the desktop hands such addresses to a new
// launch, which passes them on). Anything else, or nothing within the request time-out,
// closes the connection.
class SingleApplicationInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        // This process is the one instance and now listens.
        primary,
        // A running instance answered the reopen request; this process should quit.
        secondary,
        // Neither: no instance answered and the socket could not be set up.
        unavailable,
        // An instance took the connection but gave no answer in time (it is busy or hung).
        // It is alive, so this process must neither take its socket nor run beside it.
        unresponsive,
        // The address to open cannot be passed on (not ours, too long, ill-formed). Nothing
        // was asked of a running instance; this process should say so and quit rather than
        // run beside it.
        refused,
    };

    // `answerTimeout` bounds the wait for a running instance that took the connection: a busy
    // instance answers once its event loop turns again, so this wait is long.
    explicit SingleApplicationInstance(
        QString socketPath, QObject* parent = nullptr,
        std::chrono::milliseconds answerTimeout = std::chrono::seconds(30));
    ~SingleApplicationInstance() override;

    // The socket of a channel folder ("rezuror", "rezuror-dev", …) in the user's private
    // temporary folder; none when there is no such folder.
    static std::optional<QString> defaultSocketPath(const QString& channelFolder);

    static const QString urlScheme; // "rezuror"
    // The longest encoded address a later launch passes on.
    static constexpr qsizetype longestPassedURL = 16 * 1024;

    // As a later launch, asks the running instance to reopen, or to open `urlToOpen` (which
    // must be a rezuror:// address).
    Role start(std::chrono::milliseconds timeout = std::chrono::seconds(3),
               const std::optional<QUrl>& urlToOpen = std::nullopt);

    // A connection that has not sent a whole request by then is closed, so that a client that
    // connects and stays silent holds nothing of the running instance.
    void setRequestTimeout(std::chrono::milliseconds timeout) { requestTimeout_ = timeout; }
    static constexpr std::chrono::milliseconds defaultRequestTimeout{5000};

    QString socketPath() const { return socketPath_; }
    QString lastError() const { return lastError_; }

signals:
    // A later launch asked the running instance to reopen.
    void reopenRequested();
    // A later launch passed a rezuror:// address to the running instance.
    void urlOpenRequested(const QUrl& url);

private:
    enum class Reach { answered, nobodyListens, noAnswer };
    Reach reachRunningInstance(std::chrono::milliseconds timeout);
    void serveConnection();

    QString socketPath_;
    QLocalServer* server_ = nullptr;
    QString lastError_;
    QByteArray request_;
    std::chrono::milliseconds answerTimeout_;
    std::chrono::milliseconds requestTimeout_ = defaultRequestTimeout;
};

} // namespace rezuror
