#include "app/SingleApplicationInstance.h"

#include "platform/foundation/StandardLocations.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

namespace rezuror {

namespace {

const QByteArray reopenRequest = QByteArrayLiteral("reopen\n");
const QByteArray openURLPrefix = QByteArrayLiteral("open-url ");
const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

struct DictationRequest {
    SingleApplicationInstance::DictationCommand command;
    QByteArray line;
};
const DictationRequest dictationRequests[] = {
    {SingleApplicationInstance::DictationCommand::press, QByteArrayLiteral("dictation-press\n")},
    {SingleApplicationInstance::DictationCommand::release,
     QByteArrayLiteral("dictation-release\n")},
    {SingleApplicationInstance::DictationCommand::toggle, QByteArrayLiteral("dictation-toggle\n")},
};
// A request is one line: "reopen", or "open-url " and an encoded rezuror URL. Anything
// longer is not ours. A sign-in callback with the service's error text and state fits many
// times over.
constexpr qint64 longestURL = SingleApplicationInstance::longestPassedURL;
constexpr qint64 longestRequest = 9 + longestURL + 1;

// An encoded URL of our own scheme: printable ASCII only, no spaces, parsed strictly.
std::optional<QUrl> parseRequestedURL(const QByteArray& encoded)
{
    if (encoded.isEmpty() || encoded.size() > longestURL) {
        return std::nullopt;
    }
    for (const char character : encoded) {
        if (character <= 0x20 || character >= 0x7f) {
            return std::nullopt;
        }
    }
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != SingleApplicationInstance::urlScheme) {
        return std::nullopt;
    }
    return url;
}

int milliseconds(std::chrono::milliseconds duration)
{
    return static_cast<int>(duration.count());
}

} // namespace

const QString SingleApplicationInstance::urlScheme = QStringLiteral("rezuror");

SingleApplicationInstance::SingleApplicationInstance(QString socketPath, QObject* parent,
                                                     std::chrono::milliseconds noticeAfter)
    : QObject(parent), socketPath_(std::move(socketPath)), noticeAfter_(noticeAfter)
{
}

SingleApplicationInstance::~SingleApplicationInstance()
{
    if (server_) {
        server_->close(); // removes the socket file
    }
}

std::optional<QString> SingleApplicationInstance::defaultSocketPath(const QString& channelFolder)
{
    const auto directory = platform::StandardLocations::privateTemporaryDirectory();
    if (!directory) {
        return std::nullopt;
    }
    return QDir(*directory).filePath(channelFolder + QStringLiteral(".instance"));
}

SingleApplicationInstance::Role
SingleApplicationInstance::start(std::chrono::milliseconds timeout,
                                 const std::optional<QUrl>& urlToOpen)
{
    request_ = reopenRequest;
    if (urlToOpen) {
        const QByteArray encoded = urlToOpen->toEncoded();
        if (!parseRequestedURL(encoded)) {
            lastError_ = QStringLiteral("The address was not opened: only a rezuror:// address of "
                                        "at most %1 characters can be opened.")
                             .arg(longestPassedURL);
            return Role::refused;
        }
        request_ = openURLPrefix + encoded + '\n';
    }
    // Only a socket nobody listens on may be taken over: an instance that took the
    // connection is alive even when it is too busy to answer.
    const auto reached = [this](Reach reach) { return roleOf(reach); };
    if (const auto role = reached(reachRunningInstance(timeout))) {
        return *role;
    }
    // Two launches at the same moment: the lock lets one of them set up the socket while the
    // other waits and then reaches it.
    QLockFile lock(socketPath_ + QStringLiteral(".lock"));
    if (!lock.tryLock(milliseconds(timeout))) {
        if (const auto role = reached(reachRunningInstance(timeout))) {
            return *role;
        }
        lastError_ = QStringLiteral("Another launch of the program did not finish starting.");
        return Role::unavailable;
    }
    if (const auto role = reached(reachRunningInstance(timeout))) {
        return *role;
    }
    // Nobody answers: a socket left by a crashed instance is stale.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        lastError_ = server_->errorString();
        delete server_;
        server_ = nullptr;
        return Role::unavailable;
    }
    connect(server_, &QLocalServer::newConnection, this,
            &SingleApplicationInstance::serveConnection);
    return Role::primary;
}

std::optional<SingleApplicationInstance::Role> SingleApplicationInstance::roleOf(Reach reach)
{
    switch (reach) {
    case Reach::answered:
        return Role::secondary;
    case Reach::closedWithoutAnswer:
        lastError_ = QStringLiteral("The running instance did not answer.");
        return Role::unresponsive;
    case Reach::nobodyListens:
        break;
    }
    return std::nullopt;
}

SingleApplicationInstance::Role
SingleApplicationInstance::passOn(DictationCommand command, std::chrono::milliseconds timeout)
{
    for (const DictationRequest& request : dictationRequests) {
        if (request.command == command)
            request_ = request.line;
    }
    if (const auto role = roleOf(reachRunningInstance(timeout)))
        return *role;
    lastError_ = QStringLiteral("Rezuror is not running, so there is no dictation to start or "
                                "stop: start Rezuror first.");
    return Role::notRunning;
}

SingleApplicationInstance::Reach
SingleApplicationInstance::reachRunningInstance(std::chrono::milliseconds timeout)
{
    // An instance that closes the connection without an answer may have given up on a request
    // that came while it was busy; it is asked again a few times before it counts as hung.
    constexpr int attempts = 3;
    Reach reach = Reach::nobodyListens;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        reach = reachRunningInstanceOnce(timeout);
        if (reach != Reach::closedWithoutAnswer) {
            break;
        }
    }
    return reach;
}

SingleApplicationInstance::Reach
SingleApplicationInstance::reachRunningInstanceOnce(std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(milliseconds(timeout))) {
        return Reach::nobodyListens;
    }
    // From here on an instance holds the socket: the system accepted the connection for it,
    // even while its event loop is busy. It is waited for as long as it keeps the connection;
    // if it dies, the system closes the connection.
    const QDeadlineTimer notice(noticeAfter_);
    const auto stillWaiting = [&] {
        if (socket.state() != QLocalSocket::ConnectedState) {
            return false;
        }
        if (!noticeGiven_ && notice.hasExpired()) {
            noticeGiven_ = true;
            if (waitingNotice_) {
                waitingNotice_();
            }
        }
        return true;
    };
    // Short slices, so that the notice comes on time and a closed connection is seen.
    constexpr int slice = 250;
    socket.write(request_);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(slice) && !stillWaiting()) {
            return Reach::closedWithoutAnswer;
        }
    }
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(slice)) {
            answer += socket.read(longestRequest);
            continue;
        }
        if (!stillWaiting()) {
            // The last bytes may have come with the close.
            answer += socket.readAll();
            break;
        }
    }
    return answer == acknowledgement ? Reach::answered : Reach::closedWithoutAnswer;
}

void SingleApplicationInstance::serveConnection()
{
    while (QLocalSocket* connection = server_->nextPendingConnection()) {
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        QPointer<QLocalSocket> guarded(connection);
        // The timer belongs to the connection and goes with it once the request was served.
        QTimer::singleShot(requestTimeout_, connection, [guarded] {
            if (guarded) {
                guarded->abort();
                guarded->deleteLater();
            }
        });
        connect(connection, &QLocalSocket::readyRead, this, [this, guarded] {
            if (guarded) {
                serveRequest(*guarded);
            }
        });
    }
}

void SingleApplicationInstance::serveRequest(QLocalSocket& connection)
{
    if (!connection.canReadLine()) {
        if (connection.bytesAvailable() > longestRequest) {
            connection.abort();
        }
        return;
    }
    const QByteArray request = connection.readLine(longestRequest + 1);
    for (const DictationRequest& dictation : dictationRequests) {
        if (request == dictation.line) {
            connection.write(acknowledgement);
            connection.flush();
            connection.disconnectFromServer();
            emit dictationCommandRequested(dictation.command);
            return;
        }
    }
    std::optional<QUrl> url;
    if (request != reopenRequest) {
        if (!request.startsWith(openURLPrefix) || !request.endsWith('\n')) {
            connection.abort();
            return;
        }
        url = parseRequestedURL(request.mid(openURLPrefix.size()).chopped(1));
        if (!url) {
            connection.abort();
            return;
        }
    }
    connection.write(acknowledgement);
    connection.flush();
    connection.disconnectFromServer();
    if (url) {
        emit urlOpenRequested(*url);
    } else {
        emit reopenRequested();
    }
}

} // namespace rezuror
