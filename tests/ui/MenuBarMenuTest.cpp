/*
 * Checks the menu bar menu at two levels. The entry tests fill a MenuBarMenuState, hand it to
 * menuBarMenuEntries and compare the returned list, mostly as text rows, so that order, separators
 * and disabled buttons are covered by one comparison. The Qt tests put a MenuBarMenu on a real
 * QMenu, feed it states through setState and trigger its actions, to see which commands reach the
 * callback and whether actions survive an update. A test sets just the fields it is about, so the
 * expected rows also depend on the defaults of MenuBarMenuState.
 */
#include "ui/MenuBarMenu.h"
#include "ui/MenuBarMenuEntry.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <string>
#include <vector>

namespace rezuror {
namespace {

using Kind = MenuBarMenuEntry::Kind;
using Style = MenuBarMenuEntry::Style;

// The menu as text: "-" for a separator, "[title]" for a button ("[title]!" disabled),
// "~title" for a progress row, "|||clock|level" for the recording block, plain text for
// lines.
std::vector<std::string> outline(const MenuBarMenuState& state)
{
    // Style, progress value and progress label are left out of the text, and a disabled state is
    // marked on buttons alone, so a test that cares about those has to read the entries
    // themselves.
    std::vector<std::string> rows;
    for (const MenuBarMenuEntry& entry : menuBarMenuEntries(state)) {
        // Each case pushes exactly one row, so a row has the same index as its entry; the download
        // test counts on this when it reads entries[6] for the seventh row. There is no default
        // branch: an entry of a further kind would add no row and shift the indices after it.
        switch (entry.kind) {
        case Kind::separator:
            rows.push_back("-");
            break;
        case Kind::button:
            rows.push_back("[" + entry.title.toStdString() + "]" + (entry.enabled ? "" : "!"));
            break;
        case Kind::progress:
            rows.push_back("~" + entry.title.toStdString());
            break;
        case Kind::liveFeedback:
            rows.push_back("|||" + entry.title.toStdString() + "|" + entry.detail.toStdString());
            break;
        case Kind::line:
            rows.push_back(entry.title.toStdString());
            break;
        }
    }
    return rows;
}

const MenuBarMenuEntry* findEntry(const std::vector<MenuBarMenuEntry>& entries,
                                  const QString& title)
{
    // The first entry with the title wins. The pointer leads into the caller's vector, so the
    // vector must stay in a variable while the entry is read; a temporary will do only where the
    // result is compared with nullptr in the same expression.
    for (const auto& entry : entries) {
        if (entry.title == title) {
            return &entry;
        }
    }
    return nullptr;
}

MenuBarMenuState signedInIdle()
{
    // A fresh value for each caller, which then changes it freely. Gate, recording, download and
    // warning fields keep their defaults.
    MenuBarMenuState state;
    state.authState = MenuBarAuthState::signedIn;
    return state;
}

TEST(MenuBarMenuEntriesTest, SignedOutBehindTheGateShowsOnlyTheAccountSection)
{
    MenuBarMenuState state;
    state.requiresAuthGate = true;
    state.authState = MenuBarAuthState::signedOut;
    state.canCheckForUpdates = true;
    // No mode lines and no start buttons may appear here. The update entry has no "!" because
    // canCheckForUpdates is set above; the test without the gate leaves that flag alone and
    // expects the entry disabled.
    EXPECT_EQ(outline(state), (std::vector<std::string>{
                                  "Sign in to sync account access", "[Sign in with Google]", "-",
                                  "[Settings]", "[Check for Updates\u2026]", "-", "[Quit]"}));
}

TEST(MenuBarMenuEntriesTest, AccountSectionFollowsTheAuthState)
{
    MenuBarMenuState state;
    state.requiresAuthGate = true;
    state.authState = MenuBarAuthState::awaitingOTPVerification;
    auto rows = outline(state);
    // Only the account rows and the separator that closes them are compared, so a change further
    // down the menu does not break this case.
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4),
              (std::vector<std::string>{"Email code pending", "Open Settings to finish sign-in.",
                                        "[Open Settings]", "-"}));
    // The same state is reused with the gate still on, so nothing but the auth state can explain
    // the new first row.
    state.authState = MenuBarAuthState::loading;
    EXPECT_EQ(outline(state).front(), "~Checking sign-in\u2026");
    state.authState = MenuBarAuthState::signingIn;
    EXPECT_EQ(outline(state).front(), "~Opening secure sign-in\u2026");
    state.authState = MenuBarAuthState::error;
    // The outline carries no style, so the red of the error line is checked on the entry.
    const auto entries = menuBarMenuEntries(state);
    EXPECT_EQ(entries.front().style, Style::red);
    EXPECT_EQ(entries.front().title.toStdString(),
              "Sign-in failed. Try again or copy safe support details.");
}

TEST(MenuBarMenuEntriesTest, WithoutTheGateTheMainSectionShowsWhateverTheAuthState)
{
    MenuBarMenuState state;
    state.requiresAuthGate = false;
    // Signed out is the value that hides the main section when the gate is on, so its rows below
    // show that the gate flag decides.
    state.authState = MenuBarAuthState::signedOut;
    const auto rows = outline(state);
    // The defaults show through: no memory readings give "Unavailable", no resolved meeting app
    // leaves the meeting button without a name in brackets, and the update entry is disabled.
    EXPECT_EQ(rows,
              (std::vector<std::string>{
                  "Mode: Offline", "Inference backend: CPU",
                  "Idle memory: Unavailable / target 100 MB",
                  "Peak transcription memory: Unavailable / target 3 GB", "-", "[Start Dictation]",
                  "[Start Translation (Korean \u2192 English)]", "[Start Meeting Recording]", "-",
                  "[Settings]", "[Check for Updates\u2026]!", "-", "[Quit]"}));
}

TEST(MenuBarMenuEntriesTest, MissingModelPromptOnlyWithACatalogueAndNothingDownloaded)
{
    MenuBarMenuState state = signedInIdle();
    // Nothing is downloaded yet, but the catalogue is empty too, so there is no model to choose
    // and no prompt.
    EXPECT_EQ(findEntry(menuBarMenuEntries(state), QStringLiteral("Choose Model")), nullptr);
    state.modelDownloadState.availableModels.push_back(DictationModelOption{});
    // Only the id is filled in; it has to equal the one put into downloadedModelIDs below, which
    // is what makes the prompt go away.
    state.modelDownloadState.availableModels.back().id = QStringLiteral("base");
    const auto entries = menuBarMenuEntries(state);
    ASSERT_NE(findEntry(entries, QStringLiteral("Choose Model")), nullptr);
    EXPECT_EQ(outline(state).front(), "Download a model to enable dictation.");
    // One downloaded model is enough to drop the prompt, although the catalogue still holds its
    // entry.
    state.modelDownloadState.downloadedModelIDs.insert(QStringLiteral("base"));
    EXPECT_EQ(findEntry(menuBarMenuEntries(state), QStringLiteral("Choose Model")), nullptr);
}

TEST(MenuBarMenuEntriesTest, WarningsDownloadAndStatusLinesInOrder)
{
    MenuBarMenuState state = signedInIdle();
    // Three separate warnings are set at once, to fix their order and the separator that follows
    // each of them.
    state.modelDownloadState.lastErrorMessage = QStringLiteral("Download failed.");
    state.resourceGuardrailWarningMessage = QStringLiteral("Memory high.");
    state.localStateRecoveryWarningMessage = QStringLiteral("Reset.");
    ModelDownloadState::ActiveDownload download;
    // The catalogue is empty, so this id has no display name and the row is expected to show the
    // id itself.
    download.modelID = QStringLiteral("unknown-model");
    // 0.125 is 12.5 percent, a half that must round up: the label reads 13% while the bar keeps
    // the exact fraction.
    download.progress.fractionCompleted = 0.125;
    // Speed is counted in decimal megabytes, 1,500,000 / 1,000,000 = 1.5 MB/s, and 75 seconds
    // split into 1m 15s.
    download.bytesPerSecond = 1'500'000;
    download.estimatedTimeRemainingSeconds = 75;
    state.modelDownloadState.activeDownload = download;
    state.processingMode = DictationProcessingMode::notes;
    // The expected backend row still reads CPU with this value set, so the row does not simply
    // name the enum value.
    state.activeInferenceBackend = DictationInferenceBackend::coreMLANE;
    state.lastScheduledTranscriptionMode = DictationProcessingMode::cloud;
    state.providerAPIKeyStatus = {MenuBarProviderAPIKeyStatus::Kind::failure,
                                  QStringLiteral("Key rejected.")};
    const auto rows = outline(state);
    // Sixteen rows reach from the first warning to the key status; the start buttons after them
    // are left to other tests.
    EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 16),
              (std::vector<std::string>{"Download failed.", "-", "Memory high.", "-", "Reset.", "-",
                                        "~Downloading unknown-model", "1.5 MB/s \u2022 ETA 1m 15s",
                                        "[Cancel Download]", "-", "Mode: Notes",
                                        "Inference backend: CPU",
                                        "Idle memory: Unavailable / target 100 MB",
                                        "Peak transcription memory: Unavailable / target 3 GB",
                                        "Last result mode: Cloud", "Key rejected."}));
    // Entry indices equal row indices: 0 is the download error, 2 the memory warning and 6 the
    // progress row.
    const auto entries = menuBarMenuEntries(state);
    EXPECT_EQ(entries[0].style, Style::red);
    EXPECT_EQ(entries[2].style, Style::orange);
    EXPECT_EQ(entries[6].progressValueLabel.toStdString(), "13%");
    // Must be fatal: the next line dereferences the optional, which is undefined when it is empty.
    ASSERT_TRUE(entries[6].progressValue.has_value());
    EXPECT_DOUBLE_EQ(*entries[6].progressValue, 0.125);
}

TEST(MenuBarMenuEntriesTest, UnknownFractionIsIndeterminateAndTestingKeyShowsNothing)
{
    MenuBarMenuState state = signedInIdle();
    // fractionCompleted is left unset, which has to arrive as an entry without progressValue and
    // not as a bar at zero.
    ModelDownloadState::ActiveDownload download;
    download.modelID = QStringLiteral("base");
    state.modelDownloadState.activeDownload = download;
    // A failure message gets a line of its own, as the test above shows; with the testing kind the
    // message must not appear at all.
    state.providerAPIKeyStatus = {MenuBarProviderAPIKeyStatus::Kind::testing, QStringLiteral("x")};
    const auto entries = menuBarMenuEntries(state);
    EXPECT_EQ(entries[0].kind, Kind::progress);
    EXPECT_FALSE(entries[0].progressValue.has_value());
    EXPECT_EQ(findEntry(entries, QStringLiteral("x")), nullptr);
}

// stopTitle is input for the state, while stopRows is the expected result: the rows between the
// three start buttons and the next separator.
struct CaptureCase {
    std::optional<MenuBarCaptureKind> kind;
    QString stopTitle;
    bool meetingWindowVisible;
    std::vector<std::string> stopRows;
};

class RecordingEntriesTest : public testing::TestWithParam<CaptureCase> {};

TEST_P(RecordingEntriesTest, StartsDisabledAndTheRightStopEntries)
{
    MenuBarMenuState state = signedInIdle();
    state.recordingState = MenuBarRecordingState::recording;
    state.activeCaptureKind = GetParam().kind;
    state.stopActionTitle = GetParam().stopTitle;
    state.isMeetingWindowVisible = GetParam().meetingWindowVisible;
    state.resolvedMeetingAppDisplayName = QStringLiteral("Zoom");
    const auto rows = outline(state);
    // The "!" is part of the text searched for, so finding the row already proves that the button
    // is disabled. The rows after it are then checked by their distance from it.
    const auto start = std::find(rows.begin(), rows.end(), "[Start Dictation]!");
    ASSERT_NE(start, rows.end());
    EXPECT_EQ(*(start + 1), "[Start Translation (Korean \u2192 English)]!");
    EXPECT_EQ(*(start + 2), "[Start Meeting Recording (Zoom)]!");
    // The stop rows begin three places after the dictation button. With two of them, as for a
    // meeting, they sit at start + 3 and start + 4 and the separator must be at start + 5.
    std::vector<std::string> stops(start + 3, start + 3 + GetParam().stopRows.size());
    EXPECT_EQ(stops, GetParam().stopRows);
    EXPECT_EQ(*(start + 3 + GetParam().stopRows.size()), "-") << "no level bars while hidden";
}

// Both meeting cases differ in the window flag alone, which swaps Show for Hide; dictation and
// translation must have no window entry.
INSTANTIATE_TEST_SUITE_P(
    Captures, RecordingEntriesTest,
    testing::Values(CaptureCase{MenuBarCaptureKind::dictation,
                                QStringLiteral("Stop Dictation"),
                                false,
                                {"[Stop Dictation]"}},
                    CaptureCase{MenuBarCaptureKind::translation,
                                QStringLiteral("Stop Translation"),
                                false,
                                {"[Stop Translation]"}},
                    CaptureCase{MenuBarCaptureKind::meeting,
                                QStringLiteral("Stop Meeting Recording"),
                                false,
                                {"[Stop Meeting Recording]", "[Show Meeting Window]"}},
                    CaptureCase{MenuBarCaptureKind::meeting,
                                QStringLiteral("Stop Meeting Recording"),
                                true,
                                {"[Stop Meeting Recording]", "[Hide Meeting Window]"}}));

TEST(MenuBarMenuEntriesTest, BlockedByMissingModelDisablesStartsAndLevelBarsFollowFeedback)
{
    MenuBarMenuState state = signedInIdle();
    state.currentRecordingIsBlockedByMissingLocalModel = true;
    const auto entries = menuBarMenuEntries(state);
    EXPECT_FALSE(findEntry(entries, QStringLiteral("Start Dictation"))->enabled);
    EXPECT_FALSE(findEntry(entries, QStringLiteral("Start Meeting Recording"))->enabled);
    // The missing-model flag stays set, so the recording block has to appear in spite of it.
    state.recordingState = MenuBarRecordingState::recording;
    state.liveFeedback = {true, 75.9, 0.42};
    const auto rows = outline(state);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "|||Recording 01:15|Microphone level 42%"),
              rows.end());
}

// The block's texts from the clock and level edges: a desktop-drawn menu shows only these.
TEST(MenuBarMenuEntriesTest, RecordingBlockReadsTheClockAndTheLevelInPercent)
{
    struct Case {
        const char* name;
        RecordingLiveFeedbackState feedback;
        const char* row;
    };
    // The clock cuts off fractions and the level rounds to the nearest percent: 3599.9 s stays
    // 59:59, and hours appear only from 3600 s, while 0.005 is 0.5 percent and becomes 1%, and
    // 0.004 becomes 0%.
    const Case cases[] = {
        {"start", {true, 0, 0}, "|||Recording 00:00|Microphone level 0%"},
        {"seconds round down", {true, 75.9, 0.42}, "|||Recording 01:15|Microphone level 42%"},
        {"last second below an hour",
         {true, 3599.9, 1},
         "|||Recording 59:59|Microphone level 100%"},
        {"an hour", {true, 3600, 0.005}, "|||Recording 1:00:00|Microphone level 1%"},
        {"below half a percent", {true, 12, 0.004}, "|||Recording 00:12|Microphone level 0%"},
    };
    for (const Case& c : cases) {
        // Each case starts from a new state, so no feedback is carried over from the case before.
        MenuBarMenuState state = signedInIdle();
        state.recordingState = MenuBarRecordingState::recording;
        state.liveFeedback = c.feedback;
        const auto rows = outline(state);
        EXPECT_NE(std::find(rows.begin(), rows.end(), c.row), rows.end()) << c.name;
    }
}

TEST(MenuBarMenuTest, RebuildsTheQtMenuAndRoutesCommands)
{
    QMenu menu;
    std::vector<MenuBarCommand> chosen;
    // The menu and the vector are declared before bar and so are destroyed after it; the callback
    // writes into the vector by reference.
    MenuBarMenu bar(menu, [&](MenuBarCommand command) { chosen.push_back(command); });
    MenuBarMenuState state = signedInIdle();
    state.canCheckForUpdates = true;
    bar.setState(state);
    // Looks the action up anew at each call, because setState may have replaced the actions since
    // the last one.
    auto actionTitled = [&](const QString& title) -> QAction* {
        for (QAction* action : menu.actions()) {
            if (action->text() == title) {
                return action;
            }
        }
        return nullptr;
    };
    ASSERT_NE(actionTitled(QStringLiteral("Start Dictation")), nullptr);
    EXPECT_TRUE(actionTitled(QStringLiteral("Check for Updates\u2026"))->isEnabled());
    actionTitled(QStringLiteral("Start Dictation"))->trigger();
    actionTitled(QStringLiteral("Quit"))->trigger();
    EXPECT_EQ(chosen,
              (std::vector<MenuBarCommand>{MenuBarCommand::startDictation, MenuBarCommand::quit}));

    state.requiresAuthGate = true;
    state.authState = MenuBarAuthState::signedOut;
    bar.setState(state);
    EXPECT_EQ(actionTitled(QStringLiteral("Start Dictation")), nullptr);
    ASSERT_NE(actionTitled(QStringLiteral("Sign in with Google")), nullptr);
    // One action for each entry, separators included: a leftover from the previous state would
    // make the menu longer than the list.
    EXPECT_EQ(menu.actions().size(), static_cast<qsizetype>(menuBarMenuEntries(state).size()));
}

// A download's progress used to rebuild the menu, so the Cancel entry was a new item at
// every report.
TEST(MenuBarMenuTest, ProgressAndLinesChangeInPlaceAndOnlyNewRowsRebuild)
{
    QMenu menu;
    std::vector<MenuBarCommand> chosen;
    MenuBarMenu bar(menu, [&](MenuBarCommand command) { chosen.push_back(command); });
    MenuBarMenuState state = signedInIdle();
    state.modelDownloadState.availableModels = {
        {QStringLiteral("whisper-tiny-en"), QStringLiteral("Tiny"), {}, {}, {}, {}}};
    ModelDownloadState::ActiveDownload download;
    download.modelID = QStringLiteral("whisper-tiny-en");
    download.progress.fractionCompleted = 0.1;
    state.modelDownloadState.activeDownload = download;
    bar.setState(state);
    auto actionTitled = [&](const QString& title) -> QAction* {
        for (QAction* action : menu.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    };
    // Kept as a pointer on purpose: the updates below must leave this very action in the menu, not
    // an equal one.
    QAction* cancel = actionTitled(QStringLiteral("Cancel Download"));
    ASSERT_NE(cancel, nullptr);
    // Taken after the first setState, so the checks compare differences and do not depend on how
    // many rebuilds the set-up needed.
    const int rebuilds = bar.rebuildCount();

    // Only the fraction changes, so the kinds and the number of rows stay the same and the
    // existing actions can be updated.
    for (double fraction : {0.2, 0.35, 0.5}) {
        state.modelDownloadState.activeDownload->progress.fractionCompleted = fraction;
        bar.setState(state);
    }
    state.processingMode = DictationProcessingMode::cloud; // a line's text changes
    bar.setState(state);
    EXPECT_EQ(bar.rebuildCount(), rebuilds);
    EXPECT_EQ(actionTitled(QStringLiteral("Cancel Download")), cancel);
    EXPECT_NE(actionTitled(QStringLiteral("Mode: Cloud")), nullptr);
    // Triggers through the old pointer, to show that the surviving action still sends its command
    // after the updates.
    cancel->trigger();
    EXPECT_EQ(chosen, std::vector<MenuBarCommand>{MenuBarCommand::cancelDownload});

    // The download's end takes its rows away: the menu is made anew.
    state.modelDownloadState.activeDownload.reset();
    bar.setState(state);
    // Exactly one rebuild for the removed rows. The old cancel pointer is not used again, as it
    // belongs to the menu before the rebuild.
    EXPECT_EQ(bar.rebuildCount(), rebuilds + 1);
    EXPECT_EQ(actionTitled(QStringLiteral("Cancel Download")), nullptr);
    EXPECT_EQ(menu.actions().size(), static_cast<qsizetype>(menuBarMenuEntries(state).size()));
}

TEST(MenuBarMenuEntriesTest, MissingSubsystemsAreOfferedDisabledWithTheirReason)
{
    MenuBarMenuState state = signedInIdle();
    state.translationUnavailableReason = QStringLiteral("No translation here.");
    state.meetingRecordingUnavailableReason = QStringLiteral("No meetings here.");
    const auto rows = outline(state);
    // Searched without "!", so dictation must stay enabled while the other two are unavailable.
    const auto start = std::find(rows.begin(), rows.end(), "[Start Dictation]");
    ASSERT_NE(start, rows.end());
    // Each reason has to follow directly under its own disabled button; swapped reasons would fail
    // this comparison.
    EXPECT_EQ(std::vector<std::string>(start, start + 5),
              (std::vector<std::string>{
                  "[Start Dictation]", "[Start Translation (Korean \u2192 English)]!",
                  "No translation here.", "[Start Meeting Recording]!", "No meetings here."}));
}

} // namespace
} // namespace rezuror
