#include "../app/FakeStatusNotifierWatcher.h"
#include "e2e/ClientWindows.h"
#include "install/InstallTree.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"
#include "ui/URLSchemeDesktopEntry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace rezuror {
namespace {

using test::contentOf;
using test::desktopEntryValue;
using test::filesUnder;
using test::installBuildTree;
using test::runTool;
using test::ToolRun;
const QString& applicationId = test::installedApplicationId;

// A picture no copy of the program has: one colour over the whole square.
QImage markerPicture(int size)
{
    QImage picture(size, size, QImage::Format_ARGB32);
    picture.fill(QColor(0x12, 0xa4, 0x5b));
    return picture;
}

bool isMarker(const QImage& picture)
{
    if (picture.isNull())
        return false;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != qRgb(0x12, 0xa4, 0x5b))
                return false;
    return true;
}

bool isOpaqueEverywhere(const QImage& picture)
{
    if (picture.isNull())
        return false;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) != 255)
                return false;
    return true;
}

bool replaceFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return QFile::exists(path) && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// The installed program started as the desktop starts it: from the installed prefix (on PATH
// and in XDG_DATA_DIRS), in a fresh home. The installed icon and resources are swapped for
// pictures no copy of the program has, so what the program shows can only come from them.
class InstalledProgramOnTheDesktopTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_SESSION_BUS();
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(destination.isValid());
        const ToolRun installed = installBuildTree(QStringLiteral("/usr"), destination.path());
        ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
        prefix = destination.filePath(QStringLiteral("usr"));

        const QString icons = QDir(prefix).filePath(QStringLiteral("share/icons/hicolor"));
        for (const int size : test::installedIconSizes()) {
            const QString file = QDir(icons).filePath(
                QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(applicationId));
            ASSERT_TRUE(QFile::remove(file)) << file.toStdString();
            ASSERT_TRUE(markerPicture(size).save(file, "PNG"));
        }
        ASSERT_TRUE(replaceFile(
            QDir(icons).filePath(QStringLiteral("scalable/apps/%1.svg").arg(applicationId)),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\">"
            "<rect width=\"24\" height=\"24\" fill=\"#12a45b\"/></svg>"));
        ASSERT_TRUE(
            replaceFile(QDir(prefix).filePath(
                            QStringLiteral("share/rezuror/rezuror_rezuror.bundle/MenuBarIcon.svg")),
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\">"
                        "<rect width=\"24\" height=\"24\" fill=\"#000\"/></svg>"));
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(10000)) {
                program.kill();
                program.waitForFinished(5000);
            }
        }
    }

    // The session as the desktop gives it to what it starts, with the installed prefix added.
    QProcessEnvironment desktopEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), QDir(prefix).filePath(QStringLiteral("bin")) +
                                                       QLatin1Char(':') +
                                                       environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                           QDir(prefix).filePath(QStringLiteral("share")) +
                               QStringLiteral(":/usr/local/share:/usr/share"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("REZUROR_KEYCHAIN_CHANNEL"));
        environment.remove(QStringLiteral("OMP_WAIT_POLICY"));
        // xdg-open then asks the desktop's generic tools, as on a desktop it does not know.
        for (const char* variable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                     "GNOME_DESKTOP_SESSION_ID", "BROWSER"})
            environment.remove(QString::fromLatin1(variable));
        return environment;
    }

    bool waitForOutput(const QByteArray& text, int milliseconds = 60000)
    {
        return test::waitUntil(
                   [&] {
                       output += program.readAllStandardError();
                       return output.contains(text) || program.state() == QProcess::NotRunning;
                   },
                   std::chrono::milliseconds(milliseconds)) &&
               output.contains(text);
    }

    test::TemporaryHome home;
    QTemporaryDir destination;
    QString prefix;
    QProcess program;
    QByteArray output;
};

TEST_F(InstalledProgramOnTheDesktopTest, FindsItsResourcesShowsItsIconByNameAndAnswersItsAddresses)
{
    test::FakeStatusNotifierWatcher tray;
    ASSERT_TRUE(tray.publish()) << "another tray holds the watcher's name on this bus";
    // An earlier start from a build folder left its own entry in the user's folder; it would
    // hide the installed one.
    const QString userApplications = QDir(home.dataHome()).filePath(QStringLiteral("applications"));
    ASSERT_TRUE(
        installURLSchemeDesktopEntry(userApplications, applicationId,
                                     QStringLiteral("/home/someone/rezuror/build/src/app/rezuror"))
            .has_value());

    // The entry's "New dictation" action, run as the launcher runs it: it hands the toggle to
    // the running program, and says so when none runs.
    const QString entry =
        QDir(prefix).filePath(QStringLiteral("share/applications/%1.desktop").arg(applicationId));
    const QStringList action = desktopEntryValue(entry, QStringLiteral("Exec"),
                                                 QStringLiteral("Desktop Action new-dictation"))
                                   .split(QLatin1Char(' '));
    ASSERT_EQ(action.size(), 2) << action.join(QLatin1Char(' ')).toStdString();
    // Found on the PATH the desktop gives, as the launcher finds it.
    const QString command = QStandardPaths::findExecutable(
        action[0], desktopEnvironment().value(QStringLiteral("PATH")).split(QLatin1Char(':')));
    EXPECT_EQ(command, QDir(prefix).filePath(QStringLiteral("bin/rezuror")));
    const ToolRun alone = runTool(command, {action[1]}, desktopEnvironment(), 60000);
    EXPECT_NE(alone.exitCode, 0);
    EXPECT_TRUE(alone.output.contains(QStringLiteral("Rezuror is not running")))
        << alone.output.toStdString();

    program.setProcessEnvironment(desktopEnvironment());
    program.start(QDir(prefix).filePath(QStringLiteral("bin/rezuror")), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
    ASSERT_TRUE(waitForOutput("[rezuror] ready:")) << output.toStdString();

    // Its window: the class the installed entry names, and the icon the theme has by the
    // entry's icon name.
    test::ClientWindows windows;
    ASSERT_TRUE(test::waitUntil([&] { return windows.hasViewableWindowOf(program.processId()); },
                                std::chrono::seconds(60)))
        << "the main window did not show";
    xcb_window_t mainWindow = 0;
    for (const xcb_window_t window : windows.of(program.processId()))
        if (windows.isViewable(window))
            mainWindow = window;
    EXPECT_EQ(windows.windowClass(mainWindow),
              desktopEntryValue(entry, QStringLiteral("StartupWMClass")));
    EXPECT_EQ(desktopEntryValue(entry, QStringLiteral("Icon")), applicationId);
    std::vector<QImage> icons;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            icons = windows.icons(mainWindow);
            return !icons.empty();
        },
        std::chrono::seconds(30)))
        << "the window has no icon";
    for (const QImage& icon : icons)
        EXPECT_TRUE(isMarker(icon))
            << "the " << icon.width() << "x" << icon.height() << " icon is not the theme's picture";

    // Its tray icon: drawn from the installed resources.
    EXPECT_TRUE(
        test::waitUntil([&] { return isOpaqueEverywhere(tray.iconOf(program.processId())); },
                        std::chrono::seconds(30)))
        << "the tray icon is not the installed MenuBarIcon.svg";

    // The earlier start's entry is gone and none was written: the installed entry answers the
    // address, through the desktop's own xdg-open.
    ASSERT_TRUE(waitForOutput("[rezuror] registered as the rezuror:// handler"))
        << output.toStdString();
    EXPECT_TRUE(QDir(userApplications).entryList(QDir::Files).isEmpty())
        << QDir(userApplications).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    const ToolRun opened = runTool(QStringLiteral("xdg-open"),
                                   {QStringLiteral("rezuror://auth/callback?code=installed")},
                                   desktopEnvironment(), 60000);
    EXPECT_EQ(opened.exitCode, 0) << opened.output.toStdString();
    EXPECT_TRUE(waitForOutput("[rezuror] ignored an unexpected address")) << output.toStdString();
    const ToolRun toggled = runTool(command, {action[1]}, desktopEnvironment(), 60000);
    EXPECT_EQ(toggled.exitCode, 0) << toggled.output.toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
}

} // namespace
} // namespace rezuror
