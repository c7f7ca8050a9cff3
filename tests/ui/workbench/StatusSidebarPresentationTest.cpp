// The sidebar's derived texts: tab counts and labels, the model card's title, caption and
// badge, the hotkey card's texts, the account name and the download percentage.
#include "ui/workbench/StatusSidebarPresentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace rezuror {
namespace {

namespace Presentation = StatusSidebarPresentation;

// One row is used for both calls in the test: items is the input, count the badge text expected
// from it, and label the spoken text expected once that badge is known. A count of nullopt means
// the tab shows no number.
struct TabCountCase {
    const char* name;
    ContentTab tab;
    qsizetype items;
    std::optional<QString> count;
    QString label;
};

class TabCountTest : public testing::TestWithParam<TabCountCase> {};

TEST_P(TabCountTest, CountsOnlyNonEmptyLists)
{
    const auto& param = GetParam();
    // The computed count, not the one in the row, is handed on to accessibilityLabel. A wrong
    // count therefore usually fails both checks, while a failure of the label alone points at the
    // label. For one dictionary item the chain is 1, then "1", then "Dictionary, 1"; with nullopt
    // the label is just the tab's name.
    const auto count = Presentation::tabCount(param.tab, param.items);
    EXPECT_EQ(count, param.count);
    EXPECT_EQ(Presentation::accessibilityLabel(param.tab, count).toStdString(),
              param.label.toStdString());
}

// Zero items give nullopt rather than "0", and 12345 pins that no thousands separator is inserted.
// Home and support get 7 items on purpose: the tab itself rules out a count there, whatever the
// list holds. The lambda turns name into the test's suffix, so names have to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tabs, TabCountTest,
    testing::Values(
        TabCountCase{"EmptyDictionary", ContentTab::dictionary, 0, std::nullopt, "Dictionary"},
        TabCountCase{"OneTerm", ContentTab::dictionary, 1, QStringLiteral("1"), "Dictionary, 1"},
        TabCountCase{"TwelveEntries", ContentTab::clipboard, 12, QStringLiteral("12"),
                     "Clipboard, 12"},
        TabCountCase{"ManySessionsWithoutGrouping", ContentTab::sessions, 12345,
                     QStringLiteral("12345"), "Sessions, 12345"},
        TabCountCase{"HomeNeverCounts", ContentTab::home, 7, std::nullopt, "Home"},
        TabCountCase{"SupportNeverCounts", ContentTab::support, 7, std::nullopt, "Support"}),
    [](const auto& info) { return std::string(info.param.name); });

// Title and caption are both derived from displayName, but badge is derived from the computed
// title.
struct ModelCardCase {
    const char* name;
    QString displayName;
    QString title;
    QString caption;
    QString badge;
};

class ModelCardTest : public testing::TestWithParam<ModelCardCase> {};

TEST_P(ModelCardTest, TitleCaptionAndBadge)
{
    const auto& param = GetParam();
    const QString title = Presentation::sidebarModelTitle(param.displayName);
    EXPECT_EQ(title.toStdString(), param.title.toStdString());
    EXPECT_EQ(Presentation::modelProviderCaption(param.displayName).toStdString(),
              param.caption.toStdString());
    // The badge function sees the shortened title, so it no longer knows the provider suffix.
    // "Nova 3 - Deepgram" arrives here as "Nova 3" and must still give "D", which means the letter
    // is not simply the title's first one.
    EXPECT_EQ(Presentation::modelBadgeLetter(title).toStdString(), param.badge.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Selections, ModelCardTest,
    testing::Values(ModelCardCase{"LocalEnglish", "Whisper Small (English) - local",
                                  "Whisper Small", "Local \u00B7 English", "W"},
                    ModelCardCase{"LocalMultilingual", "Whisper Medium (Multilingual) - local",
                                  "Whisper Medium (Multilingual)", "Local \u00B7 English", "W"},
                    ModelCardCase{"NoModel", "None", "None", "Dictation model", "N"},
                    ModelCardCase{"Deepgram", "Nova 3 - Deepgram", "Nova 3",
                                  "Deepgram \u00B7 Cloud", "D"},
                    ModelCardCase{"OpenAI", "GPT-4o Mini Transcribe - OpenAI",
                                  "GPT-4o Mini Transcribe", "OpenAI \u00B7 Cloud", "G"},
                    ModelCardCase{"AssemblyAIKeepsItsName", "Universal - AssemblyAI",
                                  "Universal - AssemblyAI", "Dictation model", "U"},
                    ModelCardCase{"Groq", "Whisper Large V3 Turbo - Groq", "Whisper Large V3 Turbo",
                                  "Groq \u00B7 Cloud", "W"},
                    ModelCardCase{"EmptyName", "", "", "Dictation model", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct HotkeyCase {
    const char* name;
    QString displayString;
    QString shortDisplay;
};

class ShortHotkeyTest : public testing::TestWithParam<HotkeyCase> {};

TEST_P(ShortHotkeyTest, ModifiersAreSpelledOutTheLinuxWay)
{
    EXPECT_EQ(Presentation::shortHotkeyDisplay(GetParam().displayString).toStdString(),
              GetParam().shortDisplay.toStdString());
}

// Command becomes Super, Option becomes Alt and Control becomes Ctrl, while the order of the keys
// stays as given: "Shift+Command+D" turns into "Shift+Super+D". Names that already have the target
// spelling, and Fn, pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Hotkeys, ShortHotkeyTest,
    testing::Values(HotkeyCase{"CtrlShiftSpace", "Ctrl+Shift+Space", "Ctrl+Shift+Space"},
                    HotkeyCase{"ShiftCommandD", "Shift+Command+D", "Shift+Super+D"},
                    HotkeyCase{"OptionSpace", "Option+Space", "Alt+Space"},
                    HotkeyCase{"ControlAltSuperT", "Control+Alt+Super+T", "Ctrl+Alt+Super+T"},
                    HotkeyCase{"LoneFn", "Fn", "Fn"}, HotkeyCase{"FnSpace", "Fn+Space", "Fn+Space"},
                    HotkeyCase{"ShiftCommandSpace", "Shift+Command+Space", "Shift+Super+Space"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusSidebarPresentationTest, HotkeyCardTitleFollowsTheRecordingMode)
{
    EXPECT_EQ(Presentation::sidebarHotkeyTitle(DictationRecordingMode::pushToHold).toStdString(),
              "Push to Hold");
    EXPECT_EQ(Presentation::sidebarHotkeyTitle(DictationRecordingMode::toggle).toStdString(),
              "Toggle");
    EXPECT_EQ(Presentation::sidebarHotkeyTitle(DictationRecordingMode::session).toStdString(),
              "Session");
}

// The expected avatar letter belongs to shown, not to fullUserName, because the test feeds the
// resolved name into avatarLetter.
struct AccountCase {
    const char* name;
    AuthState state;
    QString fullUserName;
    QString shown;
    QString avatar;
};

class AccountNameTest : public testing::TestWithParam<AccountCase> {};

TEST_P(AccountNameTest, SignedInUserElseSystemUserElseAccount)
{
    const QString shown =
        Presentation::accountDisplayName(GetParam().state, GetParam().fullUserName);
    EXPECT_EQ(shown.toStdString(), GetParam().shown.toStdString());
    // The letter comes from whichever name won, including the fallbacks, and is upper-cased: "ada
    // lovelace" gives "A" and the placeholder "Signed in" gives "S".
    EXPECT_EQ(Presentation::avatarLetter(shown).toStdString(), GetParam().avatar.toStdString());
}

// Builds the signed-in user for the rows below. The id is fixed, so rows differ just in the two
// fields the displayed name is chosen from.
AuthUser user(const QString& displayName, const QString& email)
{
    AuthUser signedIn;
    signedIn.id = QStringLiteral("user-1");
    signedIn.displayName = displayName;
    signedIn.email = email;
    return signedIn;
}

// When signed in, the order is display name, then email, then "Signed in"; the system name "ada"
// is passed along in those rows to show that it is not used. Signed out and error states take the
// system name with its outer whitespace trimmed, or "Account" if nothing is left. A string of
// spaces counts as missing at each step, so " " as a display name moves on to the email.
INSTANTIATE_TEST_SUITE_P(
    States, AccountNameTest,
    testing::Values(
        AccountCase{"SignedOutUsesSystemName", AuthState::signedOut(), "  ada lovelace \n",
                    "ada lovelace", "A"},
        AccountCase{"SignedOutBlankSystemName", AuthState::signedOut(), "  ", "Account", "A"},
        AccountCase{"SignedInWithName", AuthState::signedIn(user("Grace", "grace@example.com")),
                    "ada", "Grace", "G"},
        AccountCase{"SignedInBlankNameUsesEmail",
                    AuthState::signedIn(user(" ", "grace@example.com")), "ada", "grace@example.com",
                    "G"},
        AccountCase{"SignedInBlankEverything", AuthState::signedIn(user(" ", " ")), "ada",
                    "Signed in", "S"},
        AccountCase{"ErrorUsesSystemName", AuthState::error(QStringLiteral("offline")), "Ada",
                    "Ada", "A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusSidebarPresentationTest, DownloadPercentRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(Presentation::downloadPercentText(0.424).toStdString(), "42%");
    // 0.125 is exact in binary, so 12.5 is a true half and tells the rounding rules apart: away
    // from zero gives 13, while rounding to even would give 12.
    EXPECT_EQ(Presentation::downloadPercentText(0.125).toStdString(), "13%");
    // 99.9 rounds up, so the text can read 100% before the download has finished.
    EXPECT_EQ(Presentation::downloadPercentText(0.999).toStdString(), "100%");
    EXPECT_EQ(Presentation::downloadPercentText(0).toStdString(), "0%");
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the
    // rounding; it is shown as no progress.
    EXPECT_EQ(
        Presentation::downloadPercentText(std::numeric_limits<double>::quiet_NaN()).toStdString(),
        "0%");
}

} // namespace
} // namespace rezuror
