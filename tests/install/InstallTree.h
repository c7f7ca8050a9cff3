#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

namespace rezuror::test {

// The application identifier the build installs under (its entry, icon and AppStream data).
extern const QString installedApplicationId;

// A tool run to its end: its exit code (-1 when it did not start or finish) and its output.
struct ToolRun {
    int exitCode = -1;
    QString output;
};

ToolRun runTool(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                int timeoutMilliseconds = 120000);

// `cmake --install` of this build tree with the prefix given, and DESTDIR when there is one.
ToolRun installBuildTree(const QString& prefix, const QString& destination = {});

// The build tree the tests install.
QString buildTree();

// Every file under `root`, as paths relative to it.
QSet<QString> filesUnder(const QString& root);

QByteArray contentOf(const QString& path);

// The value of a key in a group of a desktop entry (its main group unless named).
QString desktopEntryValue(const QString& path, const QString& key,
                          const QString& group = QStringLiteral("Desktop Entry"));

// What a prefix holds of ours, relative to it: the program, its desktop entry, the icon at
// every size of the theme, the AppStream data, and the resource bundle as the program has it
// compiled in (read from the program's own compiled-in copy).
QSet<QString> expectedInstalledFiles();

// The icon sizes of the theme the icon is installed at.
QList<int> installedIconSizes();

} // namespace rezuror::test
