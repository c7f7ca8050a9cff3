/*
 * Checks how the application in front is read from an X11 display and how a window class is turned
 * into a desktop file id. The fixture shows a real window and waits until the window manager names
 * it active; its tests then point the XDG data folders at a temporary home and compare what the
 * workspace reports with this very process. The index is also tested on its own with plain
 * folders, which needs no display. Environment changes are process-wide, so they are undone before
 * the first assertion that could leave the test.
 */
#include "platform/workspace/X11Workspace.h"
#include "platform/workspace/DesktopEntryIndex.h"

#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

using rezuror::platform::DesktopEntryIndex;
using rezuror::platform::X11Workspace;
using rezuror::test::waitUntil;

namespace {

// Writes the header lines that the entries share and then the body, so a test spells out just the
// key it cares about. A failed ASSERT leaves this helper but not the test that called it.
void writeDesktopEntry(const QString& directory, const QString& fileName, const QByteArray& body)
{
    QDir().mkpath(directory);
    QFile file(directory + QLatin1Char('/') + fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\nName=Test\n" + body);
}

// Gives each test its own visible window that is already the active one when the test body starts.
class ActiveWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        window_.resize(200, 100);
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window_.isActiveWindow(); }));
        // The toolkit hears of the focus before the window manager names the window active on
        // the root window, and until then the desktop still names the window that had the focus
        // before (often one of an earlier test, already gone).
        ASSERT_TRUE(waitUntil([&] {
            // Compares window ids, because the process id could not tell this window from one that
            // an earlier test opened in the same process. Before any window is active the result
            // may be empty, hence the check in front.
            const auto frontmost = X11Workspace().frontmostApplication();
            return frontmost && frontmost->windowId == window_.winId();
        })) << "the window manager never named the test's window active";
    }
    QWidget window_;
};

} // namespace

TEST_F(ActiveWindow, FrontmostApplicationIsTheProcessOwningTheActiveWindow)
{
    rezuror::test::TemporaryHome home; // no desktop entries: the WM_CLASS names the application
    // Set before the workspace is created and cleared right after the reading, so that desktop
    // entries installed on the machine cannot name the window.
    qputenv("XDG_DATA_DIRS", home.path().toUtf8());
    X11Workspace workspace;
    const auto frontmost = workspace.frontmostApplication();
    qunsetenv("XDG_DATA_DIRS");
    ASSERT_TRUE(frontmost.has_value());
    EXPECT_EQ(frontmost->processIdentifier, QCoreApplication::applicationPid());
    EXPECT_EQ(frontmost->windowId, window_.winId());
    // Qt builds the window class from the application name, so with no entry to match, that name
    // comes back unchanged.
    EXPECT_EQ(frontmost->applicationId, QCoreApplication::applicationName());
    EXPECT_EQ(frontmost->applicationIdentifier(), QCoreApplication::applicationName());
}

TEST_F(ActiveWindow, DesktopEntryWithTheWindowClassGivesTheDesktopFileId)
{
    rezuror::test::TemporaryHome home;
    qputenv("XDG_DATA_DIRS", home.path().toUtf8());
    // The class in the entry equals the window's own, so the id becomes the file name without its
    // .desktop ending.
    writeDesktopEntry(home.dataHome() + QStringLiteral("/applications"),
                      QStringLiteral("org.example.DictationTarget.desktop"),
                      "StartupWMClass=" + QCoreApplication::applicationName().toUtf8() + "\n");
    X11Workspace workspace;
    const auto frontmost = workspace.frontmostApplication();
    qunsetenv("XDG_DATA_DIRS");
    ASSERT_TRUE(frontmost.has_value());
    EXPECT_EQ(frontmost->applicationId, QStringLiteral("org.example.DictationTarget"));
}

TEST(DesktopEntryIndex, EntriesAreFoundByNameThenByStartupClassAndEarlierFoldersWin)
{
    rezuror::test::TemporaryHome home;
    const QString first = home.path() + QStringLiteral("/first");
    const QString second = home.path() + QStringLiteral("/second");
    writeDesktopEntry(first, QStringLiteral("org.gnome.Terminal.desktop"), "");
    writeDesktopEntry(second + QStringLiteral("/kde"), QStringLiteral("konsole.desktop"), "");
    writeDesktopEntry(second, QStringLiteral("code.desktop"), "StartupWMClass=Code\n");
    writeDesktopEntry(second, QStringLiteral("org.gnome.Terminal.desktop"),
                      "StartupWMClass=Other\n");

    // The order matters: both folders hold org.gnome.Terminal.desktop, and the one in first wins.
    const DesktopEntryIndex index({first, second});
    // The first name matches no file. The second matches apart from its capital T, and the answer
    // has the spelling of the file.
    EXPECT_EQ(index.desktopFileId(QStringLiteral("gnome-terminal-server"),
                                  QStringLiteral("org.gnome.terminal")),
              QStringLiteral("org.gnome.Terminal"));
    // An entry in a subfolder has the folder in its id, joined by a dash: kde/konsole.desktop
    // becomes kde-konsole.
    EXPECT_EQ(index.desktopFileId(QStringLiteral("kde-konsole"), QStringLiteral("Kde-konsole")),
              QStringLiteral("kde-konsole"));
    EXPECT_EQ(index.desktopFileId(QStringLiteral("code"), QStringLiteral("Code")),
              QStringLiteral("code"));
    EXPECT_EQ(index.desktopFileId(QStringLiteral("electron"), QStringLiteral("Code")),
              QStringLiteral("code"));
    // The hidden second terminal entry does not claim its class.
    EXPECT_FALSE(index.desktopFileId(QStringLiteral("x"), QStringLiteral("Other")).has_value());
    EXPECT_FALSE(
        index.desktopFileId(QStringLiteral("unknown"), QStringLiteral("Unknown")).has_value());
}

TEST(X11Workspace, WithoutADisplayThereIsNoFrontmostApplication)
{
    // Expects no X server at this display number. A failed connection has to end in an empty
    // result.
    X11Workspace workspace(QByteArrayLiteral(":4095"));
    EXPECT_FALSE(workspace.frontmostApplication().has_value());
}
