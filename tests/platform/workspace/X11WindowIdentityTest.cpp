// Which application a window on the test display belongs to, from the properties the window
// carries and the desktop entries installed in a temporary XDG data directory.
#include "platform/workspace/X11Workspace.h"

#include "support/TemporaryHome.h"
#include "support/TestServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace rezuror {
namespace {

using platform::X11Workspace;

struct DesktopFile {
    const char* fileName;
    // May hold several lines separated by "\n" but needs no final one, as the test adds it before
    // the next group.
    const char* keys; // lines of the main group after Type and Name
};

// One row of the table: the properties put on the window, the desktop entries installed, then the
// expected answer. A null property is never set on the window, which differs from setting it to an
// empty text.
struct IdentityCase {
    const char* name;
    const char* wmInstance; // nullptr: the window has no WM_CLASS
    const char* wmClass;
    const char* gtkApplicationId; // nullptr: not set
    const char* kdeDesktopFile;   // nullptr: not set
    bool ownPid;                  // _NET_WM_PID names this test's process
    std::vector<DesktopFile> installed;
    const char* applicationId; // ownProcessName: the name of this test's process
    // Can differ from applicationId: the window of "firefox-esr" keeps that id but is keyed by
    // "firefox".
    const char* desktopId;     // what the per-application tables key it by; nullptr: nothing
    // Reflects the Categories of the matched entry, not the table of known terminals. The
    // "konsole" row has no entry and therefore expects false.
    bool terminalByEntry;
};

// A bare top-level window of a second client with the properties a toolkit would set.
class PropertyWindow {
public:
    // Opens a connection of its own, so the workspace under test sees the window as another
    // client's. The window is never mapped: it does not appear or take the focus and is reached
    // only by its id.
    PropertyWindow()
    {
        int screenNumber = 0;
        connection_ = xcb_connect(nullptr, &screenNumber);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        // Steps to the screen chosen by the display string: ":0.1" gives number 1 and one step,
        // ":0" gives none. The check of rem stops the walk at the last screen.
        for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
            xcb_screen_next(&screens);
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screens.data->root, 0, 0, 50,
                          50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screens.data->root_visual, 0,
                          nullptr);
    }
    ~PropertyWindow()
    {
        // The window goes first because xcb_disconnect also frees the connection.
        xcb_destroy_window(connection_, window_);
        xcb_disconnect(connection_);
    }
    // A copy would destroy the same window and free the same connection a second time.
    PropertyWindow(const PropertyWindow&) = delete;
    PropertyWindow& operator=(const PropertyWindow&) = delete;

    // xcb_connect does not return null on failure; the error is kept in the connection and has to
    // be asked for.
    bool isValid() const { return xcb_connection_has_error(connection_) == 0; }
    quint32 id() const { return window_; }

    void setText(const char* property, const char* type, const QByteArray& value)
    {
        // Format 8 means the length counts bytes; no terminating zero is sent.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom(property), atom(type),
                            8, static_cast<uint32_t>(value.size()), value.constData());
    }
    void setWmClass(const char* instance, const char* className)
    {
        // WM_CLASS is two texts in one property, instance first, each ended by a zero byte:
        // "slack" and "Slack" make 12 bytes. Both zeros are appended explicitly because QByteArray
        // does not count its own terminator in size().
        QByteArray value(instance);
        value.append('\0').append(className).append('\0');
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS,
                            XCB_ATOM_STRING, 8, static_cast<uint32_t>(value.size()),
                            value.constData());
    }
    void setPid(quint32 pid)
    {
        // Format 32 with a length of 1: one 32-bit number, not four bytes.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    // Waits until the server has applied every request sent so far.
    void sync()
    {
        // The server handles the requests of a connection in order, so a reply to this one proves
        // that the earlier ones are done. Its content is irrelevant; it is allocated for the
        // caller and has to be freed.
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    xcb_atom_t atom(const char* name)
    {
        // The 0 asks the server to create the atom if no client has used the name yet. This waits
        // for a reply, which the caller owns; without one the result is XCB_ATOM_NONE.
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return result;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
};

// A marker for rows whose answer is known only at run time. It is recognised by its address, so
// rows must use this constant and not repeat its text.
constexpr const char* ownProcessName = "<own process>";

// The kernel keeps the first 15 bytes of the program's name.
QString expected(const char* value)
{
    // Compares pointers, not characters. Callers must handle a null desktopId first, as it would
    // otherwise become an empty text instead of "no identifier".
    return value == ownProcessName ? QCoreApplication::applicationName().left(15)
                                   : QString::fromUtf8(value);
}

class WindowIdentity : public ::testing::TestWithParam<IdentityCase> {};

// Entries and environment are prepared first, then the window gets its properties, and only then
// is the workspace created and asked, so it cannot have read an earlier state.
TEST_P(WindowIdentity, NamesTheApplicationByItsDesktopEntry)
{
    REZUROR_REQUIRE_DISPLAY();
    const IdentityCase row = GetParam();
    test::TemporaryHome home;
    const QString applications = home.dataHome() + QStringLiteral("/applications");
    QDir().mkpath(applications);
    for (const DesktopFile& entry : row.installed) {
        QFile file(applications + QLatin1Char('/') + QString::fromUtf8(entry.fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each entry also gets an action group that claims the terminal category. A parser that
        // ignores group headings would take every installed application for a terminal, which the
        // browser row, expecting false, would expose.
        file.write(
            QByteArray("[Desktop Entry]\nType=Application\nName=Installed\n") + entry.keys +
            "\n[Desktop Action new-window]\nName=New Window\nCategories=TerminalEmulator;\n");
    }
    // The folder does not exist, so entries come only from the temporary home and not from the
    // system running the test.
    qputenv("XDG_DATA_DIRS", (home.path() + QStringLiteral("/no-system-entries")).toUtf8());

    PropertyWindow window;
    ASSERT_TRUE(window.isValid());
    if (row.wmInstance != nullptr)
        window.setWmClass(row.wmInstance, row.wmClass);
    if (row.gtkApplicationId != nullptr)
        window.setText("_GTK_APPLICATION_ID", "UTF8_STRING", row.gtkApplicationId);
    if (row.kdeDesktopFile != nullptr)
        window.setText("_KDE_NET_WM_DESKTOP_FILE", "UTF8_STRING", row.kdeDesktopFile);
    // This process is certain to be running, and its name is known to the test.
    if (row.ownPid)
        window.setPid(static_cast<quint32>(QCoreApplication::applicationPid()));
    // The workspace does not use this window's connection, and the server promises no order
    // between connections. Without the wait it could look before the properties are set.
    window.sync();

    X11Workspace workspace;
    const auto application = workspace.applicationOfWindow(window.id());
    // Cleared ahead of the checks, because a failing ASSERT_TRUE returns from the test at once.
    qunsetenv("XDG_DATA_DIRS");
    // Even a window without any property must give a result: the last row expects an application
    // with an empty id and no identifier, not a missing application.
    ASSERT_TRUE(application.has_value());
    EXPECT_EQ(application->windowId, window.id());
    EXPECT_EQ(application->applicationId, expected(row.applicationId));
    EXPECT_EQ(application->applicationIdentifier(),
              row.desktopId ? std::optional(expected(row.desktopId)) : std::nullopt);
    EXPECT_EQ(application->isTerminalEmulator, row.terminalByEntry);
}

// The rows follow the order in which evidence counts. A toolkit's application id beats WM_CLASS
// and holds even without an installed entry. Next, the class part of WM_CLASS is matched to an
// entry by file name ("firefox-esr") or by StartupWMClass ("Slack" leads to "com.slack.Slack").
// With no match the class itself is kept, in its own letter case. A window with only a process id
// goes by the process name, and one with nothing stays unidentified.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowIdentity,
    ::testing::Values(IdentityCase{"GtkApplicationIdOverWmClass",
                                   "gnome-terminal-server",
                                   "Gnome-terminal-server",
                                   "org.gnome.Terminal",
                                   nullptr,
                                   false,
                                   {{"org.gnome.Terminal.desktop",
                                     "Categories=GNOME;GTK;System;TerminalEmulator;"}},
                                   "org.gnome.Terminal",
                                   "org.gnome.Terminal",
                                   true},
                      IdentityCase{"KdeDesktopFileWithoutAnEntry",
                                   "konsole",
                                   "konsole",
                                   nullptr,
                                   "org.kde.konsole",
                                   false,
                                   {},
                                   "org.kde.konsole",
                                   "org.kde.konsole",
                                   false},
                      IdentityCase{"WmClassNamesTheDistributionsEntry",
                                   "Navigator",
                                   "firefox-esr",
                                   nullptr,
                                   nullptr,
                                   false,
                                   {{"firefox-esr.desktop", "Categories=Network;WebBrowser;"}},
                                   "firefox-esr",
                                   "firefox",
                                   false},
                      IdentityCase{"StartupClassNamesTheFlatpaksEntry",
                                   "slack",
                                   "Slack",
                                   nullptr,
                                   nullptr,
                                   false,
                                   {{"com.slack.Slack.desktop",
                                     "StartupWMClass=Slack\nCategories=Network;"}},
                                   "com.slack.Slack",
                                   "slack",
                                   false},
                      IdentityCase{"AnUnknownTerminalIsOneByItsCategories",
                                   "myterm",
                                   "MyTerm",
                                   nullptr,
                                   nullptr,
                                   false,
                                   {{"org.example.MyTerm.desktop",
                                     "StartupWMClass=MyTerm\nCategories=System;TerminalEmulator;"}},
                                   "org.example.MyTerm",
                                   "org.example.MyTerm",
                                   true},
                      IdentityCase{"NoEntryKeepsTheWmClass",
                                   "paste_target",
                                   "Paste_target",
                                   nullptr,
                                   nullptr,
                                   false,
                                   {{"org.example.Other.desktop", "Categories=Utility;"}},
                                   "Paste_target",
                                   "Paste_target",
                                   false},
                      IdentityCase{"NothingButThePidGivesTheProcessName",
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   true,
                                   {},
                                   ownProcessName,
                                   ownProcessName,
                                   false},
                      IdentityCase{"NothingAtAllIsUnidentified",
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   false,
                                   {},
                                   "",
                                   nullptr,
                                   false}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) {
        // Used unchanged as the test name, so a row's name must be unique and hold only letters,
        // digits and underscores.
        return std::string(info.param.name);
    });

} // namespace
} // namespace rezuror
