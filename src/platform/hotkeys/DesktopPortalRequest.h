#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>

class QTimer;

namespace rezuror::platform {

// One call of the desktop portal that answers through a Request object: the call's reply
// names the request, and its Response signal carries the outcome. The Response is listened
// for on the path the portal derives from our bus name and the token before the call goes
// out, so that no answer can come before we listen. The call and its Response each have a
// time limit; whatever happens, `finished` reports once (a reply that never comes or an
// error reply is a failure with a reason), and the object deletes itself afterwards.
class DesktopPortalRequest : public QObject {
    Q_OBJECT
public:
    // Response 0 is granted, 1 cancelled by the user, 2 ended otherwise; anything that is
    // no Response at all is `noAnswer` with `reason` saying what went wrong.
    static constexpr uint noAnswer = 1000;
    using Finished = std::function<void(uint response, const QVariantMap& results,
                                        const QString& reason)>;

    // `call` is the method call; its options argument must be the last one and is given
    // the request's handle_token here.
    static void send(QDBusConnection bus, QDBusMessage call, std::chrono::milliseconds replyLimit,
                     std::chrono::milliseconds responseLimit, QObject* context,
                     Finished finished);

private slots:
    void handleResponse(uint response, const QVariantMap& results);

private:
    DesktopPortalRequest(QDBusConnection bus, QObject* context, Finished finished);
    void finish(uint response, const QVariantMap& results, const QString& reason);

    QDBusConnection bus_;
    QString path_;
    Finished finished_;
    QTimer* limit_ = nullptr;
    bool done_ = false;
};

} // namespace rezuror::platform
