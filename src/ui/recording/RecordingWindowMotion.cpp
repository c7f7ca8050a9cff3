#include "ui/recording/RecordingWindowMotion.h"

#include "platform/process/ChildProcessRunner.h"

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
        // The shared runner: the session's bus and display only, none of this program's
        // variables or descriptors, and its whole group ended past the time-out.
        platform::ChildProcessRequest request;
        request.executablePath = gsettings;
        request.arguments = {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                             QStringLiteral("enable-animations")};
        request.environment = platform::ChildProcessEnvironment::desktopSession();
        request.timeout = std::chrono::seconds(1);
        const auto outcome = platform::ChildProcessRunner::run(request);
        return outcome && outcome->succeeded() &&
               outcome->standardOutput.trimmed() == QByteArrayLiteral("false");
    }();
    return reduce;
}

} // namespace rezuror
