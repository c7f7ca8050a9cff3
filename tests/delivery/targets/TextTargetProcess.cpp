/*
 * Starts a separate program with text fields, talks to it over its standard input and output, and
 * ends it when the object is destroyed. The Qt target answers each command with one line, so
 * value() goes through command(), which writes the line and leaves the wait to readLine(). The
 * zenity dialog takes no commands; its output is read after it has exited. Both start functions
 * return null on failure.
 */
#include "delivery/targets/TextTargetProcess.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <csignal>

namespace rezuror::test {

// The target splits a command at spaces and ends it at a newline, so raw text would break apart:
// "a b" travels as "a%20b".
QString percentEncoded(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

std::unique_ptr<TextTargetProcess> TextTargetProcess::startQtTarget()
{
    std::unique_ptr<TextTargetProcess> target(new TextTargetProcess);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    target->process_.setProcessEnvironment(environment);
    target->process_.setProgram(QStringLiteral(REZUROR_QT_TEXT_TARGET));
    target->process_.start();
    // readLine() gives an empty string on a timeout or an early exit, which fails the "ready"
    // check too; returning null then runs the destructor, which ends the process.
    if (!target->process_.waitForStarted(10000) ||
        !target->readLine(std::chrono::seconds(15)).startsWith(QLatin1String("ready"))) {
        return nullptr;
    }
    return target;
}

std::unique_ptr<TextTargetProcess> TextTargetProcess::startGtkEntry(const QString& text)
{
    std::unique_ptr<TextTargetProcess> target(new TextTargetProcess);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GTK_MODULES"), QStringLiteral("gail:atk-bridge"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("0"));
    target->process_.setProcessEnvironment(environment);
    target->process_.setProgram(QStringLiteral("zenity"));
    target->process_.setArguments(
        {QStringLiteral("--entry"), QStringLiteral("--title=Rezuror GTK target"),
         QStringLiteral("--text=Type here"), QStringLiteral("--entry-text=") + text});
    target->process_.start();
    // Only the process start is awaited here, as zenity prints no ready line; its window may
    // appear later.
    if (!target->process_.waitForStarted(10000)) {
        return nullptr;
    }
    return target;
}

TextTargetProcess::~TextTargetProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(process_.processId()), SIGCONT); // a test may have stopped it
        process_.closeWriteChannel();
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

QString TextTargetProcess::readLine(std::chrono::milliseconds timeout)
{
    // The events of this process keep being handled while it waits: when it owns the
    // clipboard and has just pasted into the target, the target asks this process for the
    // clipboard's text before it reads the next command, and a wait that handled nothing
    // would leave both processes waiting on each other until the target's paste gave up.
    QDeadlineTimer deadline(timeout);
    while (!process_.canReadLine()) {
        if (deadline.hasExpired()) {
            return {};
        }
        // The wait is cut into slices of 1 to 20 ms so that events get their turn: 15000 ms left
        // waits 20, 5 left waits 5. The lower bound matters because 0 would not wait at all.
        if (!process_.waitForReadyRead(
                static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, 20)))) {
            // A target that has exited may still have left a whole line in the buffer, so both
            // conditions are needed before giving up.
            if (process_.state() != QProcess::Running && !process_.canReadLine()) {
                return {};
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    return QString::fromUtf8(process_.readLine()).trimmed();
}

QString TextTargetProcess::command(const QString& line)
{
    process_.write(line.toUtf8() + '\n');
    process_.waitForBytesWritten(5000);
    return readLine(std::chrono::seconds(10));
}

QString TextTargetProcess::value(const QString& field)
{
    const QString answer = command(QStringLiteral("get ") + field);
    const QStringList words = answer.split(QLatin1Char(' '));
    // An empty field answers "value line " and trimming leaves two words, so two are enough and
    // words.value(2) yields an empty string.
    if (words.size() < 2 || words.first() != QLatin1String("value")) {
        return QStringLiteral("<no answer: %1>").arg(answer);
    }
    return QString::fromUtf8(QByteArray::fromPercentEncoding(words.value(2).toLatin1()));
}

QString TextTargetProcess::confirmedGtkText(std::chrono::milliseconds timeout)
{
    if (!process_.waitForFinished(static_cast<int>(timeout.count()))) {
        return QStringLiteral("<zenity did not finish>");
    }
    return QString::fromUtf8(process_.readAllStandardOutput()).trimmed();
}

} // namespace rezuror::test
