#include "ui/URLSchemeHandlerRegistration.h"

#include "platform/process/ChildProcessRunner.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace rezuror {

URLSchemeHandlerRegistration::URLSchemeHandlerRegistration(QObject* parent) : QObject(parent)
{
}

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

    // The shared runner gives the tool only the minimal environment (none of this program's
    // keys or addresses), no descriptor but 0-2, and ends its whole process group past the
    // time-out. It blocks, so it runs on a worker; the outcome comes back to this thread.
    platform::ChildProcessRequest request;
    request.executablePath = tool;
    request.arguments = {QStringLiteral("default"), desktopFileName, mimeType};
    request.timeout = timeout;
    QPointer<URLSchemeHandlerRegistration> self(this);
    (void)QtConcurrent::run([self, request] {
        const auto outcome = platform::ChildProcessRunner::run(request);
        bool registered = false;
        QString message;
        if (!outcome) {
            message = outcome.error().kind == platform::ChildProcessError::Kind::timedOut
                          ? QStringLiteral("xdg-mime did not finish in time.")
                          : QStringLiteral("xdg-mime could not be started.");
        } else if (outcome->succeeded()) {
            registered = true;
        } else {
            message =
                QStringLiteral("xdg-mime could not register the handler: ") +
                QString::fromLocal8Bit(outcome->standardError + outcome->standardOutput).trimmed();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, registered, message] {
                if (self)
                    emit self->finished(registered, message);
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace rezuror
