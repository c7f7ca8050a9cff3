#include "app/X11GlobalHotkeyRegistrar.h"
#include "platform/hotkeys/X11GlobalHotKeys.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "support/X11KeyboardRepeat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace rezuror {
namespace {

constexpr quint32 keysymSpace = 0x0020;
constexpr quint32 keysymK = 'k';
constexpr quint32 keysymControlL = 0xffe3;
constexpr quint32 keysymShiftL = 0xffe1;
constexpr quint32 keysymAltL = 0xffe9;
constexpr quint32 keysymSuperL = 0xffeb;
constexpr quint32 keysymNumLock = 0xff7f;
constexpr quint8 badAccess = 10;

// A second X client: it types with XTest and competes for grabs.
class OtherClient {
public:
    OtherClient()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        symbols_ = xcb_key_symbols_alloc(connection_);
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }

    xcb_keycode_t keycode(quint32 keysym)
    {
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
            xcb_key_symbols_get_keycode(symbols_, keysym), &std::free);
        return codes ? codes.get()[0] : 0;
    }

    void key(quint32 keysym, bool press)
    {
        xcb_test_fake_input(connection_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                            keycode(keysym), XCB_CURRENT_TIME, root_, 0, 0, 0);
        roundTrip();
    }

    void tap(quint32 keysym)
    {
        key(keysym, true);
        key(keysym, false);
    }

    // The X error of grabbing the combination on the root window, 0 when it is granted.
    quint8 grab(quint32 keysym, quint16 modifiers)
    {
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection_,
                              xcb_grab_key_checked(connection_, 0, root_, modifiers,
                                                   keycode(keysym), XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC)),
            &std::free);
        return error ? error->error_code : 0;
    }

    void ungrab(quint32 keysym, quint16 modifiers)
    {
        xcb_ungrab_key(connection_, keycode(keysym), root_, modifiers);
        roundTrip();
    }

    // Sets the keyboard's repeat delay and interval (milliseconds); answers the old pair.
    std::pair<quint16, quint16> setRepeat(quint16 delay, quint16 interval)
    {
        const auto previous = test::setX11KeyboardRepeat(connection_, {delay, interval});
        return previous ? std::pair{previous->delay, previous->interval} : std::pair<quint16, quint16>{};
    }

    quint16 pointerModifierState()
    {
        std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
            xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr),
            &std::free);
        return reply ? reply->mask : 0;
    }

    void roundTrip()
    {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_),
                                            nullptr));
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* symbols_ = nullptr;
};

class X11GlobalHotKeysTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        hotKeys = std::make_unique<platform::X11GlobalHotKeys>();
        ASSERT_TRUE(hotKeys->isConnected());
        registrar = std::make_unique<X11GlobalHotkeyRegistrar>(*hotKeys);
        other = std::make_unique<OtherClient>();
    }

    void TearDown() override
    {
        // A case that failed half-way leaves neither a key down nor a fast keyboard behind.
        if (shortcutHeld) {
            releaseShortcut();
        }
        if (savedRepeat) {
            other->setRepeat(savedRepeat->first, savedRepeat->second);
        }
        registrar.reset();
        if (numLockOn && other) {
            other->tap(keysymNumLock);
        }
    }

    // Ctrl+Shift+Space, the default dictation shortcut, held until releaseShortcut().
    void holdShortcut()
    {
        shortcutHeld = true;
        other->key(keysymControlL, true);
        other->key(keysymShiftL, true);
        other->key(keysymSpace, true);
    }

    void releaseShortcut()
    {
        other->key(keysymSpace, false);
        other->key(keysymShiftL, false);
        other->key(keysymControlL, false);
        shortcutHeld = false;
    }

    // The keyboard's repeat delay and interval for this case; the old ones come back after it.
    void setRepeat(quint16 delay, quint16 interval)
    {
        const auto previous = other->setRepeat(delay, interval);
        ASSERT_NE(previous.first, 0);
        if (!savedRepeat) {
            savedRepeat = previous;
        }
    }

    GlobalHotkeyRegistering::Callback record(std::string name)
    {
        return [this, name] { calls.push_back(name); };
    }

    // Presses the keys in order and releases them in reverse order, then lets every event
    // the server produced reach the handler.
    void chord(const std::vector<quint32>& keysyms)
    {
        for (quint32 keysym : keysyms) {
            other->key(keysym, true);
        }
        for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) {
            other->key(*it, false);
        }
        hotKeys->synchronize();
    }

    std::unique_ptr<platform::X11GlobalHotKeys> hotKeys;
    std::unique_ptr<X11GlobalHotkeyRegistrar> registrar;
    std::unique_ptr<OtherClient> other;
    std::vector<std::string> calls;
    bool numLockOn = false;
    bool shortcutHeld = false;
    std::optional<std::pair<quint16, quint16>> savedRepeat;
};

TEST_F(X11GlobalHotKeysTest, DefaultShortcutReportsOnePressAndOneRelease)
{
    ASSERT_TRUE(registrar->registerHotkey(DictationHotkey::defaultDictationHotkey(),
                                          record("down"), record("up"))
                    .isSuccess());
    chord({keysymControlL, keysymShiftL, keysymSpace});
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}));
}

// A press handled late is reported with the moment its key went down, as the display stamped
// it; the time is known only while the callback runs.
TEST_F(X11GlobalHotKeysTest, APressHandledLateIsReportedWithTheMomentItsKeyWentDown)
{
    std::optional<std::chrono::steady_clock::time_point> pressed;
    std::chrono::steady_clock::time_point handled;
    ASSERT_TRUE(registrar
                    ->registerHotkey(
                        DictationHotkey::defaultDictationHotkey(),
                        [&] {
                            pressed = registrar->keyEventTime();
                            handled = std::chrono::steady_clock::now();
                        },
                        record("up"))
                    .isSuccess());
    const auto beforePress = std::chrono::steady_clock::now();
    other->key(keysymControlL, true);
    other->key(keysymShiftL, true);
    other->key(keysymSpace, true);
    const auto afterPress = std::chrono::steady_clock::now();
    // The program is busy elsewhere before it reads the press.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    hotKeys->synchronize();
    ASSERT_TRUE(pressed.has_value()) << "the display's time stamp is on this host's clock";
    // The display's clock counts whole (and possibly coarse) milliseconds.
    EXPECT_GE(*pressed, beforePress - std::chrono::milliseconds(20));
    EXPECT_LE(*pressed, afterPress + std::chrono::milliseconds(20));
    EXPECT_GE(handled - *pressed, std::chrono::milliseconds(230));
    EXPECT_FALSE(registrar->keyEventTime()) << "outside the callback";
    other->key(keysymSpace, false);
    other->key(keysymShiftL, false);
    other->key(keysymControlL, false);
    hotKeys->synchronize();
    EXPECT_EQ(calls, (std::vector<std::string>{"up"}));
}

TEST_F(X11GlobalHotKeysTest, WorksWithNumLockOn)
{
    ASSERT_TRUE(registrar->registerHotkey(DictationHotkey::defaultDictationHotkey(),
                                          record("down"), record("up"))
                    .isSuccess());
    other->tap(keysymNumLock);
    numLockOn = true;
    ASSERT_NE(other->pointerModifierState() & XCB_MOD_MASK_2, 0) << "Num Lock did not light";
    chord({keysymControlL, keysymShiftL, keysymSpace});
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}));
}

TEST_F(X11GlobalHotKeysTest, AHeldKeyReportsOnePressWhileItRepeats)
{
    ASSERT_TRUE(hotKeys->hasDetectableAutoRepeat());
    ASSERT_TRUE(registrar->registerHotkey(DictationHotkey::defaultDictationHotkey(),
                                          record("down"), record("up"))
                    .isSuccess());
    // The keyboard repeats every 5 ms after 10 ms; holding the key for 300 ms produces
    // dozens of repeats, none of which may show.
    setRepeat(10, 5);
    holdShortcut();
    QTest::qWait(300);
    releaseShortcut();
    hotKeys->synchronize();
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}));
}

TEST_F(X11GlobalHotKeysTest, ReleasingTheModifiersFirstStillReportsTheRelease)
{
    ASSERT_TRUE(registrar->registerHotkey(DictationHotkey::defaultDictationHotkey(),
                                          record("down"), record("up"))
                    .isSuccess());
    other->key(keysymControlL, true);
    other->key(keysymShiftL, true);
    other->key(keysymSpace, true);
    other->key(keysymControlL, false);
    other->key(keysymShiftL, false);
    other->key(keysymSpace, false);
    hotKeys->synchronize();
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}));
}

// With a modifier let go of first, the key's repeats came with fewer modifiers than the
// shortcut's grab and went to the focused window: Shift+Space typed a space there. The
// shortcut ends at the first key let go of; the key stays ours under whatever modifiers are
// left until it is up, and then the other states of the key are free again.
TEST_F(X11GlobalHotKeysTest, AHeldKeysRepeatsAfterAModifierIsLetGoOfReachNoWindow)
{
    QLineEdit field;
    field.resize(300, 40);
    field.show();
    field.activateWindow();
    field.setFocus();
    ASSERT_TRUE(test::waitUntil(
        [&] { return QApplication::focusWidget() == &field && field.isActiveWindow(); }));
    ASSERT_TRUE(registrar->registerHotkey(DictationHotkey::defaultDictationHotkey(),
                                          record("down"), record("up"))
                    .isSuccess());
    setRepeat(50, 10);

    struct Case {
        const char* name;
        std::vector<quint32> releaseOrder;
    };
    const std::vector<Case> cases = {
        {"Ctrl, Shift, Space", {keysymControlL, keysymShiftL, keysymSpace}},
        {"Shift, Ctrl, Space", {keysymShiftL, keysymControlL, keysymSpace}},
        {"Ctrl, Space, Shift", {keysymControlL, keysymSpace, keysymShiftL}},
        {"Shift, Space, Ctrl", {keysymShiftL, keysymSpace, keysymControlL}},
        {"Space, Shift, Ctrl", {keysymSpace, keysymShiftL, keysymControlL}},
    };
    for (const Case& run : cases) {
        calls.clear();
        holdShortcut();
        hotKeys->synchronize();
        ASSERT_EQ(calls, (std::vector<std::string>{"down"})) << run.name;
        for (std::size_t index = 0; index < run.releaseOrder.size(); ++index) {
            other->key(run.releaseOrder[index], false);
            hotKeys->synchronize();
            // The first key let go of ends the shortcut.
            EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}))
                << run.name << ", after key " << index + 1;
            // The keys left are held for a while: dozens of repeats.
            QTest::qWait(150);
            hotKeys->synchronize();
        }
        shortcutHeld = false;
        // A key typed after them comes after whatever reached the field, in order.
        other->tap(keysymK);
        EXPECT_TRUE(test::waitUntil([&] { return field.text().endsWith(QLatin1Char('k')); }))
            << run.name;
        EXPECT_EQ(field.text().toStdString(), "k") << run.name;
        field.clear();
        // Space alone and with one modifier is no shortcut of ours any more.
        EXPECT_EQ(other->grab(keysymSpace, 0), 0) << run.name;
        EXPECT_EQ(other->grab(keysymSpace, XCB_MOD_MASK_SHIFT), 0) << run.name;
        other->ungrab(keysymSpace, 0);
        other->ungrab(keysymSpace, XCB_MOD_MASK_SHIFT);
    }
    // The shortcut itself is still ours, and still works.
    EXPECT_EQ(other->grab(keysymSpace, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), badAccess);
    calls.clear();
    chord({keysymControlL, keysymShiftL, keysymSpace});
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}));
}

// The grab a shortcut's press starts used to hold the whole keyboard until the release: the
// focused window lost the focus for the whole hold (Qt calls itself inactive 100 ms into it),
// and a read of the focused field during the hold found no field.
TEST_F(X11GlobalHotKeysTest, TheFocusedFieldKeepsTheFocusWhileTheShortcutIsHeld)
{
    QLineEdit field;
    field.resize(300, 40);
    field.show();
    field.activateWindow();
    field.setFocus();
    ASSERT_TRUE(test::waitUntil(
        [&] { return QApplication::focusWidget() == &field && field.isActiveWindow(); }));
    int focusLosses = 0;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &field,
                     [&](QWindow* window) { focusLosses += window == nullptr ? 1 : 0; });
    ASSERT_TRUE(registrar->registerHotkey(DictationHotkey::defaultDictationHotkey(),
                                          record("down"), record("up"))
                    .isSuccess());
    // Repeats come quickly, and each takes the keyboard again.
    setRepeat(100, 20);

    holdShortcut();
    ASSERT_TRUE(test::waitUntil([&] { return calls.size() == 1; }));
    // Held well past the toolkit's deferred focus-out, with repeats.
    QTest::qWait(500);
    const bool activeWhileHeld = field.isActiveWindow();
    const bool focusedWhileHeld = QApplication::focusWidget() == &field;
    releaseShortcut();

    EXPECT_TRUE(test::waitUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}));
    EXPECT_TRUE(activeWhileHeld);
    EXPECT_TRUE(focusedWhileHeld);
    EXPECT_EQ(focusLosses, 0);
    // The shortcut's press and its repeats were ours: nothing was typed into the field.
    EXPECT_EQ(field.text(), QString());
}

// The release of a key whose grab was let go of at its press goes to the focused window; it
// reaches us as a raw event, by the time a synchronisation returns, and the next press
// starts a new hold.
TEST_F(X11GlobalHotKeysTest, AReleaseAfterThePressWasReadIsReportedBySynchronize)
{
    ASSERT_TRUE(registrar->registerHotkey(DictationHotkey::defaultDictationHotkey(),
                                          record("down"), record("up"))
                    .isSuccess());
    holdShortcut();
    hotKeys->synchronize();
    ASSERT_EQ(calls, (std::vector<std::string>{"down"}));
    other->key(keysymSpace, false);
    hotKeys->synchronize();
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}));
    releaseShortcut();
    // A second hold starts and ends again.
    chord({keysymControlL, keysymShiftL, keysymSpace});
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up", "down", "up"}));
}

TEST_F(X11GlobalHotKeysTest, OtherModifiersDoNotTriggerTheShortcut)
{
    ASSERT_TRUE(registrar->registerHotkey(DictationHotkey::defaultDictationHotkey(),
                                          record("down"), record("up"))
                    .isSuccess());
    chord({keysymControlL, keysymSpace});
    chord({keysymShiftL, keysymSpace});
    chord({keysymControlL, keysymShiftL, keysymAltL, keysymSpace});
    EXPECT_TRUE(calls.empty());
}

TEST_F(X11GlobalHotKeysTest, SuperAndAltStandForCommandAndOption)
{
    const DictationHotkey superAltK{DictationHotkeyKey::k,
                                    HotkeyModifiers(HotkeyModifiers::command
                                                    | HotkeyModifiers::option)};
    ASSERT_TRUE(registrar->registerTranslationHotkey(superAltK, record("down"), record("up"))
                    .isSuccess());
    chord({keysymSuperL, keysymAltL, keysymK});
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}));
}

TEST_F(X11GlobalHotKeysTest, ACombinationGrabbedByAnotherClientIsAlreadyInUse)
{
    ASSERT_EQ(other->grab(keysymSpace, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);
    EXPECT_EQ(registrar->registerHotkey(DictationHotkey::defaultDictationHotkey(), record("down"),
                                        record("up")),
              HotkeyRegistrationOutcome::alreadyInUse(
                  "This shortcut is already in use by the desktop or another app."));
    // The refused registration leaves none of its lock variants behind.
    other->ungrab(keysymSpace, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
    EXPECT_EQ(other->grab(keysymSpace, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT
                                           | XCB_MOD_MASK_LOCK),
              0);
    other->ungrab(keysymSpace, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK);
    EXPECT_TRUE(registrar->registerHotkey(DictationHotkey::defaultDictationHotkey(),
                                          record("down"), record("up"))
                    .isSuccess());
}

TEST_F(X11GlobalHotKeysTest, EscapeHeldByAnotherClientCannotCancel)
{
    constexpr quint32 keysymEscape = 0xff1b;
    ASSERT_EQ(other->grab(keysymEscape, 0), 0);
    EXPECT_EQ(registrar->registerCancelHotkey(record("cancel")),
              HotkeyRegistrationOutcome::alreadyInUse(
                  "Escape is already in use and cannot cancel recording."));
    other->ungrab(keysymEscape, 0);
}

TEST_F(X11GlobalHotKeysTest, UnregisteringReleasesTheGrab)
{
    const quint16 ctrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
    ASSERT_TRUE(registrar->registerHotkey(DictationHotkey::defaultDictationHotkey(),
                                          record("down"), record("up"))
                    .isSuccess());
    EXPECT_EQ(other->grab(keysymSpace, ctrlShift), badAccess);
    EXPECT_EQ(other->grab(keysymSpace, ctrlShift | XCB_MOD_MASK_2), badAccess);
    registrar->unregisterDictationHotkey();
    chord({keysymControlL, keysymShiftL, keysymSpace});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(other->grab(keysymSpace, ctrlShift), 0);
    EXPECT_EQ(other->grab(keysymSpace, ctrlShift | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK), 0);
    other->ungrab(keysymSpace, ctrlShift);
    other->ungrab(keysymSpace, ctrlShift | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK);
}

// The second registration used to succeed, and unregistering either ended both grabs.
TEST_F(X11GlobalHotKeysTest, TheSameCombinationTwiceInTheProcessIsRefusedAndTheFirstKeepsWorking)
{
    const quint16 ctrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
    ASSERT_TRUE(registrar
                    ->registerHotkey(DictationHotkey::defaultDictationHotkey(),
                                     record("dictation-down"), record("dictation-up"))
                    .isSuccess());
    EXPECT_EQ(registrar->registerSequentialPasteHotkey(DictationHotkey::defaultDictationHotkey(),
                                                       record("paste-down"), record("paste-up")),
              HotkeyRegistrationOutcome::alreadyInUse(
                  "This shortcut is already in use by the desktop or another app."));
    // Removing the refused one leaves the first grab on the server and working.
    registrar->unregisterSequentialPasteHotkey();
    EXPECT_EQ(other->grab(keysymSpace, ctrlShift), badAccess);
    chord({keysymControlL, keysymShiftL, keysymSpace});
    EXPECT_EQ(calls, (std::vector<std::string>{"dictation-down", "dictation-up"}));
}

TEST_F(X11GlobalHotKeysTest, EscapeCancelsWithTheShortcutsModifiersStillHeldAndLocksOn)
{
    constexpr quint32 keysymEscape = 0xff1b;
    ASSERT_TRUE(registrar->registerCancelHotkey(record("cancel")).isSuccess());
    chord({keysymControlL, keysymShiftL, keysymEscape});
    chord({keysymShiftL, keysymEscape});
    chord({keysymEscape});
    other->tap(keysymNumLock);
    numLockOn = true;
    chord({keysymControlL, keysymEscape});
    EXPECT_EQ(calls, (std::vector<std::string>{"cancel", "cancel", "cancel", "cancel"}));
    // Every combination goes back with the cancel key.
    registrar->unregisterCancelHotkey();
    EXPECT_EQ(other->grab(keysymEscape, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);
    other->ungrab(keysymEscape, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
}

TEST_F(X11GlobalHotKeysTest, FnIsReportedAsUnavailable)
{
    EXPECT_EQ(registrar->registerFunctionHotkey(record("down"), record("up")),
              HotkeyRegistrationOutcome::failure("Unable to monitor Fn key changes."));
    const DictationHotkey fnWithShift{DictationHotkeyKey::function,
                                      HotkeyModifiers(HotkeyModifiers::shift)};
    EXPECT_EQ(registrar->registerHotkey(fnWithShift, record("down"), record("up")),
              HotkeyRegistrationOutcome::failure(
                  "Failed to register shortcut (there is no Fn key on X11)."));
    const DictationHotkey spaceWithFn{DictationHotkeyKey::space,
                                      HotkeyModifiers(HotkeyModifiers::function)};
    EXPECT_EQ(registrar->registerHotkey(spaceWithFn, record("down"), record("up")),
              HotkeyRegistrationOutcome::failure(
                  "Failed to register shortcut (there is no Fn modifier on X11)."));
}

} // namespace
} // namespace rezuror
