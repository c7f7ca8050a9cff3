#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <chrono>
#include <vector>

class QDBusServiceWatcher;

namespace rezuror {

// Whether the desktop shows tray icons: a StatusNotifier host behind the session bus's
// watcher (org.kde.StatusNotifierWatcher), or an XEmbed tray owning the display's
// _NET_SYSTEM_TRAY selection. Followed while the program runs without ever holding the GUI
// thread on another program: the watcher is asked asynchronously with a short time-out, so a
// panel that stops answering costs nothing but a late answer. Both are followed by what they
// announce (the bus's name owner changes and the watcher's signals; the X server's XFixes
// notices of the selection's owner), never by looking again now and then: an idle program
// is woken by nothing.
class TrayHostWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // The first answer is waited for, at most `firstAnswerTimeout`; later ones are not.
    explicit TrayHostWatch(QObject* parent = nullptr,
                           std::chrono::milliseconds firstAnswerTimeout = std::chrono::seconds(1),
                           std::chrono::milliseconds answerTimeout = std::chrono::seconds(2));

    bool isAvailable() const { return statusNotifierHost_ || xembedTray_; }

    ~TrayHostWatch() override;

    // Looks again: the X selection at once, the watcher by a call whose answer comes later.
    void refresh();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void availabilityChanged(bool available);

private:
    void askWatcher();
    void setStatusNotifierHost(bool registered);
    void setXEmbedTray(bool owned);
    void followXEmbedSelections();
    bool xembedTrayIsOwned();

    // The display's _NET_SYSTEM_TRAY_S<screen> atoms, and the first event number of the
    // XFixes extension on the program's connection (0: not followed).
    std::vector<quint32> trayAtoms_;
    // Their owners, as last heard (XCB_WINDOW_NONE: none).
    std::vector<quint32> trayOwners_;
    quint8 xfixesFirstEvent_ = 0;

    std::chrono::milliseconds answerTimeout_;
    QDBusServiceWatcher* watcherOwner_ = nullptr;
    bool statusNotifierHost_ = false;
    bool xembedTray_ = false;
    bool asking_ = false;
};

} // namespace rezuror
