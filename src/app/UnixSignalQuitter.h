#pragma once

#include <QObject>

class QSocketNotifier;

namespace rezuror {

// Turns SIGTERM, SIGINT and SIGHUP (session logout, Ctrl+C) into an orderly quit of the
// event loop, so that the quit path (the analytics flush, the instance socket's removal)
// runs. The signal handler only writes one byte to a pipe; the quit happens on the GUI
// thread. One instance per process.
class UnixSignalQuitter : public QObject {
    Q_OBJECT
public:
    explicit UnixSignalQuitter(QObject* parent = nullptr);
    ~UnixSignalQuitter() override;

    bool isInstalled() const { return notifier_ != nullptr; }

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace rezuror
