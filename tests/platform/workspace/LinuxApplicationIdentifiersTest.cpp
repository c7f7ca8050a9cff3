#include "platform/workspace/LinuxApplicationIdentifiers.h"
#include "platform/workspace/RunningApplication.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using rezuror::platform::RunningApplication;
using rezuror::platform::wellKnownBundleIdentifier;

namespace {

struct Row {
    const char* linuxId;
    const char* bundleIdentifier; // nullptr: not in the table
};

class WellKnownApplications : public ::testing::TestWithParam<Row> {};

} // namespace

TEST_P(WellKnownApplications, MapToTheIdentifiersThePerApplicationRulesUse)
{
    const Row row = GetParam();
    const std::optional<QString> mapped = wellKnownBundleIdentifier(QString::fromUtf8(row.linuxId));
    if (row.bundleIdentifier == nullptr) {
        EXPECT_FALSE(mapped.has_value()) << mapped->toStdString();
    } else {
        EXPECT_EQ(mapped, QString::fromUtf8(row.bundleIdentifier));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WellKnownApplications,
    ::testing::Values(
        Row{"google-chrome", "com.google.Chrome"}, Row{"firefox", "org.mozilla.firefox"},
        Row{"org.gnome.Terminal", "com.apple.Terminal"}, Row{"konsole", "com.apple.Terminal"},
        Row{"org.gnome.Terminal.desktop", "com.apple.Terminal"},
        Row{"code", "com.microsoft.VSCode"}, Row{"cursor", "com.todesktop.230313mzl4w4u92"},
        Row{"Slack", "com.tinyspeck.slackmacgap"}, Row{"discord", "com.hammerandchisel.discord"},
        Row{"thunderbird", "com.apple.mail"}, Row{"org.gnome.Evolution", "com.apple.mail"},
        Row{"zoom", "us.zoom.xos"}, Row{"teams-for-linux", "com.microsoft.teams2"},
        Row{"obsidian", "md.obsidian"}, Row{"  kitty  ", "net.kovidgoyal.kitty"},
        Row{"rezuror_paste_target", nullptr}, Row{"", nullptr}),
    [](const ::testing::TestParamInfo<Row>& info) {
        std::string name = std::to_string(info.index) + "_";
        for (const char* c = info.param.linuxId; *c != '\0'; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

TEST(RunningApplication, UnknownApplicationsKeepTheirLinuxId)
{
    RunningApplication application;
    application.applicationId = QStringLiteral("org.example.Editor");
    EXPECT_EQ(application.bundleIdentifier(), QStringLiteral("org.example.Editor"));
    application.applicationId = QStringLiteral("slack");
    EXPECT_EQ(application.bundleIdentifier(), QStringLiteral("com.tinyspeck.slackmacgap"));
}

TEST(RunningApplication, WithoutAnyIdTheApplicationIsUnidentified)
{
    RunningApplication application;
    application.processIdentifier = 1234;
    application.applicationId = QStringLiteral("  ");
    EXPECT_FALSE(application.bundleIdentifier().has_value());
}

// Terminals paste with Ctrl+Shift+V: every terminal emulator the table knows is one, and
// nothing else is.
TEST(TerminalEmulators, AreTheTerminalFamilyOfTheTable)
{
    for (const char* terminal : {"xterm", "org.gnome.Terminal", "konsole", "foot", "alacritty",
                                 "kitty", "wezterm", "warp"}) {
        RunningApplication application;
        application.applicationId = QString::fromUtf8(terminal);
        ASSERT_TRUE(application.bundleIdentifier()) << terminal;
        EXPECT_TRUE(rezuror::platform::isTerminalEmulator(*application.bundleIdentifier()))
            << terminal;
    }
    for (const char* other : {"firefox", "code", "slack", "thunderbird", "org.example.Editor"}) {
        RunningApplication application;
        application.applicationId = QString::fromUtf8(other);
        EXPECT_FALSE(rezuror::platform::isTerminalEmulator(*application.bundleIdentifier()))
            << other;
    }
}
