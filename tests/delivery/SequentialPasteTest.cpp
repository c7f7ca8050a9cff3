/*
 * Checks sequential pasting, where repeated presses of a hotkey hand out the history's texts from
 * newest to oldest. The first tests drive the sequencer alone with explicit times, the next ones
 * the stored hotkey and time-out, and the last group runs the whole service from a hotkey event to
 * the posted paste. In that group the stores share one in-memory defaults object, and the time
 * comes from a variable the tests move by hand. Settings and backend failures that must be in
 * force at registration are set before the service is made, because making it also starts it.
 */
#include "delivery/ClipboardHistory.h"
#include "delivery/ClipboardHistorySequentialPaste.h"
#include "delivery/SystemAccessibilityPermissionController.h"
#include "delivery/SystemTranscriptionOutputHandler.h"
#include "delivery/UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore.h"
#include "delivery/UserDefaultsClipboardHistorySequentialPasteSettingsStore.h"
#include "delivery/UserDefaultsClipboardHistoryStore.h"

#include "app/X11GlobalHotkeyRegistrar.h"
#include "app/KnownHotkeyConflictChecker.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "platform/input/InMemoryPasteKeystrokeSynthesizer.h"
#include "platform/pasteboard/InMemoryPasteboard.h"

#include "RecordingAlertPresenter.h"

#include <gtest/gtest.h>

using namespace rezuror;

namespace {

// A fixed origin for all times, so no result depends on the real clock.
const QDateTime start = QDateTime(QDate(2026, 12, 15), QTime(4, 0, 0), Qt::UTC);

// Works in whole milliseconds and drops any remainder: 120.001 becomes 120001 ms, which is enough
// to step just past a time-out.
QDateTime pasteAt(double seconds)
{
    return start.addMSecs(static_cast<qint64>(seconds * 1000));
}

// Builds a history in the order given, newest first. All entries carry the same time, so their
// order rests on list position, and their ids are new on each call, so two histories with equal
// texts share no id.
QList<ClipboardHistoryEntry> history(const QStringList& texts)
{
    QList<ClipboardHistoryEntry> entries;
    for (const QString& text : texts) {
        entries.append({QUuid::createUuid(), text, DictationProcessingMode::offline, start, false});
    }
    return entries;
}

} // namespace

TEST(ClipboardHistorySequentialPasteSequencer, PastesNewestToOldestThenWaitsForTheTimeOut)
{
    ClipboardHistorySequentialPasteSequencer sequencer;
    const auto entries = history({"A", "B", "C"});
    EXPECT_EQ(sequencer.nextText(entries, pasteAt(0), 60), QStringLiteral("A"));
    EXPECT_EQ(sequencer.nextText(entries, pasteAt(20), 60), QStringLiteral("B"));
    EXPECT_EQ(sequencer.nextText(entries, pasteAt(40), 60), QStringLiteral("C"));
    // A finished run returns nothing instead of wrapping round to "A". This request does not
    // prolong the run either: if it counted, the one at 101 s would come 51 s later and still get
    // nothing.
    EXPECT_EQ(sequencer.nextText(entries, pasteAt(50), 60), std::nullopt);
    // 61 s after the last text handed out, a new run starts from the newest.
    EXPECT_EQ(sequencer.nextText(entries, pasteAt(101), 60), QStringLiteral("A"));
}

TEST(ClipboardHistorySequentialPasteSequencer, ExactlyTheTimeOutContinuesTheRun)
{
    ClipboardHistorySequentialPasteSequencer sequencer;
    const auto entries = history({"A", "B", "C"});
    EXPECT_EQ(sequencer.nextText(entries, pasteAt(0), 60), QStringLiteral("A"));
    // A gap equal to the time-out still belongs to the run. The next request comes 60.001 s after
    // this one, one millisecond too late, and starts over at "A".
    EXPECT_EQ(sequencer.nextText(entries, pasteAt(60), 60), QStringLiteral("B"));
    EXPECT_EQ(sequencer.nextText(entries, pasteAt(120.001), 60), QStringLiteral("A"));
}

TEST(ClipboardHistorySequentialPasteSequencer, AnEmptyHistoryStartsNoRun)
{
    ClipboardHistorySequentialPasteSequencer sequencer;
    EXPECT_EQ(sequencer.nextText({}, pasteAt(0), 60), std::nullopt);
    // Getting nothing from an empty history is not the same as reaching the end of a run: no
    // session may be left behind.
    EXPECT_FALSE(sequencer.hasSession());
}

TEST(ClipboardHistorySequentialPasteSequencer, ARunWorksOnTheTextsItStartedWith)
{
    ClipboardHistorySequentialPasteSequencer sequencer;
    EXPECT_EQ(sequencer.nextText(history({"A", "B"}), pasteAt(0), 60), QStringLiteral("A"));
    // A dictation delivered meanwhile is not part of this run.
    EXPECT_EQ(sequencer.nextText(history({"NEW", "A", "B"}), pasteAt(1), 60), QStringLiteral("B"));
    // The list passed in now holds three texts, but the run started with two and ends after them.
    EXPECT_EQ(sequencer.nextText(history({"NEW", "A", "B"}), pasteAt(2), 60), std::nullopt);
    // The last text was handed out at 1 s, so 69 s have passed. The new run takes the list as it
    // is now and begins with "NEW".
    EXPECT_EQ(sequencer.nextText(history({"NEW", "A", "B"}), pasteAt(70), 60),
              QStringLiteral("NEW"));
}

namespace {

// An empty keyCode or modifiers means the setting is absent from the defaults, which is different
// from a stored 0.
struct HotkeyCase {
    const char* name;
    std::optional<qint64> keyCode;
    std::optional<qint64> modifiers;
    std::optional<DictationHotkey> expected;
};

class StoredSequentialPasteHotkey : public ::testing::TestWithParam<HotkeyCase> {};

} // namespace

TEST_P(StoredSequentialPasteHotkey, IsReadOnlyWhenUsable)
{
    const HotkeyCase row = GetParam();
    platform::InMemoryUserDefaults defaults;
    using Store = UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore;
    // Values are written straight to the defaults instead of through the store's own save, so that
    // rows can hold combinations that the store must reject on reading.
    if (row.keyCode) {
        defaults.setInteger(Store::keyCodeKey, *row.keyCode);
    }
    if (row.modifiers) {
        defaults.setInteger(Store::modifiersKey, *row.modifiers);
    }
    EXPECT_EQ(Store(defaults).loadSequentialPasteHotkey(), row.expected);
}

// Unknown modifier bits are dropped before the combination is judged. 0x101 keeps 1 and is usable
// with a letter; 0x100 leaves 0, and a letter without modifiers is refused just like a stored 0.
// The function key with 0 does come back from the store: turning it down is left to the service,
// which can then show a warning.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredSequentialPasteHotkey,
    ::testing::Values(HotkeyCase{"letterWithControlShift", 9, 12,
                                 DictationHotkey{DictationHotkeyKey::v, HotkeyModifiers(12)}},
                      HotkeyCase{"unknownKeyCode", 53, 4, std::nullopt},
                      HotkeyCase{"keyCodeWithoutModifiers", 9, std::nullopt, std::nullopt},
                      HotkeyCase{"noKeyCode", std::nullopt, 4, std::nullopt},
                      HotkeyCase{"fnAloneIsReturned", 63, 0,
                                 DictationHotkey{DictationHotkeyKey::function, HotkeyModifiers(0)}},
                      HotkeyCase{"extraBitsDropped", 35, 0x101,
                                 DictationHotkey{DictationHotkeyKey::p, HotkeyModifiers(1)}},
                      HotkeyCase{"letterWithOnlyExtraBits", 35, 0x100, std::nullopt},
                      HotkeyCase{"letterWithNoModifiers", 35, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserDefaultsClipboardHistorySequentialPasteSettingsStore, TimeOutFallsBackToOneMinute)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsClipboardHistorySequentialPasteSettingsStore store(defaults);
    EXPECT_EQ(store.loadClipboardHistorySequenceTimeout(),
              ClipboardHistorySequenceTimeout::minute1);
    // A stored text that matches no known choice is treated like a missing one, so the minute
    // stays in force.
    defaults.setString(UserDefaultsClipboardHistorySequentialPasteSettingsStore::timeoutKey,
                       QStringLiteral("5-minutes"));
    EXPECT_EQ(store.loadClipboardHistorySequenceTimeout(),
              ClipboardHistorySequenceTimeout::minute1);
    store.saveClipboardHistorySequenceTimeout(ClipboardHistorySequenceTimeout::seconds30);
    EXPECT_EQ(
        defaults.stringValue(UserDefaultsClipboardHistorySequentialPasteSettingsStore::timeoutKey),
        QStringLiteral("30-seconds"));
    EXPECT_EQ(seconds(store.loadClipboardHistorySequenceTimeout()), 30.0);
}

namespace {

// The sequential-paste service over the real registrar, stores and output handler, with
// in-memory platform backends.
class SequentialPasteService : public ::testing::Test {
protected:
    // history_ already exists when this runs, so it has to load() after the stores are filled. The
    // hotkey must be stored before makeService(), whose start() registers it.
    void SetUp() override
    {
        historySettings_.saveClipboardHistoryEnabled(true);
        historyStore_.saveClipboardHistoryEntries(history({"A", "B", "C"}));
        history_.load();
        hotkeyStore_.saveSequentialPasteHotkey(
            DictationHotkey{DictationHotkeyKey::p,
                            HotkeyModifiers(HotkeyModifiers::control | HotkeyModifiers::option)});
    }

    // Kept out of SetUp so that a test can first change the stores or make a backend fail. The
    // callbacks capture the fixture, and the tests hold the service in a local variable, so it is
    // gone before the members it uses.
    std::unique_ptr<ClipboardHistorySequentialPaste> makeService()
    {
        auto service = std::make_unique<ClipboardHistorySequentialPaste>(
            ClipboardHistorySequentialPaste::Services{history_, timeoutStore_, hotkeyStore_,
                                                      registrar_, conflicts_, output_, permission_,
                                                      alerts_, [this] { ++settingsOpened_; },
                                                      [this] {
                                                          // Read anew at each call, so assigning now_ moves
                                                          // the service's clock.
                                                          return now_;
                                                      }});
        service->start();
        return service;
    }

    // Sends a key-down to the first registration and returns false when there is none. The id is
    // looked up at each press, so it stays right after the hotkey has been registered again. True
    // means the event was delivered, not that something was pasted.
    bool press()
    {
        const auto registrations = hotKeys_.registrations();
        if (registrations.empty()) {
            return false;
        }
        hotKeys_.deliverEvent(registrations.front().id, platform::HotKeyEventKind::pressed);
        return true;
    }

    platform::InMemoryUserDefaults defaults_;
    UserDefaultsClipboardHistoryStore historyStore_{defaults_};
    UserDefaultsClipboardHistorySettingsStore historySettings_{defaults_};
    // The history's own clock stands still; now_ drives the service alone.
    ClipboardHistory history_{historyStore_, historySettings_, [] {
                                  return start;
                              }};
    UserDefaultsClipboardHistorySequentialPasteSettingsStore timeoutStore_{defaults_};
    UserDefaultsClipboardHistorySequentialPasteHotkeySettingsStore hotkeyStore_{defaults_};
    platform::InMemoryGlobalHotKeys hotKeys_;
    X11GlobalHotkeyRegistrar registrar_{hotKeys_};
    KnownHotkeyConflictChecker conflicts_;
    platform::InMemoryPasteboard pasteboard_;
    platform::InMemoryPasteKeystrokeSynthesizer keystrokes_;
    SystemTranscriptionOutputHandler output_{pasteboard_, keystrokes_};
    // Uses the same keystroke backend as output_, so making it unavailable takes away the paste
    // and the trust together.
    SystemAccessibilityPermissionController permission_{keystrokes_};
    test::RecordingAlertPresenter alerts_;
    int settingsOpened_ = 0;
    QDateTime now_ = start;
};

} // namespace

TEST_F(SequentialPasteService, EachPressPastesTheNextTextThroughThePasteboard)
{
    QStringList pasted;
    // Reads the pasteboard at the moment the paste is posted, which proves that the text was
    // copied before the keystroke and not after it.
    keystrokes_.setOnPaste([&] { pasted << pasteboard_.string().value_or(QString()); });
    auto service = makeService();
    ASSERT_EQ(hotKeys_.registrations().size(), 1U);
    // The presses are 10 s apart, well within the default minute, so they form one run. The fourth
    // reaches the service but finds the three texts used up and pastes nothing.
    for (int second : {0, 10, 20, 30}) {
        now_ = pasteAt(second);
        ASSERT_TRUE(press());
    }
    EXPECT_EQ(pasted, (QStringList{"A", "B", "C"}));
}

TEST_F(SequentialPasteService, ChangingTheTimeOutStartsANewRun)
{
    auto service = makeService();
    press();
    EXPECT_EQ(pasteboard_.string(), QStringLiteral("A"));
    service->setSequenceTimeout(ClipboardHistorySequenceTimeout::minutes3);
    EXPECT_EQ(timeoutStore_.loadClipboardHistorySequenceTimeout(),
              ClipboardHistorySequenceTimeout::minutes3);
    // The clock has not moved since the first press, so without a reset this one would give "B".
    press();
    EXPECT_EQ(pasteboard_.string(), QStringLiteral("A"));
}

TEST_F(SequentialPasteService, SwitchingTheHistoryOffUnregistersAndEndsTheRun)
{
    auto service = makeService();
    press();
    history_.setEnabled(false);
    EXPECT_TRUE(hotKeys_.registrations().empty());
    // With no registration left there is nothing to press, so the handler is called directly, as
    // if a late key event arrived. The count stays at the one paste made before the switch.
    service->handleClipboardHistorySequentialPasteHotkeyKeyDown();
    EXPECT_EQ(keystrokes_.postedCount(), 1);
    // The service follows the history's switch by itself: the stored hotkey is registered again
    // without another start().
    history_.setEnabled(true);
    ASSERT_EQ(hotKeys_.registrations().size(), 1U);
    // No time has passed here either, so "A" shows that the run was ended and not merely paused.
    press();
    EXPECT_EQ(pasteboard_.string(), QStringLiteral("A"));
}

TEST_F(SequentialPasteService, FnAloneIsRefusedWithItsWarning)
{
    // The store accepts and returns this hotkey, so the refusal seen here is the service's own.
    hotkeyStore_.saveSequentialPasteHotkey(
        DictationHotkey{DictationHotkeyKey::function, HotkeyModifiers()});
    auto service = makeService();
    EXPECT_TRUE(hotKeys_.registrations().empty());
    EXPECT_EQ(
        service->clipboardHistorySequentialPasteHotkeyWarningMessage(),
        QStringLiteral(
            "Fn alone isn't supported for sequential paste. Choose a shortcut with modifiers."));
    // Clearing has to remove the warning as well as the stored value; otherwise the message would
    // speak of a hotkey that is no longer set.
    service->clearHotkey();
    EXPECT_TRUE(service->clipboardHistorySequentialPasteHotkeyWarningMessage().isEmpty());
    EXPECT_FALSE(hotkeyStore_.loadSequentialPasteHotkey().has_value());
}

TEST_F(SequentialPasteService, AFailedRegistrationShowsItsMessage)
{
    // Set before makeService(), because the registration is tried inside start().
    hotKeys_.setRegistrationFailure(QStringLiteral("X error 10"));
    auto service = makeService();
    EXPECT_FALSE(service->clipboardHistorySequentialPasteHotkeyWarningMessage().isEmpty());
    EXPECT_TRUE(service->clipboardHistorySequentialPasteHotkeyWarningMessage().contains(
        QStringLiteral("X error 10")));
    // A failed start does not block the service: once the backend accepts again, saving another
    // hotkey registers it.
    hotKeys_.setRegistrationFailure(std::nullopt);
    service->saveHotkey(
        DictationHotkey{DictationHotkeyKey::k, HotkeyModifiers(HotkeyModifiers::control)});
    EXPECT_EQ(hotKeys_.registrations().size(), 1U);
}

TEST_F(SequentialPasteService, WithoutTrustTheAlertShowsAtMostOnceInTenSeconds)
{
    // Four texts for four presses. With the three from SetUp the run would be used up before the
    // press at 10 s.
    historyStore_.saveClipboardHistoryEntries(history({"A", "B", "C", "D"}));
    history_.load();
    keystrokes_.setAvailable(false);
    auto service = makeService();
    for (double second : {0.0, 4.0, 9.9}) {
        now_ = pasteAt(second);
        press();
    }
    ASSERT_EQ(alerts_.presented.size(), 1U);
    EXPECT_EQ(alerts_.presented.front(), AccessibilityPermissionAlertConfiguration::standard());
    // The run advanced although nothing was pasted: the text is on the pasteboard.
    EXPECT_EQ(pasteboard_.string(), QStringLiteral("C"));
    EXPECT_EQ(keystrokes_.postedCount(), 0);

    // Exactly ten seconds after the first alert is late enough. The interval counts from the alert
    // that was shown, not from the suppressed presses: measured from the one at 9.9 s, only 0.1 s
    // would have passed.
    now_ = pasteAt(10.0);
    press();
    EXPECT_EQ(alerts_.presented.size(), 2U);
    alerts_.openSettingsOfLast();
    EXPECT_EQ(settingsOpened_, 1);
}

TEST_F(SequentialPasteService, ARefusedCopyPastesNothing)
{
    pasteboard_.simulateExternalCopy(QStringLiteral("another program's text"));
    pasteboard_.setRefusesWrites(true);
    auto service = makeService();
    ASSERT_TRUE(press());
    // Pasting after a refused copy would insert the other program's text. Trust is not the problem
    // here, so no alert may appear either.
    EXPECT_EQ(keystrokes_.postedCount(), 0);
    EXPECT_TRUE(alerts_.presented.empty());

    pasteboard_.setRefusesWrites(false);
    ASSERT_TRUE(press());
    EXPECT_EQ(keystrokes_.postedCount(), 1);
    // The refused press had already used up "A", so the run goes on with "B".
    EXPECT_EQ(pasteboard_.string(), QStringLiteral("B"));
}

TEST_F(SequentialPasteService, AFailedPasteWhileTrustedShowsNoAlert)
{
    // The backend stays available and so still counts as trusted; just the posting fails. An alert
    // about permission would mislead the user, and the text remains on the pasteboard.
    keystrokes_.setFailsToPost(true);
    auto service = makeService();
    press();
    EXPECT_TRUE(alerts_.presented.empty());
    EXPECT_EQ(pasteboard_.string(), QStringLiteral("A"));
}
