#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace rezuror::test {

// A real application with text fields, started for one test and ended with it: the Qt
// text target (driven by line commands) or a GTK entry dialog (zenity).
class TextTargetProcess {
public:
    static std::unique_ptr<TextTargetProcess> startQtTarget();
    // zenity --entry with the given text in its entry.
    static std::unique_ptr<TextTargetProcess> startGtkEntry(const QString& text);
    ~TextTargetProcess();

    qint64 processIdentifier() const { return process_.processId(); }
    // Qt target only: one command, one answer line.
    QString command(const QString& line);
    QString value(const QString& field);

    // GTK entry only: the text zenity printed when its dialog was confirmed.
    QString confirmedGtkText(std::chrono::milliseconds timeout);

private:
    TextTargetProcess() = default;
    QString readLine(std::chrono::milliseconds timeout);

    QProcess process_;
};

// Waits, polling, until the condition holds or the time is up; true when it held.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(15));

QString percentEncoded(const QString& text);

} // namespace rezuror::test

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

template <typename Condition>
bool rezuror::test::waitUntil(Condition condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::yieldCurrentThread();
    }
    return true;
}
