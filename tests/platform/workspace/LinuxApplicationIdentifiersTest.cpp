/*
 * Checks how the many names of one application are reduced to a single desktop id, and what is
 * then decided from that id, such as whether it is a terminal. Identifiers stored by earlier
 * versions are expanded into today's ids, narrowed by the desktop entries found installed. Those
 * tests write entry files into a temporary home before asking. The last one also changes
 * XDG_DATA_DIRS, which belongs to the whole process, and clears it again.
 */
#include "platform/workspace/LinuxApplicationIdentifiers.h"
#include "platform/workspace/LegacyApplicationIdentifierMigration.h"
#include "platform/workspace/RunningApplication.h"

#include "support/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cctype>
#include <string>

using rezuror::platform::DesktopEntryIndex;
using rezuror::platform::migratedApplicationIds;
using rezuror::platform::RunningApplication;
using rezuror::platform::wellKnownDesktopId;

namespace {

// Test names may hold only letters, digits and underscores and must be unique within a suite.
// Other characters become underscores, so row 1, "com.google.Chrome", is named
// "1_com_google_Chrome". The index keeps rows with equal text apart and gives the empty text a
// name too, "25_".
std::string testName(const char* text, std::size_t index)
{
    std::string name = std::to_string(index) + "_";
    for (const char* c = text; *c != '\0'; ++c) {
        // The cast matters because std::isalnum is undefined for negative values, which a plain
        // char can hold for bytes outside ASCII.
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

struct Row {
    const char* seenAs;    // a desktop id, WM_CLASS or process name of some packaging
    const char* desktopId; // nullptr: not in the table
};

class WellKnownApplications : public ::testing::TestWithParam<Row> {};

} // namespace

TEST_P(WellKnownApplications, EveryPackagingGoesByTheApplicationsOwnDesktopId)
{
    const Row row = GetParam();
    const std::optional<QString> desktopId = wellKnownDesktopId(QString::fromUtf8(row.seenAs));
    if (row.desktopId == nullptr) {
        // The streamed text is evaluated only when the check fails, which is when there is a value
        // to dereference.
        EXPECT_FALSE(desktopId.has_value()) << desktopId->toStdString();
    } else {
        EXPECT_EQ(desktopId, QString::fromUtf8(row.desktopId));
    }
}

// Besides the aliases, the rows fix how a name is cleaned before the lookup: letter case is
// ignored ("Slack"), a ".desktop" ending is dropped ("Zoom.desktop") and surrounding spaces are
// trimmed ("  kitty  "). Unknown and empty names yield no id rather than a guess.
INSTANTIATE_TEST_SUITE_P(
    Table, WellKnownApplications,
    ::testing::Values(
        Row{"google-chrome-stable", "google-chrome"}, Row{"com.google.Chrome", "google-chrome"},
        Row{"firefox", "firefox"}, Row{"org.mozilla.firefox", "firefox"},
        Row{"firefox-esr", "firefox"}, Row{"org.gnome.Terminal", "org.gnome.Terminal"},
        Row{"gnome-terminal-server", "org.gnome.Terminal"},
        Row{"org.gnome.Terminal.desktop", "org.gnome.Terminal"}, Row{"konsole", "org.kde.konsole"},
        Row{"debian-xterm", "xterm"}, Row{"code", "code"}, Row{"com.visualstudio.code", "code"},
        Row{"com.vscodium.codium", "codium"}, Row{"Slack", "slack"},
        Row{"com.slack.Slack", "slack"}, Row{"com.discordapp.Discord", "discord"},
        Row{"org.mozilla.Thunderbird", "thunderbird"}, Row{"evolution", "org.gnome.Evolution"},
        Row{"zoom", "zoom"}, Row{"us.zoom.Zoom", "zoom"}, Row{"Zoom.desktop", "zoom"},
        Row{"teams-for-linux", "teams-for-linux"}, Row{"  kitty  ", "kitty"},
        Row{"md.obsidian.Obsidian", "obsidian"}, Row{"rezuror_paste_target", nullptr},
        Row{"", nullptr}),
    [](const ::testing::TestParamInfo<Row>& info) {
        return testName(info.param.seenAs, info.index);
    });

TEST(RunningApplication, IsKeyedByItsDesktopIdAndUnknownOnesKeepTheirLinuxId)
{
    // One object is reused on purpose: the identifier has to follow the current applicationId,
    // with no earlier answer kept. An id of blanks counts as none.
    RunningApplication application;
    application.applicationId = QStringLiteral("org.example.Editor");
    EXPECT_EQ(application.applicationIdentifier(), QStringLiteral("org.example.Editor"));
    application.applicationId = QStringLiteral("com.slack.Slack");
    EXPECT_EQ(application.applicationIdentifier(), QStringLiteral("slack"));
    application.applicationId = QStringLiteral("  ");
    EXPECT_FALSE(application.applicationIdentifier().has_value());
}

// Terminals paste with Ctrl+Shift+V: every terminal emulator the table knows is one, and
// nothing else is.
TEST(TerminalEmulators, AreTheTerminalsOfTheTable)
{
    for (const char* terminal : {"xterm", "org.gnome.Terminal", "konsole", "foot", "alacritty",
                                 "kitty", "wezterm", "warp"}) {
        RunningApplication application;
        application.applicationId = QString::fromUtf8(terminal);
        // Asserted, not expected, because the next check dereferences the identifier.
        ASSERT_TRUE(application.applicationIdentifier()) << terminal;
        EXPECT_TRUE(
            rezuror::platform::isKnownTerminalEmulator(*application.applicationIdentifier()))
            << terminal;
    }
    for (const char* other : {"firefox", "code", "slack", "thunderbird", "org.example.Editor"}) {
        RunningApplication application;
        application.applicationId = QString::fromUtf8(other);
        EXPECT_FALSE(
            rezuror::platform::isKnownTerminalEmulator(*application.applicationIdentifier()))
            << other;
    }
    // These names go in as they are, without applicationIdentifier() first, so packaging names
    // such as "debian-uxterm" must be recognised directly.
    for (const char* primaryOnly : {"xterm", "debian-uxterm", "urxvt", "rxvt-unicode"}) {
        EXPECT_TRUE(
            rezuror::platform::pastesPrimarySelectionOnShiftInsert(QString::fromUtf8(primaryOnly)))
            << primaryOnly;
    }
    // A known terminal outside that group: this predicate is narrower than
    // isKnownTerminalEmulator() and must not be replaced by it.
    EXPECT_FALSE(rezuror::platform::pastesPrimarySelectionOnShiftInsert(
        QStringLiteral("org.gnome.Terminal")));
}

namespace {

struct MigrationRow {
    const char* stored;
    QStringList installedEntries; // desktop files in the application folder
    // Order counts, since QStringList compares element by element: "code" has to come before
    // "codium".
    QStringList expected;
};

class StoredIdentifiers : public ::testing::TestWithParam<MigrationRow> {};

} // namespace

// A stored identifier of an earlier version stands for every application it used to match
// that is installed; ids of today stand for themselves.
TEST_P(StoredIdentifiers, StandForTheApplicationsTheyMatchedBefore)
{
    const MigrationRow row = GetParam();
    rezuror::test::TemporaryHome home;
    const QString applications = home.path() + QStringLiteral("/applications");
    // QFile does not create missing folders, so without this the open below would fail.
    QDir().mkpath(applications);
    for (const QString& entry : row.installedEntries) {
        QFile file(applications + QLatin1Char('/') + entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is flushed and closed when it goes out of scope at the end of each pass, so its
        // content is on disk before the index is built.
        file.write("[Desktop Entry]\nType=Application\nName=Installed\nExec=true\n");
    }
    // Naming the folder explicitly keeps the applications of the machine running the test out of
    // the result.
    const DesktopEntryIndex installed({applications});
    EXPECT_EQ(migratedApplicationIds(QString::fromUtf8(row.stored), installed), row.expected);
}

// With several candidates, only installed ones remain: of the three entries in the terminal row,
// two belong to the family and the browser is left out. An installed entry may go by a packaging
// name and still yield the table's id, as the mail row shows with "thunderbird". An identifier
// with one candidate needs no installed entry at all.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredIdentifiers,
    ::testing::Values(
        MigrationRow{"com.tinyspeck.slackmacgap", {}, {"slack"}},
        MigrationRow{"us.zoom.xos", {"Zoom.desktop"}, {"zoom"}},
        MigrationRow{"us.zoom.xos.CptHost", {}, {"zoom"}},
        MigrationRow{"com.hammerandchisel.discord", {}, {"discord"}},
        MigrationRow{"org.mozilla.firefox", {}, {"firefox"}},
        // The Flatpak of one terminal and the distribution package of another.
        MigrationRow{"com.apple.Terminal",
                     {"org.kde.konsole.desktop", "com.gexperts.Tilix.desktop",
                      "org.mozilla.firefox.desktop"},
                     {"org.kde.konsole", "com.gexperts.Tilix"}},
        MigrationRow{"com.apple.mail", {"org.mozilla.Thunderbird.desktop"}, {"thunderbird"}},
        MigrationRow{"com.microsoft.teams2", {"teams.desktop"}, {"teams"}},
        MigrationRow{
            "com.microsoft.VSCode", {"code.desktop", "codium.desktop"}, {"code", "codium"}},
        // A family none of whose members is installed keeps them all.
        MigrationRow{"com.microsoft.teams2", {}, {"teams-for-linux", "teams"}},
        // Ids of today, and identifiers no Linux application ever matched, stay as stored.
        MigrationRow{"slack", {}, {"slack"}},
        MigrationRow{"org.gnome.Terminal", {}, {"org.gnome.Terminal"}},
        MigrationRow{"org.example.Editor", {}, {"org.example.Editor"}},
        MigrationRow{"com.apple.FaceTime", {}, {"com.apple.FaceTime"}}),
    [](const ::testing::TestParamInfo<MigrationRow>& info) {
        return testName(info.param.stored, info.index);
    });

// Here no index is passed, so the call has to find the application folders through the environment
// by itself.
TEST(StoredIdentifiers, OfAFamilyReadTheInstalledEntriesOfTheXdgDataDirectories)
{
    rezuror::test::TemporaryHome home;
    const QString applications = home.dataHome() + QStringLiteral("/applications");
    QDir().mkpath(applications);
    QFile entry(applications + QStringLiteral("/xfce4-terminal.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Terminal\nExec=xfce4-terminal\n");
    // Closed by hand because the object lives until the end of the test, while the content must be
    // on disk before the call below reads it.
    entry.close();
    // Points at a folder that is never created. Leaving the variable unset or empty would bring in
    // the standard system folders, and terminals installed there would join the expected single
    // id.
    qputenv("XDG_DATA_DIRS", (home.path() + QStringLiteral("/none")).toUtf8());
    const QStringList migrated = migratedApplicationIds(QStringLiteral("com.apple.Terminal"));
    // Cleared before the check, so that later tests in this process do not inherit the folder.
    qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(migrated, QStringList{QStringLiteral("xfce4-terminal")});
}
