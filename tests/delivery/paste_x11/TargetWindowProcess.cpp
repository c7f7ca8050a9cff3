#include "TargetWindowProcess.h"

#include "platform/workspace/X11Workspace.h"

#include "support/EventLoopWait.h"

#include <QDeadlineTimer>
#include <QFile>

namespace rezuror::test {

namespace {

// The next line the window's process writes, without its newline; empty when none came within
// `timeout` or the process ended.
QString nextLine(QProcess& process, QByteArray& pending, std::chrono::milliseconds timeout)
{
    qsizetype end = -1;
    waitUntil(
        [&] {
            pending.append(process.readAllStandardOutput());
            end = pending.indexOf('\n');
            return end >= 0 || process.state() == QProcess::NotRunning;
        },
        timeout);
    if (end < 0) {
        return {};
    }
    const QString line = QString::fromUtf8(pending.left(end));
    pending.remove(0, end + 1);
    return line;
}

} // namespace

TargetWindowProcess::TargetWindowProcess(const QString& executableName)
{
    QString program = QStringLiteral(REZUROR_TEXT_TARGET_PATH);
    if (!executableName.isEmpty()) {
        copyDirectory_ = std::make_unique<QTemporaryDir>();
        const QString copy = copyDirectory_->filePath(executableName);
        if (!QFile::copy(program, copy)) {
            return;
        }
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        program = copy;
    }
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, {});
    // The greeting comes unasked once the window shows; a busy machine takes its time to start
    // a toolkit with its accessibility bridge, the more so on a Wayland desktop.
    const QString ready = nextLine(process_, pending_, std::chrono::seconds(60));
    if (ready.startsWith(QLatin1String("ready "))) {
        pid_ = ready.mid(6).toLongLong();
    }
}

TargetWindowProcess::~TargetWindowProcess()
{
    process_.kill();
    process_.waitForFinished(5000);
}

QString TargetWindowProcess::command(const QString& line)
{
    if (!line.isEmpty()) {
        process_.write(line.toUtf8() + '\n');
    }
    return nextLine(process_, pending_, std::chrono::seconds(10));
}

QString TargetWindowProcess::fieldText(const QString& field)
{
    const QString answer = command(QStringLiteral("get ") + field);
    const QString prefix = QStringLiteral("value %1 ").arg(field);
    if (!answer.startsWith(prefix)) {
        return answer == QStringLiteral("value %1").arg(field) ? QString()
                                                               : QStringLiteral("<%1>").arg(answer);
    }
    return QString::fromUtf8(QByteArray::fromPercentEncoding(answer.mid(prefix.size()).toUtf8()));
}

TargetWindowProcess::PasteTimes TargetWindowProcess::pasteTimes(const QString& field)
{
    const QStringList words = command(QStringLiteral("times ") + field).split(QLatin1Char(' '));
    PasteTimes times;
    if (words.size() != 4 || words.first() != QStringLiteral("times"))
        return times;
    const auto moment =
        [](const QString& word) -> std::optional<std::chrono::steady_clock::time_point> {
        bool ok = false;
        const qint64 milliseconds = word.toLongLong(&ok);
        if (!ok || milliseconds < 0)
            return std::nullopt;
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(milliseconds));
    };
    times.pasteKey = moment(words.at(2));
    times.changed = moment(words.at(3));
    return times;
}

bool TargetWindowProcess::activate()
{
    platform::X11Workspace workspace;
    // The window manager names the active window before the keyboard focus has reached it:
    // a key typed in between goes to the window that had it. So the window must say it
    // holds the focus too.
    const auto isActive = [&] {
        const auto frontmost = workspace.frontmostApplication();
        return frontmost && frontmost->processIdentifier == pid_ &&
               command(QStringLiteral("active")) == QLatin1String("active 1");
    };
    command(QStringLiteral("activate"));
    if (waitUntil(isActive, std::chrono::seconds(2))) {
        return true;
    }
    // Window managers may refuse a program's own activation request; ask as a pager would,
    // and ask again while a loaded window manager has not followed.
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    do {
        for (const QString& window : visibleWindows()) {
            QProcess xdotool;
            xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), window});
            waitUntil([&] { return xdotool.state() == QProcess::NotRunning; });
        }
        if (waitUntil(isActive, std::chrono::seconds(5))) {
            return true;
        }
    } while (!deadline.hasExpired());
    return false;
}

QStringList TargetWindowProcess::visibleWindows()
{
    // Only the ids: a command chained after `search` would be taken for its pattern.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--pid"), QString::number(pid_)});
    waitUntil([&] { return xdotool.state() == QProcess::NotRunning; });
    return QString::fromLatin1(xdotool.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::expected<void, QString> TargetWindowProcess::focusField(const QString& field)
{
    const QString answer = command(QStringLiteral("focus ") + field);
    if (answer != QLatin1String("ok")) {
        return std::unexpected(
            QStringLiteral("the text window answered \"%1\" to focusing its field").arg(answer));
    }
    if (activate()) {
        return {};
    }
    const auto frontmost = platform::X11Workspace().frontmostApplication();
    return std::unexpected(
        QStringLiteral("the text window (process %1) was not made active; the active window is %2")
            .arg(pid_)
            .arg(frontmost ? QStringLiteral("0x%1 of process %2 (%3)")
                                 .arg(frontmost->windowId, 0, 16)
                                 .arg(frontmost->processIdentifier)
                                 .arg(frontmost->applicationId)
                           : QStringLiteral("none")));
}

QString clipboardSeenByXclip()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

} // namespace rezuror::test
