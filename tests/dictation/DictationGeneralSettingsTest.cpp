// The general preference setters through the controller, over the real settings document:
// what each clamps, publishes and stores, what a restart reads back, and the analytics
// consent against a local capture service.
#include "ControllerHarness.h"

#include "account/DevelopmentBypassAuthSessionManager.h"
#include "meetings/UserDefaultsMeetingCaptureSettingsStore.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "storage/AnalyticsClient.h"
#include "storage/PostHogAnalyticsTracker.h"
#include "support/LocalHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::ControllerStores;

class DictationGeneralSettingsTest : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a config home
    // that could not be created.
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    // The dependencies are taken from whatever stores points to at this moment, so a controller
    // made after restart() works on the newly read document.
    std::unique_ptr<DictationMenuController> makeController()
    {
        return std::make_unique<DictationMenuController>(stores->dependencies(registrar));
    }

    // The program as the next launch sees it: the document written out and read anew.
    void restart()
    {
        // The write has to succeed before the stores go, or the reread would show old values. A
        // failure returns from restart() only; the calling test goes on with the old stores still
        // in place.
        ASSERT_TRUE(stores->defaults.flush());
        // Dropped first on purpose: assigning the new object directly would construct it while the
        // old one was still alive, and two sets of stores would have the same document open.
        stores.reset();
        stores = std::make_unique<ControllerStores>(home.configHome());
    }

    // Declared before stores because its configHome() is used to build them; destruction runs in
    // reverse, so the directory outlives the stores.
    test::TemporaryHome home;
    std::unique_ptr<ControllerStores> stores =
        std::make_unique<ControllerStores>(home.configHome());
    // Must precede the registrar, which is built on it. Neither is replaced by restart(), so
    // controllers before and after a restart get the same registrar.
    platform::InMemoryGlobalHotKeys system;
    X11GlobalHotkeyRegistrar registrar{system};
};

// One row of the clamp table: where the value is stored, how to set and read it, and what goes in
// and should come out. Everything travels as double so that a font size of 18.5 and whole seconds
// can share one test body.
struct ClampCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char* name;
    QString key;
    std::function<void(DictationMenuController&, double)> set;
    std::function<double(const DictationMenuController&)> published;
    // May lie outside the permitted range; when it equals expected, the row shows that a valid
    // value passes through unchanged.
    double requested;
    double expected;
};

// Joins the fixture with the table row. gtest constructs a new fixture object for each row, so
// keys that one row writes or removes do not reach the next.
class GeneralSettingClampTest : public DictationGeneralSettingsTest,
                                public testing::WithParamInterface<ClampCase> {};

// Traced with the first font row: 30 is asked, 24 is published and stored, one signal is sent.
// With the key removed, asking for 30 and then 24 leaves it absent. The key is put back, the
// document is reopened, and a new controller reads 24.
TEST_P(GeneralSettingClampTest, ClampsPublishesStoresOnceAndSurvivesARestart)
{
    const ClampCase& c = GetParam();
    {
        // The inner block limits this controller's life, so it is gone before restart() below
        // replaces the stores it uses.
        auto controller = makeController();
        int changes = 0;
        // A lambda connected without a context object runs inside the emit itself, so the count is
        // current as soon as a setter returns.
        QObject::connect(controller.get(), &DictationMenuController::settingsChanged,
                         [&changes] { ++changes; });
        c.set(*controller, c.requested);
        // Exact comparison of doubles is fine here: 18.5 and the whole numbers in the table are
        // represented without rounding.
        EXPECT_EQ(c.published(*controller), c.expected);
        // Whole seconds are stored as integers, the font size as a number.
        EXPECT_EQ(stores->defaults.doubleValue(c.key), c.expected);
        EXPECT_EQ(changes, 1);

        // The same request again is the published value: nothing is written or announced.
        stores->defaults.removeObject(c.key);
        // Shows that the comparison uses the clamped value. A request of 30 differs from the
        // published 24, so a comparison with the raw request would save again and the removed key
        // would come back.
        c.set(*controller, c.requested);
        EXPECT_FALSE(stores->defaults.contains(c.key));
        EXPECT_EQ(changes, 1);
        // The limit itself is now the request, for instance 24 after 30. It also equals what is
        // published and must not cause a write.
        c.set(*controller, c.expected);
        EXPECT_FALSE(stores->defaults.contains(c.key));
        // Restores what the removal above took out. Without it the restart would find no value,
        // and a row such as 45 seconds would read back the default of 30.
        stores->defaults.setDouble(c.key, c.expected);
    }
    restart();
    auto controller = makeController();
    // No setter has been called on this controller, so the value can only come from the reread
    // document.
    EXPECT_EQ(c.published(*controller), c.expected);
}

// Adapters with the signatures ClampCase needs. The font size is passed on as a double, fractions
// included.
const auto fontSize = [](DictationMenuController& c, double s) {
    c.setLiveTranslationWindowFontSize(s);
};
const auto fontSizeValue = [](const DictationMenuController& c) {
    return c.liveTranslationWindowFontSize();
};
// The cast cuts toward zero, which loses nothing for the whole seconds used in the table. Negative
// values pass through unchanged, so the clamping is left to the controller.
const auto dictationAutoStop = [](DictationMenuController& c, double s) {
    c.setDictationSilenceAutoStopSeconds(static_cast<int>(s));
};
const auto dictationAutoStopValue = [](const DictationMenuController& c) {
    return c.dictationSilenceAutoStopSeconds();
};
const auto notesAutoStop = [](DictationMenuController& c, double s) {
    c.setNotesSilenceAutoStopSeconds(static_cast<int>(s));
};
const auto notesAutoStopValue = [](const DictationMenuController& c) {
    return c.notesSilenceAutoStopSeconds();
};
// This limit has a wider range than the two auto-stops: 100000 comes back as 86400, while they end
// at 3600.
const auto sessionPrompt = [](DictationMenuController& c, double s) {
    c.setSessionSilencePromptSeconds(static_cast<int>(s));
};
const auto sessionPromptValue = [](const DictationMenuController& c) {
    return c.sessionSilencePromptSeconds();
};
// The keys are spelled out here as literal text, so storing a setting under another name makes the
// table fail. Such a change would also lose the values already saved in users' documents.
const QString fontKey = QStringLiteral("dictation.recording.window.translation.font.size");
const QString dictationKey = QStringLiteral("dictation.autoStop.silence.seconds");
const QString notesKey = QStringLiteral("dictation.notes.autoStop.silence.seconds");
const QString sessionKey = QStringLiteral("dictation.session.silence.prompt.seconds");

// The rows probe both sides of three ranges: 12 to 24 for the font size, 0 to 3600 for the
// auto-stops and 0 to 86400 for the session prompt. The row with 3601 tests the first value past a
// limit, and the in-range rows catch a clamp that is too eager. The closing lambda turns each
// row's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Table, GeneralSettingClampTest,
    testing::Values(
        ClampCase{"FontSizeAboveTheLargest", fontKey, fontSize, fontSizeValue, 30, 24},
        ClampCase{"FontSizeBelowTheSmallest", fontKey, fontSize, fontSizeValue, 8, 12},
        ClampCase{"FontSizeAtTheSmallest", fontKey, fontSize, fontSizeValue, 12, 12},
        ClampCase{"FontSizeInRange", fontKey, fontSize, fontSizeValue, 18.5, 18.5},
        ClampCase{"DictationAutoStopBelowZero", dictationKey, dictationAutoStop,
                  dictationAutoStopValue, -5, 0},
        ClampCase{"DictationAutoStopAboveAnHour", dictationKey, dictationAutoStop,
                  dictationAutoStopValue, 5000, 3600},
        ClampCase{"DictationAutoStopInRange", dictationKey, dictationAutoStop,
                  dictationAutoStopValue, 45, 45},
        ClampCase{"NotesAutoStopBelowZero", notesKey, notesAutoStop, notesAutoStopValue, -1, 0},
        ClampCase{"NotesAutoStopAboveAnHour", notesKey, notesAutoStop, notesAutoStopValue, 3601,
                  3600},
        ClampCase{"SessionPromptAboveADay", sessionKey, sessionPrompt, sessionPromptValue, 100000,
                  86400},
        ClampCase{"SessionPromptBelowZero", sessionKey, sessionPrompt, sessionPromptValue, -3, 0},
        ClampCase{"SessionPromptInRange", sessionKey, sessionPrompt, sessionPromptValue, 90, 90}),
    [](const testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.name); });

// The two auto-stop limits are saved as a pair. Setting only the notes limit to 200 also puts 30
// under the dictation key, although nobody chose that value.
TEST_F(DictationGeneralSettingsTest, BothAutoStopLimitsAreWrittenTogether)
{
    auto controller = makeController();
    controller->setNotesSilenceAutoStopSeconds(200);
    // The untouched dictation limit is written with its published default.
    EXPECT_EQ(stores->defaults.integerValue(dictationKey), 30);
    EXPECT_EQ(stores->defaults.integerValue(notesKey), 200);
}

// Clamping must happen on reading too, not just in the setters, because the document can hold
// values that no setter let through.
TEST_F(DictationGeneralSettingsTest, StoredValuesOutOfRangeAreClampedWhenRead)
{
    // Written straight into the document before a controller exists, so no setter can have
    // corrected the value: -40 must read as 0, 99999 as 3600 and 999999 as 86400.
    stores->defaults.setInteger(dictationKey, -40);
    stores->defaults.setInteger(notesKey, 99999);
    stores->defaults.setInteger(sessionKey, 999999);
    auto controller = makeController();
    EXPECT_EQ(controller->dictationSilenceAutoStopSeconds(), 0);
    EXPECT_EQ(controller->notesSilenceAutoStopSeconds(), 3600);
    EXPECT_EQ(controller->sessionSilencePromptSeconds(), 86400);
}

// Runs on an empty document. The three defaults in seconds differ from each other (30, 120 and
// 600), so mixed-up settings would show. Analytics starts as off: consent has to be given, not
// withdrawn.
TEST_F(DictationGeneralSettingsTest, DefaultsWhenNothingIsStored)
{
    auto controller = makeController();
    EXPECT_EQ(controller->dictationSilenceAutoStopSeconds(), 30);
    EXPECT_EQ(controller->notesSilenceAutoStopSeconds(), 120);
    EXPECT_EQ(controller->sessionSilencePromptSeconds(), 600);
    EXPECT_EQ(controller->taskbarPresentationPolicy(), TaskbarPresentationPolicy::visible);
    EXPECT_EQ(controller->dictationLanguage(), DictationLanguage::automatic);
    EXPECT_FALSE(controller->isAnalyticsEnabled());
}

// Follows one setting through its whole life: published at once, stored as text, left alone when
// repeated, and read by the next controller.
TEST_F(DictationGeneralSettingsTest, DictationLanguageIsPublishedStoredAndReadAtStart)
{
    auto controller = makeController();
    controller->setDictationLanguage(DictationLanguage::korean);
    EXPECT_EQ(controller->dictationLanguage(), DictationLanguage::korean);
    // The stored form is the word, not the enum's number, and later launches depend on this exact
    // spelling.
    EXPECT_EQ(stores->defaults.stringValue(QStringLiteral("dictation.language")),
              QStringLiteral("korean"));
    // With the key gone, a needless save of the same language would show itself by bringing the
    // key back.
    stores->defaults.removeObject(QStringLiteral("dictation.language"));
    controller->setDictationLanguage(DictationLanguage::korean);
    EXPECT_FALSE(stores->defaults.contains(QStringLiteral("dictation.language")));
    controller->setDictationLanguage(DictationLanguage::english);
    // Reads through a store of the harness instead of the controller, so the change must have
    // reached storage and not just the controller's own state.
    EXPECT_EQ(stores->stopLanguageStore.loadDictationLanguage(), DictationLanguage::english);

    // The controller ends with the run: it holds the stores that the restart replaces.
    controller.reset();
    restart();
    // The temporary controller lives until the end of this statement, well before the fixture
    // takes down the stores.
    EXPECT_EQ(makeController()->dictationLanguage(), DictationLanguage::english);
}

// The order matters: the desktop is asked first, and only after it accepts is the policy published
// and stored.
TEST_F(DictationGeneralSettingsTest, TaskbarPolicyChangesOnlyWhenTheDesktopTakesIt)
{
    const QString key = QStringLiteral("app.launch.dockPresentationPolicy");
    auto controller = makeController();
    // Makes the harness refuse the policy. It still records the attempt, which is how the test
    // sees that the desktop was asked.
    stores->desktopAcceptsTaskbarPolicy = false;
    controller->setTaskbarEntryVisible(false);
    EXPECT_EQ(stores->appliedTaskbarPolicies, std::vector{TaskbarPresentationPolicy::hidden});
    // A refused policy leaves no trace. Had it been stored, the next launch would read hidden
    // although the desktop never took it.
    EXPECT_EQ(controller->taskbarPresentationPolicy(), TaskbarPresentationPolicy::visible);
    EXPECT_FALSE(stores->defaults.contains(key));

    // The same request is accepted now. It is not taken for a repeat, since the refused attempt
    // left the published policy at visible.
    stores->desktopAcceptsTaskbarPolicy = true;
    controller->setTaskbarEntryVisible(false);
    EXPECT_EQ(controller->taskbarPresentationPolicy(), TaskbarPresentationPolicy::hidden);
    EXPECT_EQ(stores->defaults.stringValue(key), QStringLiteral("hidden"));
    // The published policy again asks the desktop nothing.
    controller->setTaskbarEntryVisible(false);
    // Three calls asked for hidden but the desktop saw two: the refused one and the accepted one.
    EXPECT_EQ(stores->appliedTaskbarPolicies.size(), 2u);

    // The controller holds the stores: it goes before they do, as at a real quit.
    controller.reset();
    restart();
    auto next = makeController();
    EXPECT_EQ(next->taskbarPresentationPolicy(), TaskbarPresentationPolicy::hidden);
    // The restart also replaced the harness's desktop switch and its record, so this call starts
    // from their initial state.
    next->setTaskbarEntryVisible(true);
    EXPECT_EQ(stores->defaults.stringValue(key), QStringLiteral("visible"));
}

// Scope and microphone flag form one record. A change to either saves both, and a call that
// changes neither saves and announces nothing.
TEST_F(DictationGeneralSettingsTest, MeetingCaptureSettersStoreBothFieldsOnlyWhenOneChanges)
{
    const QString scopeKey = QStringLiteral("meeting.capture.scope");
    const QString microphoneKey = QStringLiteral("meeting.capture.includes_microphone");
    // Built over the current document and handed to the controller by pointer, so it must outlive
    // that controller. It belongs to this document only; after the restart a new store is needed.
    UserDefaultsMeetingCaptureSettingsStore captureSettings(stores->defaults);
    auto dependencies = stores->dependencies(registrar);
    dependencies.meetingCaptureSettingsStore = &captureSettings;
    // Made by hand because makeController() offers no place for the additional store.
    auto controller = std::make_unique<DictationMenuController>(dependencies);
    int changes = 0;
    QObject::connect(controller.get(), &DictationMenuController::settingsChanged,
                     [&changes] { ++changes; });

    controller->setMeetingCaptureScope(MeetingCaptureScope::allApps);
    EXPECT_EQ(controller->meetingCaptureSettings().captureScope, MeetingCaptureScope::allApps);
    EXPECT_EQ(stores->defaults.stringValue(scopeKey), toRawValue(MeetingCaptureScope::allApps));
    // The whole record is saved: the untouched flag is written with its current value.
    EXPECT_EQ(stores->defaults.boolValue(microphoneKey),
              controller->meetingCaptureSettings().includesMicrophone);
    EXPECT_EQ(changes, 1);

    // The values already held write and announce nothing.
    stores->defaults.removeObject(scopeKey);
    // Both keys are removed, since a save writes the pair; either one coming back would reveal a
    // needless write.
    stores->defaults.removeObject(microphoneKey);
    controller->setMeetingCaptureScope(MeetingCaptureScope::allApps);
    controller->setMeetingCaptureIncludesMicrophone(
        controller->meetingCaptureSettings().includesMicrophone);
    EXPECT_FALSE(stores->defaults.contains(scopeKey));
    EXPECT_FALSE(stores->defaults.contains(microphoneKey));
    EXPECT_EQ(changes, 1);

    // Derived from the current value, so the next call is a real change whichever default the flag
    // has.
    const bool flipped = !controller->meetingCaptureSettings().includesMicrophone;
    controller->setMeetingCaptureIncludesMicrophone(flipped);
    EXPECT_EQ(stores->defaults.boolValue(microphoneKey), flipped);
    // The scope key was removed above, so finding it again proves that the microphone setter wrote
    // the whole record.
    EXPECT_EQ(stores->defaults.stringValue(scopeKey), toRawValue(MeetingCaptureScope::allApps));
    EXPECT_EQ(changes, 2);

    controller.reset();
    restart();
    UserDefaultsMeetingCaptureSettingsStore reread(stores->defaults);
    // The old dependencies point into stores that no longer exist, so they are built again. That
    // overwrites the store pointer too, which is why it is set once more on the next line.
    dependencies = stores->dependencies(registrar);
    dependencies.meetingCaptureSettingsStore = &reread;
    const DictationMenuController next(dependencies);
    EXPECT_EQ(next.meetingCaptureSettings().captureScope, MeetingCaptureScope::allApps);
    EXPECT_EQ(next.meetingCaptureSettings().includesMicrophone, flipped);
}

// A session is a temporary mode on top of the saved one: recordingMode() reports session while
// dictationRecordingMode() keeps reporting toggle.
TEST_F(DictationGeneralSettingsTest, DictationRecordingModeShowsTheSavedModeDuringASession)
{
    // Saved before the controller is made, so that it starts out with toggle as its mode.
    stores->recordingModeStore.saveRecordingMode(DictationRecordingMode::toggle);
    auto controller = makeController();
    controller->setRecordingMode(DictationRecordingMode::session);
    EXPECT_EQ(controller->recordingMode(), DictationRecordingMode::session);
    EXPECT_EQ(controller->dictationRecordingMode(), DictationRecordingMode::toggle);
    // Picking an ordinary mode, unlike picking session, does replace the one that
    // dictationRecordingMode() shows.
    controller->setRecordingMode(DictationRecordingMode::pushToHold);
    EXPECT_EQ(controller->dictationRecordingMode(), DictationRecordingMode::pushToHold);
}

// The program's own tracker and client, sending to a capture service on 127.0.0.1.
class DictationAnalyticsConsentTest : public DictationGeneralSettingsTest {
protected:
    // The order counts: the route is set before the server listens, and the tracker is made last
    // because it needs the server's address.
    void SetUp() override
    {
        // The override hides the base version, so the check of the temporary home has to be called
        // explicitly.
        DictationGeneralSettingsTest::SetUp();
        server.route("POST", QStringLiteral("/batch/"),
                     [](const test::HttpRequest&) { return test::HttpResponse::json("{}"); });
        ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
        trackerStorage = std::make_unique<PostHogAnalyticsTracker>(
            client, QStringLiteral("phc_test_project"), server.url(QStringLiteral("/")).toString());
    }

    std::unique_ptr<DictationMenuController> makeTrackedController()
    {
        // Set on every call, before dependencies() is built from stores: restart() creates new
        // stores that know nothing of this account manager.
        stores->authManager = &accounts;
        auto dependencies = stores->dependencies(registrar);
        dependencies.analyticsTracker = &tracker();
        return std::make_unique<DictationMenuController>(dependencies);
    }

    // Every event and identify the service received, by name, in arrival order.
    QStringList received()
    {
        // Pushes out what is queued and waits up to ten seconds, so the list below is not read
        // while a batch is still on its way. The server keeps earlier requests, so each call
        // returns the names from the beginning of the test.
        EXPECT_TRUE(client.flushAndWait(10s));
        QStringList names;
        for (const test::HttpRequest& request : server.requests()) {
            // A body that is not the expected JSON gives an empty array in Qt and so adds no
            // names, rather than failing here.
            const auto batch = QJsonDocument::fromJson(request.body)
                                   .object()
                                   .value(QStringLiteral("batch"))
                                   .toArray();
            for (const QJsonValue& event : batch)
                names << event.toObject().value(QStringLiteral("event")).toString();
        }
        return names;
    }

    // Declared before the client and the tracker, hence destroyed after them: the service is still
    // there while they shut down.
    test::LocalHttpServer server;
    // Separate from the settings document, so restart() does not touch the client's own stored
    // state.
    platform::InMemoryUserDefaults clientStorage;
    AnalyticsClient client{clientStorage};
    std::unique_ptr<PostHogAnalyticsTracker> trackerStorage;
    // Usable only after SetUp() has created the tracker, which cannot be built earlier because it
    // takes the server's address.
    PostHogAnalyticsTracker& tracker() { return *trackerStorage; }
    DevelopmentBypassAuthSessionManager accounts{
        DevelopmentBypassAuthSessionManager::developmentUser(), std::nullopt};
};

// Actions of the controller that send analytics: a mode change and a code sign-in (an
// identify and its event).
void sendSomeAnalytics(DictationMenuController& controller)
{
    // Always picks a mode other than the current one, so each call is a real change: from toggle
    // to pushToHold, and from anything else to toggle.
    controller.setRecordingMode(controller.recordingMode() == DictationRecordingMode::toggle
                                    ? DictationRecordingMode::pushToHold
                                    : DictationRecordingMode::toggle);
    bool verified = false;
    controller.verifyEmailOTP(QStringLiteral("ada@example.com"), QStringLiteral("123456"),
                              [&verified] { verified = true; });
    // The sign-in reports through a callback, so the helper waits for it before the caller counts
    // events. ASSERT ends only this helper, not the calling test.
    ASSERT_TRUE(test::waitUntil([&] { return verified; }));
}

// Runs the same actions in three states: consent not loaded, loaded as off, and switched on. The
// exact list at the end shows that nothing from the first two was kept back and sent later.
TEST_F(DictationAnalyticsConsentTest, NothingLeavesBeforeConsentIsLoadedOrWhileNotOptedIn)
{
    auto controller = makeTrackedController();
    // The saved consent is not loaded yet: the client drops everything.
    sendSomeAnalytics(*controller);
    // Checks the queue as well as the server, since an event kept for later would still leave once
    // consent was given.
    EXPECT_EQ(client.queuedEventCount(), 0);
    // Loaded, and the user never opted in.
    tracker().setup(stores->analyticsConsentStore.loadAnalyticsEnabled());
    sendSomeAnalytics(*controller);
    EXPECT_EQ(client.queuedEventCount(), 0);
    EXPECT_TRUE(received().isEmpty());
    // Two sign-ins have taken place by now, yet the client must not have adopted the account's id
    // while consent was missing.
    EXPECT_FALSE(client.distinctId().contains(accounts.bypassUser().id));

    controller->setAnalyticsEnabled(true);
    EXPECT_TRUE(controller->isAnalyticsEnabled());
    EXPECT_EQ(stores->defaults.boolValue(QStringLiteral("analytics.consent.enabled")), true);
    sendSomeAnalytics(*controller);
    // The opt-in event comes first, followed by the mode change, the identify and the sign-in from
    // one run of the helper. Both order and number are checked.
    EXPECT_EQ(
        received(),
        (QStringList{QStringLiteral("analytics_opted_in"), QStringLiteral("recording_mode_changed"),
                     QStringLiteral("$identify"), QStringLiteral("sign_in_completed")}));
}

TEST_F(DictationAnalyticsConsentTest, OptingOutSendsItsEventFirstAndThenNothing)
{
    // Stored before the controller is made, so the controller and the tracker both start from the
    // same saved consent.
    stores->analyticsConsentStore.saveAnalyticsEnabled(true);
    auto controller = makeTrackedController();
    tracker().setup(stores->analyticsConsentStore.loadAnalyticsEnabled());
    ASSERT_TRUE(controller->isAnalyticsEnabled());
    const qsizetype before = received().size(); // the launch event of an opted-in client

    // The event about opting out has to go before the client is shut off, otherwise it would be
    // dropped like everything after it.
    controller->setAnalyticsEnabled(false);
    EXPECT_FALSE(controller->isAnalyticsEnabled());
    EXPECT_EQ(stores->defaults.boolValue(QStringLiteral("analytics.consent.enabled")), false);
    sendSomeAnalytics(*controller);
    // Setting the current value again sends nothing either.
    controller->setAnalyticsEnabled(false);
    // Skips the events counted before the opt-out. With one launch event, before is 1 and the
    // comparison starts at the second name; exactly one event may follow.
    EXPECT_EQ(received().mid(before), QStringList{QStringLiteral("analytics_opted_out")});

    // The controller ends with the run: it holds the stores that the restart replaces.
    controller.reset();
    restart();
    auto next = makeTrackedController();
    // The refusal must come from the stored setting, because this controller has never been told
    // to opt out.
    EXPECT_FALSE(next->isAnalyticsEnabled());
}

} // namespace
} // namespace rezuror
