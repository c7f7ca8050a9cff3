#pragma once

#include <QObject>

#include <chrono>

class QDBusServiceWatcher;
class QTimer;

namespace rezuror {

// Whether the desktop shows tray icons: a StatusNotifier host behind the session bus's
// watcher (org.kde.StatusNotifierWatcher), or an XEmbed tray owning the display's
// _NET_SYSTEM_TRAY selection. Followed while the program runs without ever holding the GUI
// thread on another program: the watcher is asked asynchronously with a short time-out, so a
// panel that stops answering costs nothing but a late answer.
class TrayHostWatch : public QObject {
    Q_OBJECT
public:
    // The first answer is waited for, at most `firstAnswerTimeout`; later ones are not.
    explicit TrayHostWatch(QObject* parent = nullptr,
                           std::chrono::milliseconds firstAnswerTimeout = std::chrono::seconds(1),
                           std::chrono::milliseconds answerTimeout = std::chrono::seconds(2));

    bool isAvailable() const { return statusNotifierHost_ || xembedTray_; }

    // Looks again: the X selection at once, the watcher by a call whose answer comes later.
    void refresh();

signals:
    void availabilityChanged(bool available);

private:
    void askWatcher();
    void setStatusNotifierHost(bool registered);
    static bool xembedTrayIsOwned();

    std::chrono::milliseconds answerTimeout_;
    QDBusServiceWatcher* watcherOwner_ = nullptr;
    bool statusNotifierHost_ = false;
    bool xembedTray_ = false;
    bool asking_ = false;
};

} // namespace rezuror
