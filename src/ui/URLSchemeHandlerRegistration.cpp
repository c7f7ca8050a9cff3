#include "ui/URLSchemeHandlerRegistration.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

namespace rezuror {

URLSchemeHandlerRegistration::URLSchemeHandlerRegistration(QObject* parent) : QObject(parent) {}

QString URLSchemeHandlerRegistration::toolPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
}

bool URLSchemeHandlerRegistration::start(const QString& desktopFileName,
                                         std::chrono::milliseconds timeout)
{
    static const QRegularExpression plainName(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*\\.desktop$"));
    const QString tool = toolPath();
    if (tool.isEmpty() || !plainName.match(desktopFileName).hasMatch())
        return false;

    auto* process = new QProcess(this);
    process->setProgram(tool);
    process->setArguments({QStringLiteral("default"), desktopFileName, mimeType});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::MergedChannels);
    auto* deadline = new QTimer(process);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, process, [this, process] {
        process->kill();
        emit finished(false, QStringLiteral("xdg-mime did not finish in time."));
        process->deleteLater();
    });
    connect(process, &QProcess::finished, this,
            [this, process, deadline](int exitCode, QProcess::ExitStatus status) {
                if (!deadline->isActive())
                    return; // already reported as timed out
                deadline->stop();
                const bool ok = status == QProcess::NormalExit && exitCode == 0;
                emit finished(ok, ok ? QString()
                                     : QStringLiteral("xdg-mime could not register the handler: ") +
                                           QString::fromLocal8Bit(process->readAll()).trimmed());
                process->deleteLater();
            });
    connect(process, &QProcess::errorOccurred, this,
            [this, process, deadline](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart || !deadline->isActive())
                    return;
                deadline->stop();
                emit finished(false, QStringLiteral("xdg-mime could not be started."));
                process->deleteLater();
            });
    deadline->start(timeout);
    process->start();
    return true;
}

} // namespace rezuror
