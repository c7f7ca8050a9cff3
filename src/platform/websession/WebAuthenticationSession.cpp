/*
 * Runs one browser sign-in at a time, from opening the authorize address to the call of its
 * completion. start stores the callback address and the completion, arms the timer and calls the
 * opener; a matching address, the timeout, cancel, a failed opening or a newer start then ends the
 * sign-in through finish. The stored completion is also the mark that a sign-in is pending, so it
 * must not be empty.
 */
#include "platform/websession/WebAuthenticationSession.h"

#include "platform/workspace/XdgOpen.h"

#include <QTimer>
#include <QUrlQuery>

namespace rezuror::platform {

QString WebAuthenticationSessionError::description() const
{
    switch (kind) {
    case Kind::browserUnavailable:
        return QStringLiteral("The browser could not be opened for sign-in.");
    case Kind::timedOut:
        return QStringLiteral("Sign-in in the browser did not finish in time.");
    case Kind::superseded:
        return QStringLiteral("A newer sign-in replaced this one.");
    case Kind::cancelled:
        return QStringLiteral("Sign-in was cancelled.");
    }
    return QStringLiteral("Sign-in was cancelled.");
}

WebAuthenticationSession::WebAuthenticationSession(Opener opener, std::chrono::milliseconds timeout,
                                                   QObject* parent)
    : QObject(parent), opener_(std::move(opener)), timeout_(timeout), timer_(new QTimer(this))
{
    if (!opener_) {
        opener_ = [](const QUrl& url) {
            return XdgOpen::open(url);
        };
    }
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] {
        finish(std::unexpected(
            WebAuthenticationSessionError{WebAuthenticationSessionError::Kind::timedOut}));
    });
}

WebAuthenticationSession::~WebAuthenticationSession() = default;

void WebAuthenticationSession::start(const QUrl& authorizeURL, const QUrl& callbackURL,
                                     Completion completion)
{
    // The waiting sign-in is ended before its fields are overwritten, so its caller still learns
    // that it was superseded.
    if (isPending()) {
        finish(std::unexpected(
            WebAuthenticationSessionError{WebAuthenticationSessionError::Kind::superseded}));
    }
    callbackURL_ = callbackURL;
    // The completion and timer are set before the opener runs, so a failed opening can report
    // through finish, which happens before start returns.
    completion_ = std::move(completion);
    timer_->start(timeout_);
    if (!opener_(authorizeURL)) {
        finish(std::unexpected(WebAuthenticationSessionError{
            WebAuthenticationSessionError::Kind::browserUnavailable}));
    }
}

bool WebAuthenticationSession::handleOpenedURL(const QUrl& url)
{
    if (!isPending() || !matchesCallback(url, callbackURL_))
        return false;
    finish(url);
    return true;
}

void WebAuthenticationSession::cancel()
{
    if (isPending()) {
        finish(std::unexpected(
            WebAuthenticationSessionError{WebAuthenticationSessionError::Kind::cancelled}));
    }
}

bool WebAuthenticationSession::matchesCallback(const QUrl& url, const QUrl& callbackURL)
{
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return false;
    if (url.scheme().compare(callbackURL.scheme(), Qt::CaseInsensitive) != 0 ||
        url.host().compare(callbackURL.host(), Qt::CaseInsensitive) != 0 ||
        url.path(QUrl::FullyEncoded) != callbackURL.path(QUrl::FullyEncoded))
        return false;
    // Tokens handed over in a fragment (the implicit flow) are never taken.
    if (!url.userInfo().isEmpty() || url.port() != -1 || url.hasFragment())
        return false;
    // An item with an empty value counts as missing: code=abc passes, code= alone does not.
    const QUrlQuery query(url);
    return !query.queryItemValue(QStringLiteral("code")).isEmpty() ||
           !query.queryItemValue(QStringLiteral("error")).isEmpty();
}

void WebAuthenticationSession::finish(
    const std::expected<QUrl, WebAuthenticationSessionError>& result)
{
    timer_->stop();
    // The completion is moved out and the member cleared before the call, so isPending is already
    // false inside it. The callback can then start another sign-in without that one being
    // superseded or wiped when the call returns.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (completion)
        completion(result);
}

} // namespace rezuror::platform
