#include "support/TemporaryHome.h"
#include "ui/URLSchemeDesktopEntry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include <sys/stat.h>

namespace rezuror {
namespace {

TEST(URLSchemeDesktopEntryTest, RegistersTheSchemeHandlerInTheApplicationsFolder)
{
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    const QString applications = QDir(home.dataHome()).filePath(QStringLiteral("applications"));
    const auto path = installURLSchemeDesktopEntry(applications, QStringLiteral("com.rezuror.app"),
                                                   QStringLiteral("/opt/re zu$ror/bin/rezuror"));
    ASSERT_TRUE(path.has_value()) << path.error().toStdString();
    EXPECT_EQ(*path, QDir(applications).filePath(QStringLiteral("com.rezuror.app.desktop")));
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("MimeType=x-scheme-handler/rezuror;\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/re zu\\\\$ror/bin/rezuror\" %u\n")))
        << text.toStdString();
    // Installing again replaces the entry instead of failing. A plain path is written
    // unquoted, as the desktop's xdg-open can start it.
    EXPECT_TRUE(installURLSchemeDesktopEntry(applications, QStringLiteral("com.rezuror.app"),
                                             QStringLiteral("/usr/bin/rezuror-1.0_dev+x"))
                    .has_value());
    QFile again(*path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(again.readAll().contains("Exec=/usr/bin/rezuror-1.0_dev+x %u\n"));
}

// Each start installs the entry: one that already reads the same is not written again (a
// write replaces the file, which then is another one on the disk).
TEST(URLSchemeDesktopEntryTest, AnEntryThatAlreadyReadsTheSameIsNotWrittenAgain)
{
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    const QString applications = QDir(home.dataHome()).filePath(QStringLiteral("applications"));
    const QString executable = QStringLiteral("/usr/bin/rezuror");
    const auto path =
        installURLSchemeDesktopEntry(applications, QStringLiteral("com.rezuror.app"), executable);
    ASSERT_TRUE(path.has_value()) << path.error().toStdString();
    const auto fileIdentity = [&] {
        struct stat status {};
        EXPECT_EQ(::stat(QFile::encodeName(*path).constData(), &status), 0);
        return status.st_ino;
    };
    const auto first = fileIdentity();
    const auto again =
        installURLSchemeDesktopEntry(applications, QStringLiteral("com.rezuror.app"), executable);
    ASSERT_TRUE(again.has_value()) << again.error().toStdString();
    EXPECT_EQ(*again, *path);
    EXPECT_EQ(fileIdentity(), first) << "the unchanged entry was written again";

    // A program that moved gets its entry rewritten.
    ASSERT_TRUE(installURLSchemeDesktopEntry(applications, QStringLiteral("com.rezuror.app"),
                                             QStringLiteral("/opt/rezuror/bin/rezuror"))
                    .has_value());
    EXPECT_NE(fileIdentity(), first);
    QFile moved(*path);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(moved.readAll().contains("Exec=/opt/rezuror/bin/rezuror %u\n"));
}

TEST(URLSchemeDesktopEntryTest, RefusesNamesAndPathsThatCouldEscape)
{
    test::TemporaryHome home;
    const QString applications = QDir(home.dataHome()).filePath(QStringLiteral("applications"));
    EXPECT_FALSE(installURLSchemeDesktopEntry(applications, QStringLiteral("../evil"),
                                              QStringLiteral("/usr/bin/rezuror"))
                     .has_value());
    EXPECT_FALSE(installURLSchemeDesktopEntry(applications, QStringLiteral("com.rezuror.app"),
                                              QStringLiteral("/usr/bin/rezuror\nExec=evil"))
                     .has_value());
    EXPECT_TRUE(QDir(applications).entryList(QDir::Files).isEmpty());
}

// An installed program's entry is found in the system's folders only when it hands rezuror://
// addresses on; the entry the program wrote into the user's folder on an earlier start goes
// when one is installed, but an entry the user wrote or changed stays.
TEST(URLSchemeDesktopEntryTest, AnInstalledEntryReplacesOnlyTheOneTheProgramWrote)
{
    test::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    const QString system = QDir(home.path()).filePath(QStringLiteral("usr/share/applications"));
    const QString other =
        QDir(home.path()).filePath(QStringLiteral("usr/local/share/applications"));
    ASSERT_TRUE(QDir().mkpath(system));
    ASSERT_TRUE(QDir().mkpath(other));
    const auto writeEntry = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(text) == text.size();
    };
    const QString id = QStringLiteral("com.rezuror.app");
    EXPECT_EQ(installedURLSchemeDesktopEntry({other, system}, id), std::nullopt);
    ASSERT_TRUE(writeEntry(QDir(system).filePath(id + QStringLiteral(".desktop")),
                           "[Desktop Entry]\nType=Application\nName=rezuror\nExec=rezuror %u\n"
                           "MimeType=text/plain;x-scheme-handler/rezuror;\n"));
    EXPECT_EQ(installedURLSchemeDesktopEntry({other, system}, id),
              std::optional<QString>(QDir(system).filePath(id + QStringLiteral(".desktop"))));
    // The first folder that has the entry is the one the desktop reads: there it does not
    // hand the addresses on.
    ASSERT_TRUE(writeEntry(QDir(other).filePath(id + QStringLiteral(".desktop")),
                           "[Desktop Entry]\nType=Application\nName=rezuror\nExec=rezuror\n"
                           "[Desktop Action x]\nMimeType=x-scheme-handler/rezuror;\n"));
    EXPECT_EQ(installedURLSchemeDesktopEntry({other, system}, id), std::nullopt);
    EXPECT_EQ(
        installedURLSchemeDesktopEntry({system}, QStringLiteral("../applications/com.rezuror.app")),
        std::nullopt);

    const QString user = QDir(home.dataHome()).filePath(QStringLiteral("applications"));
    ASSERT_TRUE(installURLSchemeDesktopEntry(user, id, QStringLiteral("/srv/my build/rezuror"))
                    .has_value());
    EXPECT_TRUE(removeWrittenURLSchemeDesktopEntry(user, id));
    EXPECT_FALSE(QFile::exists(QDir(user).filePath(id + QStringLiteral(".desktop"))));
    EXPECT_FALSE(removeWrittenURLSchemeDesktopEntry(user, id)) << "there is none left";

    ASSERT_TRUE(
        installURLSchemeDesktopEntry(user, id, QStringLiteral("/usr/bin/rezuror")).has_value());
    const QString changed = QDir(user).filePath(id + QStringLiteral(".desktop"));
    QFile entry(changed);
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("X-Mine=yes\n");
    entry.close();
    EXPECT_FALSE(removeWrittenURLSchemeDesktopEntry(user, id));
    EXPECT_TRUE(QFile::exists(changed));
}

} // namespace
} // namespace rezuror
