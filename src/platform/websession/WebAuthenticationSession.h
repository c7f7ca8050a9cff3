#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>

class QTimer;

namespace rezuror::platform {

// Why a browser sign-in ended without a callback address.
struct WebAuthenticationSessionError {
    enum class Kind {
        browserUnavailable, // the desktop could not open the address
        timedOut,           // no callback came back in time
        superseded,         // a newer sign-in replaced this one
        cancelled,          // the program gave up on it
    };
    Kind kind = Kind::cancelled;

    QString description() const;
};

// A sign-in in the user's own browser. `start` opens the service's authorize address
// with the desktop's browser (xdg-open, given only a desktop program's environment); the
// service sends the browser to the callback address, which the desktop hands to the program
// through the rezuror:// scheme handler and the single-instance socket, and the program
// offers every such address to `handleOpenedURL`. Only an address that matches the callback exactly
// and carries an authorisation code (or the service's error), while a sign-in waits,
// completes it; everything else is refused and changes nothing. One sign-in at a time.
class WebAuthenticationSession : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<bool(const QUrl&)>;
    using Completion =
        std::function<void(const std::expected<QUrl, WebAuthenticationSessionError>&)>;

    // `opener` empty: the desktop's browser. A sign-in still waiting after `timeout` fails,
    // so that a closed browser tab does not leave the program signing in forever.
    explicit WebAuthenticationSession(Opener opener = {},
                                      std::chrono::milliseconds timeout = std::chrono::minutes(10),
                                      QObject* parent = nullptr);
    ~WebAuthenticationSession() override;

    void start(const QUrl& authorizeURL, const QUrl& callbackURL, Completion completion);
    // True when `url` completed the waiting sign-in.
    bool handleOpenedURL(const QUrl& url);
    bool isPending() const { return static_cast<bool>(completion_); }
    void cancel();

    // Scheme and host equal ignoring case, the path equal exactly, no user, port or
    // fragment, and a non-empty "code" (or "error") query item.
    static bool matchesCallback(const QUrl& url, const QUrl& callbackURL);

private:
    void finish(const std::expected<QUrl, WebAuthenticationSessionError>& result);

    Opener opener_;
    std::chrono::milliseconds timeout_;
    QTimer* timer_ = nullptr;
    QUrl callbackURL_;
    Completion completion_;
};

} // namespace rezuror::platform
