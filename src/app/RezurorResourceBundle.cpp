/*
 * Finds one resource path by probing the disk around the program's folder; bundle() keeps its
 * first result, while resolveBundle() probes again on each call.
 */
#include "app/RezurorResourceBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// The resources live in a static library, so they are registered by hand (outside any
// namespace, as the resource compiler requires).
static void registerRezurorResources()
{
    Q_INIT_RESOURCE(rezuror);
}

namespace rezuror {

const QString RezurorResourceBundle::bundleName = QStringLiteral("rezuror_rezuror.bundle");
const QString RezurorResourceBundle::compiledInBundle = QStringLiteral(":/rezuror_rezuror.bundle");

QString RezurorResourceBundle::bundle()
{
    // Needs a QCoreApplication to exist on the first call: without one applicationDirPath() is
    // empty, the disk is skipped and the compiled-in path stays for the whole run.
    static const QString resolved = [] {
        registerRezurorResources();
        return resolveBundle(QCoreApplication::applicationDirPath());
    }();
    return resolved;
}

QString RezurorResourceBundle::resolveBundle(const QString& applicationDirectory)
{
    registerRezurorResources();
    if (!applicationDirectory.isEmpty()) {
        const QDir directory(applicationDirectory);
        const QString candidates[] = {
            directory.filePath(QStringLiteral("../share/rezuror/") + bundleName),
            directory.filePath(bundleName),
        };
        for (const QString& candidate : candidates) {
            if (QFileInfo(candidate).isDir()) {
                // For /opt/app/bin the first candidate contains "bin/../share"; cleaning gives
                // /opt/app/share/rezuror/rezuror_rezuror.bundle.
                return QDir::cleanPath(candidate);
            }
        }
    }
    return compiledInBundle;
}

} // namespace rezuror
