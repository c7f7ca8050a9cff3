/*
 * Runs external tools and inspects what an install leaves on disk, for the install tests. Every
 * command goes through one runner that folds failures to start, finish or exit normally into exit
 * code -1, so callers need to check a single number. The expected file list is put together from
 * fixed names, icon sizes and the resources compiled into the program, so a new resource is
 * expected without an edit here.
 */
#include "install/InstallTree.h"

#include "app/RezurorResourceBundle.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

namespace rezuror::test {

const QString installedApplicationId = QStringLiteral(REZUROR_INSTALLED_APPLICATION_ID);

ToolRun runTool(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment, int timeoutMilliseconds)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Error output is merged into standard output, so the single `output` string also carries a
    // tool's complaints for test messages.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {-1, program + QStringLiteral(" did not start: ") + process.errorString()};
    if (!process.waitForFinished(timeoutMilliseconds)) {
        process.kill();
        // Waits again after the kill so the process can end before the `QProcess` is destroyed.
        process.waitForFinished(5000);
        return {-1, program + QStringLiteral(" did not finish")};
    }
    // A crashed process has no meaningful exit code, so it is reported as -1 too.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

QString buildTree()
{
    return QStringLiteral(REZUROR_BUILD_TREE);
}

ToolRun installBuildTree(const QString& prefix, const QString& destination)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A DESTDIR inherited from the caller's environment would otherwise redirect an install meant
    // to go straight to the prefix.
    if (destination.isEmpty())
        environment.remove(QStringLiteral("DESTDIR"));
    else
        environment.insert(QStringLiteral("DESTDIR"), destination);
    return runTool(QStringLiteral(REZUROR_CMAKE_COMMAND),
                   {QStringLiteral("--install"), buildTree(), QStringLiteral("--prefix"), prefix},
                   environment);
}

QSet<QString> filesUnder(const QString& root)
{
    QSet<QString> files;
    // Without `QDir::Hidden`, dot files would be left out of the result.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(root).relativeFilePath(it.next()));
    return files;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // A file that can't be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString desktopEntryValue(const QString& path, const QString& key, const QString& group)
{
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(contentOf(path)).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
        else if (inGroup && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

QList<int> installedIconSizes()
{
    return {16, 22, 24, 32, 48, 64, 128, 256, 512};
}

QSet<QString> expectedInstalledFiles()
{
    QSet<QString> files{
        QStringLiteral("bin/rezuror"),
        QStringLiteral("share/applications/%1.desktop").arg(installedApplicationId),
        QStringLiteral("share/metainfo/%1.metainfo.xml").arg(installedApplicationId),
        QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(installedApplicationId),
    };
    // The first `arg` fills both `%1` places, giving `hicolor/16x16/apps/` for size 16.
    for (const int size : installedIconSizes())
        files.insert(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png")
                         .arg(size)
                         .arg(installedApplicationId));
    RezurorResourceBundle::resolveBundle(QString()); // registers the compiled-in copy
    QDirIterator bundled(RezurorResourceBundle::compiledInBundle, QDir::Files,
                         QDirIterator::Subdirectories);
    while (bundled.hasNext()) {
        // Swaps the compiled-in root for the installed bundle folder, keeping the subfolders below
        // it.
        files.insert(
            QStringLiteral("share/rezuror/rezuror_rezuror.bundle/") +
            QDir(RezurorResourceBundle::compiledInBundle).relativeFilePath(bundled.next()));
    }
    return files;
}

} // namespace rezuror::test
