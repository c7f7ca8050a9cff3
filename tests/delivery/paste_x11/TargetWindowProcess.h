#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace rezuror::test {

// The Qt text target (a window with a line edit, a text area and a password field) run as
// a process of its own and driven through its command channel.
class TargetWindowProcess {
public:
    // `executableName` other than empty runs a copy of the target under that name, so that
    // the window carries another WM_CLASS: another application to the desktop.
    explicit TargetWindowProcess(const QString& executableName = {});
    ~TargetWindowProcess();

    bool isReady() const { return pid_ > 0; }
    qint64 pid() const { return pid_; }
    // Sends one command line and returns its one-line answer (empty on time-out).
    QString command(const QString& line);
    QString fieldText(const QString& field);
    // Makes the target's window the active one; true once the window manager says so.
    bool activate();

private:
    std::unique_ptr<QTemporaryDir> copyDirectory_;
    QProcess process_;
    QByteArray pending_;
    qint64 pid_ = 0;
};

// Another X client's view of the CLIPBOARD selection (our event loop keeps serving ours).
QString clipboardSeenByXclip();

} // namespace rezuror::test
