// The controller's key handling with real X11 grabs, driven by XTest from a second client.
#include "ControllerHarness.h"

#include "platform/hotkeys/X11GlobalHotKeys.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace rezuror {
namespace {

using Calls = std::vector<std::string>;

// For printable Latin-1 characters an X11 keysym equals the character code, so Space is 0x20 and T
// is the code of the lowercase letter. Modifiers and Escape have keysyms in the 0xff00 range.
constexpr quint32 keysymSpace = 0x0020;
constexpr quint32 keysymT = 't';
constexpr quint32 keysymControlL = 0xffe3;
constexpr quint32 keysymShiftL = 0xffe1;
constexpr quint32 keysymEscape = 0xff1b;
// The core X11 error a server returns when another client already holds a grab on the same key and
// modifier combination.
constexpr quint8 badAccess = 10;

// Another application on the same display: it types with XTest and tries to take keys.
class Typist {
public:
    // Opens a connection of its own, because X11 refuses a grab only when a different client holds
    // it; a probe on the program's connection would succeed and prove nothing. The null name makes
    // xcb read DISPLAY, and the root window is that of the first screen.
    Typist()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        symbols_ = xcb_key_symbols_alloc(connection_);
    }
    ~Typist()
    {
        // The symbol table was allocated from this connection, so it goes first.
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }
    // Several keycodes can produce one keysym; the first of the list is used. Returns 0, which is
    // no valid keycode, when the keyboard map lacks the keysym.
    xcb_keycode_t keycode(quint32 keysym)
    {
        // xcb allocates the list with malloc and leaves it to the caller, hence std::free as the
        // deleter.
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
            xcb_key_symbols_get_keycode(symbols_, keysym), &std::free);
        return codes ? codes.get()[0] : 0;
    }
    void key(quint32 keysym, bool press)
    {
        // XTest input is handled by the server like that of a real keyboard, so it triggers
        // passive grabs, which events sent with xcb_send_event would not.
        xcb_test_fake_input(connection_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode(keysym),
                            XCB_CURRENT_TIME, root_, 0, 0, 0);
        // The reply is discarded, so this call does not wait for the server. Tests must therefore
        // wait for the effect of a key instead of checking right after it.
        xcb_discard_reply(connection_, xcb_get_input_focus(connection_).sequence);
        xcb_flush(connection_);
    }
    // Presses the modifiers before the key, so that the key event carries their state and can
    // match a grab, and releases in mirror order. For Ctrl+Shift+Space the press is Ctrl, Shift,
    // Space and the release is Space, Shift, Ctrl.
    void chord(std::initializer_list<quint32> modifiers, quint32 keysym, bool press)
    {
        if (press) {
            for (quint32 modifier : modifiers)
                key(modifier, true);
            key(keysym, true);
        } else {
            key(keysym, false);
            for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
                key(*it, false);
        }
    }
    // Whether this client could grab the key without modifiers, that is whether the key
    // would reach applications. The grab is given back at once.
    bool canGrab(quint32 keysym)
    {
        // The modifier mask passed below is 0, so the probe conflicts with a grab on the bare key
        // and says nothing about combinations such as Ctrl+Escape.
        const xcb_keycode_t code = keycode(keysym);
        // A checked request waits for the server's verdict: null when the grab was granted,
        // otherwise an error that the caller must free.
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 1, root_, 0, code, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_ASYNC));
        const bool taken = error && error->error_code == badAccess;
        std::free(error);
        // Without this the probe itself would keep the key and change what the next steps of the
        // test see.
        if (!taken)
            xcb_ungrab_key(connection_, code, root_, 0);
        // The ungrab is only buffered until now; unflushed, the server would go on treating the
        // key as taken.
        xcb_flush(connection_);
        return !taken;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
};

class DictationHotkeyTriggersX11Test : public testing::Test {
protected:
    // Only what the controller needs is prepared here. The controller itself is made by start(),
    // after the test has named its recording mode.
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        ASSERT_TRUE(home.isValid());
        hotKeys = std::make_unique<platform::X11GlobalHotKeys>();
        registrar = std::make_unique<X11GlobalHotkeyRegistrar>(*hotKeys);
        // The Ctrl+T saved next has to agree with the chord that translation() types.
        stores = std::make_unique<test::ControllerStores>(home.configHome());
        stores->translationHotkeyStore.saveTranslationHotkey(
            {DictationHotkeyKey::t, HotkeyModifiers(HotkeyModifiers::control)});
    }
    void TearDown() override
    {
        // Reverse order of construction: the controller was given the registrar, and the registrar
        // was built on the hot keys. The stores stay alive until the fixture goes, after the
        // controller that uses them.
        controller.reset();
        registrar.reset();
        hotKeys.reset();
    }

    // Fills the stores first and builds the controller last, so that its constructor already finds
    // the mode, the model and both keys.
    void start(DictationRecordingMode mode)
    {
        stores->recordingModeStore.saveRecordingMode(mode);
        // A start needs the local model of offline dictation.
        ASSERT_TRUE(stores->modelStore
                        .markModelDownloaded(stores->catalog.availableModels().front().id,
                                             std::nullopt)
                        .has_value());
        // A translation press needs both keys: the live stream's and the translation's.
        stores->modesProviderKeyStore.saveProviderAPIKey(QStringLiteral("dg-x11-test"),
                                                         CloudSTTProvider::deepgram);
        stores->translationKeyStore.saveTranslationAPIKey(QStringLiteral("AIza-x11-test"));
        controller = std::make_unique<DictationMenuController>(stores->dependencies(*registrar));
        stores->controller = controller.get();
        controller->setRecordingMode(mode);
    }

    // Ctrl+Shift+Space, the default dictation shortcut.
    void dictation(bool press) { typist.chord({keysymControlL, keysymShiftL}, keysymSpace, press); }
    void translation(bool press) { typist.chord({keysymControlL}, keysymT, press); }

    // Compares the whole history in order, so an unexpected extra call makes the wait run out
    // after five seconds. Waiting also runs the event loop, which the key events need to reach the
    // controller.
    bool waitForCalls(const Calls& expected)
    {
        return test::waitUntil([&] { return stores->capture.calls == expected; },
                               std::chrono::seconds(5));
    }
    test::TemporaryHome home;
    Typist typist;
    std::unique_ptr<platform::X11GlobalHotKeys> hotKeys;
    std::unique_ptr<X11GlobalHotkeyRegistrar> registrar;
    std::unique_ptr<test::ControllerStores> stores;
    std::unique_ptr<DictationMenuController> controller;
};

TEST_F(DictationHotkeyTriggersX11Test, PushToHoldRecordsWhileHeld)
{
    start(DictationRecordingMode::pushToHold);
    // A baseline: if some other client held Escape already, the refused grab below would prove
    // nothing about the controller.
    EXPECT_TRUE(typist.canGrab(keysymEscape));
    dictation(true);
    ASSERT_TRUE(waitForCalls({"start:dictation"}));
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    EXPECT_FALSE(typist.canGrab(keysymEscape)) << "Escape is held while recording";
    dictation(false);
    ASSERT_TRUE(waitForCalls({"start:dictation", "stop:dictation"}));
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_TRUE(typist.canGrab(keysymEscape)) << "Escape reaches other applications when idle";
}

TEST_F(DictationHotkeyTriggersX11Test, PushToHoldTranslationStopsOnItsRelease)
{
    start(DictationRecordingMode::pushToHold);
    translation(true);
    ASSERT_TRUE(waitForCalls({"start:translation"}));
    // The dictation release does not end a translation.
    dictation(true);
    // Both chords share Ctrl, so this release lifts it while T is still down. The T release that
    // follows arrives without any modifier and still has to end the translation.
    dictation(false);
    translation(false);
    ASSERT_TRUE(waitForCalls({"start:translation", "stop:translation"}));
}

TEST_F(DictationHotkeyTriggersX11Test, ToggleStartsOnFirstPressAndStopsOnSecond)
{
    // In this mode a press and release pair counts as one step. The release at the end of the
    // first pair must leave the recording running.
    start(DictationRecordingMode::toggle);
    dictation(true);
    dictation(false);
    ASSERT_TRUE(waitForCalls({"start:dictation"}));
    // A translation press does not stop a dictation.
    translation(true);
    translation(false);
    // Had the translation press ended the dictation, this press would begin a new recording
    // instead of stopping the current one.
    dictation(true);
    dictation(false);
    ASSERT_TRUE(waitForCalls({"start:dictation", "stop:dictation"}));
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
}

TEST_F(DictationHotkeyTriggersX11Test, EscapeCancelsARecordingWithoutTranscribing)
{
    start(DictationRecordingMode::toggle);
    dictation(true);
    dictation(false);
    ASSERT_TRUE(waitForCalls({"start:dictation"}));
    // Checked before typing, so that a missing registration fails here and not as a timeout of the
    // wait below.
    ASSERT_TRUE(controller->isCancelHotkeyRegistered());
    typist.key(keysymEscape, true);
    typist.key(keysymEscape, false);
    // The recording stops; the analytics event and no transcription mark it a cancel.
    ASSERT_TRUE(waitForCalls({"start:dictation", "stop:dictation"}));
    EXPECT_EQ(stores->analytics.events.count(QStringLiteral("dictation_cancelled")), 1);
    EXPECT_FALSE(controller->isTranscriptionInProgress());
    EXPECT_FALSE(controller->isCancelHotkeyRegistered());
}

// Escape pressed while the fingers still hold the shortcut used to match no grab: it
// neither cancelled nor reached any application, and the release then transcribed.
TEST_F(DictationHotkeyTriggersX11Test, EscapeCancelsAHoldWhileTheShortcutIsStillHeld)
{
    start(DictationRecordingMode::pushToHold);
    dictation(true);
    ASSERT_TRUE(waitForCalls({"start:dictation"}));
    // Speech was heard: a release would hand the recording to a job.
    ASSERT_TRUE(stores->startRecorder.onSample);
    stores->startRecorder.onSample({0.4, 0.6});
    // Escape follows only once recording time has been counted, so the absence of a job later is
    // due to the cancel and not to an empty recording.
    ASSERT_TRUE(test::waitUntil([&] { return controller->liveFeedback().elapsedSeconds > 0; }));
    typist.key(keysymEscape, true);
    typist.key(keysymEscape, false);
    ASSERT_TRUE(waitForCalls({"start:dictation", "stop:dictation"}));
    // The shortcut comes up after the cancel. In push-to-hold this release normally stops and
    // transcribes, and here it must do neither.
    dictation(false);
    // The condition is never true, so this just runs the event loop for 100 ms and gives a wrongly
    // queued job time to appear.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(stores->analytics.events.count(QStringLiteral("dictation_cancelled")), 1);
    EXPECT_TRUE(stores->resultScheduler.requests.empty()) << "the cancelled hold was transcribed";
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_FALSE(controller->isCancelHotkeyRegistered());
    EXPECT_TRUE(typist.canGrab(keysymEscape)) << "Escape stayed taken after the cancel";
}

TEST_F(DictationHotkeyTriggersX11Test, EscapeCancelsWhileOnlyTheModifiersAreStillHeld)
{
    start(DictationRecordingMode::toggle);
    dictation(true);
    dictation(false);
    ASSERT_TRUE(waitForCalls({"start:dictation"}));
    // Ctrl and Shift down again, Escape with them, as a hand coming back to the keys does.
    typist.key(keysymControlL, true);
    typist.key(keysymShiftL, true);
    // X11 matches a grab against the exact modifier state, so with Ctrl and Shift down a grab on
    // plain Escape alone would not catch this press.
    typist.key(keysymEscape, true);
    typist.key(keysymEscape, false);
    typist.key(keysymShiftL, false);
    typist.key(keysymControlL, false);
    ASSERT_TRUE(waitForCalls({"start:dictation", "stop:dictation"}));
    EXPECT_EQ(stores->analytics.events.count(QStringLiteral("dictation_cancelled")), 1);
    EXPECT_TRUE(stores->resultScheduler.requests.empty());
}

TEST_F(DictationHotkeyTriggersX11Test, SessionRecordingLeavesEscapeToOtherApplications)
{
    start(DictationRecordingMode::session);
    dictation(true);
    dictation(false);
    ASSERT_TRUE(waitForCalls({"start:meeting"}));
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::recording);
    // The flag is the controller's own view; the grab probe after it asks the X server whether the
    // key is really free.
    EXPECT_FALSE(controller->isCancelHotkeyRegistered());
    EXPECT_TRUE(typist.canGrab(keysymEscape));
    // Any shortcut press ends a session.
    translation(true);
    translation(false);
    ASSERT_TRUE(test::waitUntil(
        [&] { return controller->menuState().recordingState == DictationRecordingState::idle; },
        std::chrono::seconds(5)));
    EXPECT_FALSE(controller->activeCaptureKind());
}

TEST_F(DictationHotkeyTriggersX11Test, HotkeyTestSucceedsOnPressAndMarksTheChecklistOnce)
{
    start(DictationRecordingMode::pushToHold);
    // The later success shows that a limit of 0 does not end the test before the press arrives.
    controller->startHotkeyTest(0);
    dictation(true);
    ASSERT_TRUE(
        test::waitUntil([&] { return controller->hotkeyTestState() == HotkeyTestState::success; }));
    dictation(false);
    EXPECT_FALSE(controller->isHotkeyPressed());
    EXPECT_TRUE(stores->checklistStore.loadOnboardingChecklistProgress().hasSuccessfulHotkeyTest);
    // The press started nothing, and its release stops nothing.
    controller->startHotkeyTest(0);
    dictation(true);
    ASSERT_TRUE(
        test::waitUntil([&] { return controller->hotkeyTestState() == HotkeyTestState::success; }));
    dictation(false);
    // Leaves time for a late start or stop to show up after two complete press and release pairs.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(stores->capture.calls.empty());
}

TEST_F(DictationHotkeyTriggersX11Test, HotkeyTestTimesOutWithoutPress)
{
    start(DictationRecordingMode::pushToHold);
    // A short limit that runs out because no key is typed. The state is read once before the event
    // loop runs, while it must still be waiting.
    controller->startHotkeyTest(0.05);
    EXPECT_EQ(controller->hotkeyTestState(), HotkeyTestState::waiting);
    ASSERT_TRUE(test::waitUntil(
        [&] { return controller->hotkeyTestState() == HotkeyTestState::timedOut; }));
    // Running out of time must not count as a working shortcut in the onboarding checklist.
    EXPECT_FALSE(stores->checklistStore.loadOnboardingChecklistProgress().hasSuccessfulHotkeyTest);
}

} // namespace
} // namespace rezuror
