/*
 * Drives the registrar against an in-memory hotkey system and compares the names that its
 * callbacks leave in the list "calls", which shows both what ran and in what order. Key events are
 * played in two ways: deliverCombination goes by key code and modifier mask, deliverEvent by
 * identifier. Fn takes neither way and is followed through changes of the modifier flags. The
 * system belongs to the fixture and outlives the registrar made inside a test, so the registrar
 * can still release its registrations when it is destroyed.
 */
#include "app/X11GlobalHotkeyRegistrar.h"
#include "platform/hotkeys/HotKeyModifierMask.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace rezuror {
namespace {

using platform::HotKeyEventKind;
using platform::HotKeyID;
using Registrar = X11GlobalHotkeyRegistrar;

// First half of the identity that the registrar gives its hotkeys. The second half tells them
// apart: 1 is dictation, 2 is Escape, 3 is sequential paste and 4 is translation.
constexpr quint32 dovi = 0x444F5649;
// Bits as changeModifierFlags takes them, not the masks used in registrations: Shift is 0x20000
// here but 512 there.
constexpr quint32 fnFlag = 0x800000;
constexpr quint32 shiftFlag = 0x20000;

DictationHotkey registeredHotkey(DictationHotkeyKey key, quint32 modifiers)
{
    return DictationHotkey{key, HotkeyModifiers(modifiers)};
}

class HotkeyRegistrarTest : public testing::Test {
protected:
    // The callback keeps its own copy of the name but points to the fixture, so it must not run
    // after the test has ended.
    GlobalHotkeyRegistering::Callback record(std::string name)
    {
        return [this, name] { calls.push_back(name); };
    }

    platform::InMemoryGlobalHotKeys system;
    std::vector<std::string> calls;
};

TEST_F(HotkeyRegistrarTest, RegistersWithKeyCodeMaskAndIdentity)
{
    Registrar registrar(system);
    EXPECT_TRUE(registrar.registerHotkey(DictationHotkey::defaultDictationHotkey(),
                                         record("down"), record("up"))
                    .isSuccess());
    // Has to stop the test on failure, because front() on an empty list is undefined.
    ASSERT_EQ(system.registrations().size(), 1u);
    const auto registration = system.registrations().front();
    EXPECT_EQ(registration.keyCode, 49u);
    EXPECT_EQ(registration.modifierMask, 4096u + 512u);
    EXPECT_EQ(registration.id, (HotKeyID{dovi, 1}));

    // True means that a registration matched this key and mask; 4608 is the 4096 + 512 from above.
    EXPECT_TRUE(system.deliverCombination(49, 4608, HotKeyEventKind::pressed));
    EXPECT_TRUE(system.deliverCombination(49, 4608, HotKeyEventKind::released));
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up"}));
}

TEST_F(HotkeyRegistrarTest, RegisteringAgainLeavesOnlyTheSecondShortcut)
{
    Registrar registrar(system);
    registrar.registerHotkey(registeredHotkey(DictationHotkeyKey::k, HotkeyModifiers::command),
                             record("first-down"), record("first-up"));
    registrar.registerHotkey(registeredHotkey(DictationHotkeyKey::d, HotkeyModifiers::control),
                             record("second-down"), record("second-up"));
    // Both shortcuts would use identifier 1, so the second registration has to remove the first.
    // Super+K (40, 256) then matches nothing, while Ctrl+D (2, 4096) reaches the new callback.
    ASSERT_EQ(system.registrations().size(), 1u);
    EXPECT_FALSE(system.deliverCombination(40, 256, HotKeyEventKind::pressed));
    EXPECT_TRUE(system.deliverCombination(2, 4096, HotKeyEventKind::pressed));
    EXPECT_EQ(calls, (std::vector<std::string>{"second-down"}));
}

TEST_F(HotkeyRegistrarTest, EventsAreRoutedByIdentifierAndKind)
{
    Registrar registrar(system);
    registrar.registerHotkey(registeredHotkey(DictationHotkeyKey::space, HotkeyModifiers::control),
                             record("dictation-down"), record("dictation-up"));
    registrar.registerCancelHotkey(record("cancel"));
    registrar.registerSequentialPasteHotkey(
        registeredHotkey(DictationHotkeyKey::v, HotkeyModifiers::option), record("paste-down"),
        record("paste-up"));
    registrar.registerTranslationHotkey(
        registeredHotkey(DictationHotkeyKey::t, HotkeyModifiers::shift), record("translate-down"),
        record("translate-up"));
    // The events come in another order than the registrations, so a mix-up of identifiers would
    // show. Ten events leave seven names: the release of Escape, the unknown identifier and the
    // foreign signature call nothing.
    system.deliverEvent({dovi, 4}, HotKeyEventKind::pressed);
    system.deliverEvent({dovi, 4}, HotKeyEventKind::released);
    system.deliverEvent({dovi, 3}, HotKeyEventKind::pressed);
    system.deliverEvent({dovi, 3}, HotKeyEventKind::released);
    system.deliverEvent({dovi, 2}, HotKeyEventKind::pressed);
    system.deliverEvent({dovi, 2}, HotKeyEventKind::released); // Escape reports presses only
    system.deliverEvent({dovi, 1}, HotKeyEventKind::pressed);
    system.deliverEvent({dovi, 5}, HotKeyEventKind::pressed);       // unknown identifier
    system.deliverEvent({0x41424344, 1}, HotKeyEventKind::pressed); // foreign signature
    system.deliverEvent({dovi, 1}, HotKeyEventKind::released);
    EXPECT_EQ(calls, (std::vector<std::string>{"translate-down", "translate-up", "paste-down",
                                               "paste-up", "cancel", "dictation-down",
                                               "dictation-up"}));
}

// Escape alone used to be the only grab, so a user still holding the push-to-hold
// shortcut's modifiers could not cancel.
TEST_F(HotkeyRegistrarTest, EscapeIsKeyCode53AloneAndWithEveryHeldModifierCombination)
{
    using namespace platform::HotKeyModifierMask;
    // Another client's Ctrl+Escape stays theirs; the rest is taken.
    system.reserveCombination(53, control);
    Registrar registrar(system);
    // Succeeds although Ctrl+Escape is taken: a refused combination with modifiers is skipped.
    // Only a refusal of Escape alone, tested further down, makes this registration fail.
    ASSERT_TRUE(registrar.registerCancelHotkey(record("cancel")).isSuccess());
    std::set<quint32> masks;
    for (const auto& registration : system.registrations()) {
        EXPECT_EQ(registration.keyCode, 53u);
        EXPECT_EQ(registration.id, (HotKeyID{dovi, 2}));
        masks.insert(registration.modifierMask);
    }
    std::set<quint32> expected;
    for (quint32 shiftBit : {0u, shift})
        for (quint32 controlBit : {0u, control})
            for (quint32 optionBit : {0u, option})
                for (quint32 commandBit : {0u, command})
                    expected.insert(shiftBit | controlBit | optionBit | commandBit);
    // Four modifiers, each held or not, give 16 masks; without the reserved Ctrl+Escape 15 remain.
    expected.erase(control);
    EXPECT_EQ(masks, expected);
    // The set above would hide a combination registered twice, so the registrations themselves are
    // counted too.
    EXPECT_EQ(system.registrations().size(), 15u);

    ASSERT_TRUE(system.deliverCombination(53, control | shift, HotKeyEventKind::pressed));
    EXPECT_EQ(calls, std::vector<std::string>{"cancel"});
    // One call has to remove all 15 registrations, since they share one identifier and one
    // callback.
    registrar.unregisterCancelHotkey();
    EXPECT_TRUE(system.registrations().empty());
}

TEST_F(HotkeyRegistrarTest, TakenCombinationsReportAlreadyInUse)
{
    // Ctrl+Shift+Space and Escape without modifiers are held by someone else before the registrar
    // starts.
    system.reserveCombination(49, 4608);
    system.reserveCombination(53, 0);
    Registrar registrar(system);
    EXPECT_EQ(registrar.registerHotkey(DictationHotkey::defaultDictationHotkey(), record("down"),
                                       record("up")),
              HotkeyRegistrationOutcome::alreadyInUse(
                  "This shortcut is already in use by the desktop or another app."));
    EXPECT_EQ(registrar.registerCancelHotkey(record("cancel")),
              HotkeyRegistrationOutcome::alreadyInUse(
                  "Escape is already in use and cannot cancel recording."));
    // When Escape alone is refused, its combinations with modifiers must not stay behind, as they
    // would keep those keys from other programs with no cancel action registered.
    EXPECT_TRUE(system.registrations().empty());
}

TEST_F(HotkeyRegistrarTest, OtherFailuresCarryTheReason)
{
    // The system's own text is passed on unchanged, in brackets at the end of the message. Only a
    // combination that is already taken gets the separate alreadyInUse outcome.
    system.setRegistrationFailure(QStringLiteral("X error 2"));
    Registrar registrar(system);
    EXPECT_EQ(registrar.registerHotkey(DictationHotkey::defaultDictationHotkey(), record("down"),
                                       record("up")),
              HotkeyRegistrationOutcome::failure("Failed to register shortcut (X error 2)."));
    EXPECT_EQ(registrar.registerCancelHotkey(record("cancel")),
              HotkeyRegistrationOutcome::failure(
                  "Failed to register Escape cancel key (X error 2)."));
}

TEST_F(HotkeyRegistrarTest, EventHandlerFailureIsRetriedAtTheNextRegistration)
{
    // Creating the registrar works even so; the failure is reported by the first registration,
    // which then must not leave a key taken that nobody would answer.
    system.setEventHandlerInstallable(false);
    Registrar registrar(system);
    EXPECT_EQ(registrar.registerHotkey(DictationHotkey::defaultDictationHotkey(), record("down"),
                                       record("up")),
              HotkeyRegistrationOutcome::failure(
                  "Unable to install global shortcut event handler."));
    EXPECT_TRUE(system.registrations().empty());
    system.setEventHandlerInstallable(true);
    EXPECT_TRUE(registrar.registerHotkey(DictationHotkey::defaultDictationHotkey(),
                                         record("down"), record("up"))
                    .isSuccess());
    registrar.registerCancelHotkey(record("cancel"));
    // The failed attempt is not counted, and the registration of Escape uses the handler that is
    // already there, so the count stays at 1.
    EXPECT_EQ(system.eventHandlerInstallations(), 1);
}

TEST_F(HotkeyRegistrarTest, UnregisterRemovesRegistrationAndCallbacksAndIsRepeatable)
{
    Registrar registrar(system);
    registrar.registerHotkey(DictationHotkey::defaultDictationHotkey(), record("down"),
                             record("up"));
    registrar.registerCancelHotkey(record("cancel"));
    registrar.unregisterDictationHotkey();
    // The second call finds nothing to remove and must leave Escape's registrations alone, as the
    // loop below checks by their identifier.
    registrar.unregisterDictationHotkey();
    // What is left is Escape's, alone and with the held-modifier combinations.
    ASSERT_FALSE(system.registrations().empty());
    for (const auto& registration : system.registrations())
        EXPECT_EQ(registration.id, (HotKeyID{dovi, 2}));
    system.deliverEvent({dovi, 1}, HotKeyEventKind::pressed);
    registrar.unregister();
    registrar.unregister();
    // Together with the event for identifier 1 above, this shows that the callbacks are gone as
    // well as the registrations: "calls" stays empty.
    system.deliverEvent({dovi, 2}, HotKeyEventKind::pressed);
    EXPECT_TRUE(system.registrations().empty());
    EXPECT_TRUE(calls.empty());
}

TEST_F(HotkeyRegistrarTest, DestructionReleasesEverything)
{
    {
        // The inner block destroys the registrar without any call to unregister while the system
        // lives on. Its destructor alone has to give back the hotkey, the watch on the modifier
        // flags and the event handler.
        Registrar registrar(system);
        registrar.registerHotkey(DictationHotkey::defaultDictationHotkey(), record("down"),
                                 record("up"));
        registrar.registerFunctionHotkey(record("fn-down"), record("fn-up"));
    }
    EXPECT_TRUE(system.registrations().empty());
    EXPECT_EQ(system.monitorCount(), 0u);
    EXPECT_FALSE(system.hasEventHandler());
}

TEST_F(HotkeyRegistrarTest, FunctionKeyReportsOneDownAndOneUpAcrossOtherModifiers)
{
    Registrar registrar(system);
    ASSERT_TRUE(registrar.registerFunctionHotkey(record("fn-down"), record("fn-up")).isSuccess());
    // Only a change of the Fn bit counts. Adding Shift gives 0x820000, which still contains it, so
    // nothing is reported until the flags drop to 0. Shift alone afterwards is no Fn press either.
    system.changeModifierFlags(fnFlag);
    system.changeModifierFlags(fnFlag | shiftFlag);
    system.changeModifierFlags(fnFlag);
    system.changeModifierFlags(0);
    system.changeModifierFlags(shiftFlag);
    EXPECT_EQ(calls, (std::vector<std::string>{"fn-down", "fn-up"}));
}

TEST_F(HotkeyRegistrarTest, AfterUnregisteringFnStartsAgainAsReleased)
{
    Registrar registrar(system);
    registrar.registerFunctionHotkey(record("fn-down"), record("fn-up"));
    system.changeModifierFlags(fnFlag);
    EXPECT_TRUE(registrar.isFunctionPressed());
    // Fn is still held at this point. Unregistering forgets that state and sends no "fn-up", which
    // is why the expected list has none.
    registrar.unregisterFunctionHotkey();
    EXPECT_FALSE(registrar.isFunctionPressed());
    system.changeModifierFlags(0);
    system.changeModifierFlags(fnFlag);
    EXPECT_EQ(system.monitorCount(), 0u);
    registrar.registerFunctionHotkey(record("again-down"), record("again-up"));
    // The flags are the same as in the last change, but that one came while nobody was watching.
    // The new registration starts from released, so this counts as a press.
    system.changeModifierFlags(fnFlag);
    EXPECT_EQ(calls, (std::vector<std::string>{"fn-down", "again-down"}));
}

TEST_F(HotkeyRegistrarTest, FunctionKeyWithoutMonitoringFails)
{
    // Fn depends on watching the modifier flags, so without that its registration has to report a
    // failure instead of a key that never fires.
    system.setFlagsMonitoringAvailable(false);
    Registrar registrar(system);
    EXPECT_EQ(registrar.registerFunctionHotkey(record("fn-down"), record("fn-up")),
              HotkeyRegistrationOutcome::failure("Unable to monitor Fn key changes."));
}

TEST_F(HotkeyRegistrarTest, ACallbackMayReRegisterItsOwnKey)
{
    Registrar registrar(system);
    // The callback replaces its own registration while it is still running, so the registrar must
    // keep the running function alive until it returns. The new shortcut takes over identifier 1,
    // and the second event therefore reaches "k-down".
    registrar.registerHotkey(DictationHotkey::defaultDictationHotkey(), [&] {
        calls.push_back("down");
        registrar.registerHotkey(registeredHotkey(DictationHotkeyKey::k, HotkeyModifiers::control),
                                 record("k-down"), record("k-up"));
    }, record("up"));
    system.deliverEvent({dovi, 1}, HotKeyEventKind::pressed);
    system.deliverEvent({dovi, 1}, HotKeyEventKind::pressed);
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "k-down"}));
}

} // namespace
} // namespace rezuror
