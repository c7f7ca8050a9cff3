#include "ui/recording/RecordingWindowMotion.h"

#include <QProcess>
#include <QStandardPaths>

namespace rezuror {

bool RecordingWindowMotion::reduceMotion()
{
    static const bool reduce = [] {
        const QByteArray override = qgetenv("REZUROR_REDUCE_MOTION");
        if (override == "1")
            return true;
        if (override == "0")
            return false;
        const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        if (gsettings.isEmpty())
            return false;
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(gsettings,
                      {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                       QStringLiteral("enable-animations")});
        if (!process.waitForFinished(1000)) {
            process.kill();
            process.waitForFinished(500);
            return false;
        }
        return process.exitCode() == 0 &&
               process.readAllStandardOutput().trimmed() == QByteArrayLiteral("false");
    }();
    return reduce;
}

} // namespace rezuror
