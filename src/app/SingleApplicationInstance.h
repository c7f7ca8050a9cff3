#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QLocalServer;

namespace rezuror {

// One running instance per user and channel. The first launch listens on a local socket
// in the user's private runtime folder; a later launch reaches it, asks it to reopen and
// steps aside. Only the user can reach the socket (the folder is the user's alone and the
// socket is user-only), and the running instance understands one request, "reopen".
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
    };

    explicit SingleApplicationInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleApplicationInstance() override;

    // The socket of a channel folder ("rezuror", "rezuror-dev", …) in the user's private
    // temporary folder; none when there is no such folder.
    static std::optional<QString> defaultSocketPath(const QString& channelFolder);

    Role start(std::chrono::milliseconds timeout = std::chrono::seconds(3));

    QString socketPath() const { return socketPath_; }
    QString lastError() const { return lastError_; }

signals:
    // A later launch asked the running instance to reopen.
    void reopenRequested();

private:
    bool reachRunningInstance(std::chrono::milliseconds timeout);
    void serveConnection();

    QString socketPath_;
    QLocalServer* server_ = nullptr;
    QString lastError_;
};

} // namespace rezuror
