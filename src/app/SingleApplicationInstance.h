#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace rezuror {

// One running instance per user and channel. The first launch listens on a local socket
// in the user's private runtime folder; a later launch reaches it, asks it to reopen and
// steps aside. Only the user can reach the socket (the folder is the user's alone and the
// socket is user-only), and the running instance understands these requests: "reopen";
// "open-url" with a well-formed rezuror:// address (the desktop hands such addresses to a new
// launch, which passes them on); and "dictation-press", "dictation-release" and
// "dictation-toggle", the dictation shortcut's edges from a key the user bound in the desktop
// to a command. Anything else, or nothing within the request time-out, closes the connection.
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
        // An instance took the connection but closed it again, every time, without an answer.
        // It is alive, so this process must neither take its socket nor run beside it.
        unresponsive,
        // The address to open cannot be passed on (not ours, too long, ill-formed). Nothing
        // was asked of a running instance; this process should say so and quit rather than
        // run beside it.
        refused,
        // No instance runs: a request that only a running instance can serve (a dictation
        // command) was not passed on, and this process did not become the instance.
        notRunning,
    };

    // The dictation shortcut's edges as a command line passes them on.
    enum class DictationCommand { press, release, toggle };
    Q_ENUM(DictationCommand)

    // A later launch waits for a running instance's answer as long as that instance holds
    // the connection: a busy instance answers once its event loop turns again, however long a
    // loaded machine keeps it, and one that dies closes the connection. Past `noticeAfter`
    // without an answer the waiting notice is given, once.
    explicit SingleApplicationInstance(
        QString socketPath, QObject* parent = nullptr,
        std::chrono::milliseconds noticeAfter = std::chrono::seconds(5));
    ~SingleApplicationInstance() override;

    // Called, once, on the launching thread when a running instance holds the connection and
    // has not answered within the notice time; the launch goes on waiting.
    void setWaitingNotice(std::function<void()> notice) { waitingNotice_ = std::move(notice); }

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

    // As a launch that only passes `command` on: reaches the running instance, and never
    // becomes the instance itself (`notRunning` when none answers at the socket).
    Role passOn(DictationCommand command,
                std::chrono::milliseconds timeout = std::chrono::seconds(3));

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
    // A later launch passed on the dictation shortcut's press, release or toggle.
    void dictationCommandRequested(rezuror::SingleApplicationInstance::DictationCommand command);

private:
    enum class Reach { answered, nobodyListens, closedWithoutAnswer };
    // The role a reach gives a later launch; none when nobody listens.
    std::optional<Role> roleOf(Reach reach);
    Reach reachRunningInstance(std::chrono::milliseconds timeout);
    Reach reachRunningInstanceOnce(std::chrono::milliseconds timeout);
    void serveConnection();
    // Answers the request the connection holds once it holds a whole line.
    void serveRequest(QLocalSocket& connection);

    QString socketPath_;
    QLocalServer* server_ = nullptr;
    QString lastError_;
    QByteArray request_;
    std::chrono::milliseconds noticeAfter_;
    std::function<void()> waitingNotice_;
    bool noticeGiven_ = false;
    std::chrono::milliseconds requestTimeout_ = defaultRequestTimeout;
};

} // namespace rezuror
