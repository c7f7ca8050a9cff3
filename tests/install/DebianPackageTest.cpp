#include "install/InstallTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace rezuror {
namespace {

using test::runTool;
using test::ToolRun;

// dpkg run on a root of the test's own (`dpkg --root`), logging there too: nothing of the
// machine's own package database or log is touched. Without the superuser's rights the
// owners dpkg sets are pretended by fakeroot.
ToolRun dpkgInRoot(const QString& root, const QStringList& arguments)
{
    QStringList command{QStringLiteral("--root=") + root,
                        QStringLiteral("--log=") + QDir(root).filePath(QStringLiteral("dpkg.log"))};
    command << arguments;
    if (::geteuid() == 0)
        return runTool(QStringLiteral("dpkg"), command);
    return runTool(QStringLiteral("fakeroot"),
                   QStringList{QStringLiteral("dpkg"), QStringLiteral("--force-not-root")} +
                       command);
}

// The files (not folders) a package holds, as paths from its root ("usr/bin/rezuror").
QSet<QString> packagedFiles(const QString& package)
{
    QSet<QString> files;
    const ToolRun listing =
        runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), package});
    for (const QString& line : listing.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1Char('-')))
            continue; // folders and links
        QString path = line.section(QLatin1Char(' '), -1);
        if (path.startsWith(QLatin1String("./")))
            path = path.mid(2);
        files.insert(path);
    }
    return files;
}

QString controlField(const QString& package, const QString& field)
{
    return runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), package, field})
        .output.trimmed();
}

bool writeFile(const QString& path, const QByteArray& content)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The package made of this build tree (as scripts/package makes it from a fresh one): what it
// holds, what it asks for, and that it installs into a root and goes again without a trace,
// leaving the user's data.
TEST(DebianPackageTest, HoldsTheInstalledProgramAndInstallsAndGoesWithoutATrace)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("REZUROR_PACKAGE_OUTPUT"),
                       work.filePath(QStringLiteral("dist")));
    const ToolRun packaged =
        runTool(QStringLiteral(REZUROR_SOURCE_TREE "/scripts/package"),
                {QStringLiteral("--from-build"), test::buildTree()}, environment, 300000);
    // The script fails when lintian reports an error.
    ASSERT_EQ(packaged.exitCode, 0) << packaged.output.toStdString();
    const QString package = packaged.output.trimmed().section(QLatin1Char('\n'), -1);
    const QString version = controlField(package, QStringLiteral("Version"));
    const QString architecture = controlField(package, QStringLiteral("Architecture"));
    EXPECT_EQ(QFileInfo(package).fileName(),
              QStringLiteral("rezuror_%1_%2.deb").arg(version, architecture));
    EXPECT_EQ(version.toStdString(), REZUROR_PROJECT_VERSION);
    EXPECT_EQ(controlField(package, QStringLiteral("Package")).toStdString(), "rezuror");

    // What `cmake --install` puts under /usr, and the documentation Debian asks for.
    QSet<QString> expected;
    for (const QString& file : test::expectedInstalledFiles())
        expected.insert(QStringLiteral("usr/") + file);
    expected << QStringLiteral("usr/share/doc/rezuror/copyright")
             << QStringLiteral("usr/share/doc/rezuror/changelog.gz");
    const QSet<QString> held = packagedFiles(package);
    EXPECT_EQ(QStringList((held - expected).values()).join(QLatin1Char(' ')).toStdString(), "")
        << "packaged but not expected";
    EXPECT_EQ(QStringList((expected - held).values()).join(QLatin1Char(' ')).toStdString(), "")
        << "expected but not packaged";

    // The libraries the binary links, and the services it calls at run time.
    const QStringList depends =
        controlField(package, QStringLiteral("Depends")).split(QStringLiteral(", "));
    for (const char* wanted : {"pulseaudio | pipewire-pulse", "gnome-keyring | libkf5wallet-bin",
                               "at-spi2-core", "xdg-utils", "xdg-desktop-portal"})
        EXPECT_TRUE(depends.contains(QLatin1String(wanted))) << wanted;
    EXPECT_TRUE(depends.filter(QStringLiteral("libqt6widgets6")).size() == 1)
        << "no library dependencies were worked out";

    const QString root = work.filePath(QStringLiteral("root"));
    for (const char* folder :
         {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"})
        ASSERT_TRUE(QDir(root).mkpath(QString::fromLatin1(folder)));
    ASSERT_TRUE(writeFile(QDir(root).filePath(QStringLiteral("var/lib/dpkg/status")), {}));
    ASSERT_TRUE(writeFile(QDir(root).filePath(QStringLiteral("var/lib/dpkg/available")), {}));
    const QString settings =
        QDir(root).filePath(QStringLiteral("home/someone/.config/rezuror/settings.json"));
    const QString data =
        QDir(root).filePath(QStringLiteral("home/someone/.local/share/rezuror/history.sqlite"));
    ASSERT_TRUE(writeFile(settings, "{}"));
    ASSERT_TRUE(writeFile(data, "data"));

    // The root has none of the packages it depends on.
    const ToolRun installed =
        dpkgInRoot(root, {QStringLiteral("--force-depends"), QStringLiteral("--install"), package});
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    EXPECT_TRUE(dpkgInRoot(root, {QStringLiteral("--status"), QStringLiteral("rezuror")})
                    .output.contains(QStringLiteral("Status: install ok installed")));
    // The copyright file names whisper.cpp's licence and says that the program declares none.
    const QString copyright = QString::fromUtf8(
        test::contentOf(QDir(root).filePath(QStringLiteral("usr/share/doc/rezuror/copyright"))));
    EXPECT_TRUE(copyright.contains(QStringLiteral("whisper.cpp"))) << copyright.toStdString();
    EXPECT_TRUE(copyright.contains(QStringLiteral("MIT License")));
    EXPECT_TRUE(
        copyright.contains(QStringLiteral("No licence has been declared for rezuror itself")));
    for (const QString& file : held)
        EXPECT_TRUE(QFileInfo::exists(QDir(root).filePath(file))) << file.toStdString();
    EXPECT_TRUE(QFileInfo(QDir(root).filePath(QStringLiteral("usr/bin/rezuror"))).isExecutable());

    const ToolRun removed =
        dpkgInRoot(root, {QStringLiteral("--purge"), QStringLiteral("rezuror")});
    ASSERT_EQ(removed.exitCode, 0) << removed.output.toStdString();
    for (const QString& file : held)
        EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(file))) << file.toStdString();
    for (const char* folder : {"usr/share/rezuror", "usr/share/doc/rezuror"})
        EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(QString::fromLatin1(folder)))) << folder;
    EXPECT_EQ(test::contentOf(settings), QByteArray("{}"));
    EXPECT_EQ(test::contentOf(data), QByteArray("data"));
}

} // namespace
} // namespace rezuror
