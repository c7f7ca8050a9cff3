// What the settings' shortcut fields ask of the controller: a capture lets go of every
// shortcut grab and ends the shortcut test, its end registers the shortcuts again, and the
// sequential-paste shortcut is stored and removed.
#include "ui/ComposedControllerFixture.h"

#include "platform/hotkeys/HotKeyModifierMask.h"

#include <algorithm>

namespace rezuror {
namespace {

using Registration = platform::InMemoryGlobalHotKeys::Registration;

// Reduces registrations to sorted pairs of key code and modifier mask, so that two sets compare
// equal whatever order the shortcuts were registered in. Duplicates are kept: a shortcut grabbed
// twice would show as an extra pair.
std::vector<std::pair<quint32, quint32>> combinations(const std::vector<Registration>& registrations)
{
    std::vector<std::pair<quint32, quint32>> combos;
    for (const Registration& registration : registrations)
        combos.emplace_back(registration.keyCode, registration.modifierMask);
    std::sort(combos.begin(), combos.end());
    return combos;
}

// Adds nothing to the base fixture: these tests call the controller directly, with no pane or
// field between.
class HotkeyCaptureControllerTest : public test::ComposedControllerFixture {};

TEST_F(HotkeyCaptureControllerTest, ACaptureLetsGoOfEveryGrabUntilItEnds)
{
    // History is switched on and given a shortcut so that there are two grabs to let go of, not
    // just the one for dictation.
    controller->setClipboardHistoryEnabled(true);
    controller->setClipboardHistorySequentialPasteHotkey(
        DictationHotkey{DictationHotkeyKey::v, HotkeyModifiers(HotkeyModifiers::control |
                                                                HotkeyModifiers::option)});
    const auto registered = combinations(hotKeys.registrations());
    ASSERT_EQ(registered.size(), 2u) << "the dictation and sequential-paste shortcuts";
    // A running shortcut test is needed here so that the capture can be seen to end it, from
    // waiting to idle.
    controller->startHotkeyTest(10);
    ASSERT_EQ(controller->hotkeyTestState(), HotkeyTestState::waiting);

    controller->beginHotkeyCapture();
    EXPECT_TRUE(controller->isHotkeyCaptureActive());
    EXPECT_EQ(controller->hotkeyTestState(), HotkeyTestState::idle);
    EXPECT_TRUE(hotKeys.registrations().empty());

    controller->endHotkeyCapture();
    EXPECT_FALSE(controller->isHotkeyCaptureActive());
    // Compared with the pairs noted before the capture, not just their number, so a wrong shortcut
    // coming back would fail.
    EXPECT_EQ(combinations(hotKeys.registrations()), registered);
}

// The shortcut is set between begin and end, the order in which the field saves and then reports
// its stop. Only Alt+D may be registered afterwards, not the shortcut that was let go when the
// capture began.
TEST_F(HotkeyCaptureControllerTest, AShortcutSavedDuringTheCaptureIsTheOneRegisteredAfterIt)
{
    controller->endHotkeyCapture(); // a stop before the start, as the field sends it
    controller->beginHotkeyCapture();
    const DictationHotkey captured{DictationHotkeyKey::d,
                                   HotkeyModifiers(HotkeyModifiers::option)};
    controller->setHotkey(captured);
    controller->endHotkeyCapture();
    EXPECT_EQ(controller->hotkey(), captured);
    const auto combos = combinations(hotKeys.registrations());
    ASSERT_EQ(combos.size(), 1u);
    EXPECT_EQ(combos.front().second, captured.modifiers.registrationMask());
    // The setting holds the raw value of the key, while its modifiers are kept apart from it.
    EXPECT_EQ(defaults.integerValue(QStringLiteral("dictation.hotkey.keyCode")),
              static_cast<qint64>(toRawValue(DictationHotkeyKey::d)));
}

TEST_F(HotkeyCaptureControllerTest, SequentialPasteShortcutIsStoredAndRemoved)
{
    controller->setClipboardHistoryEnabled(true);
    const DictationHotkey shortcut{DictationHotkeyKey::b,
                                   HotkeyModifiers(HotkeyModifiers::control |
                                                   HotkeyModifiers::shift)};
    controller->setClipboardHistorySequentialPasteHotkey(shortcut);
    EXPECT_EQ(controller->clipboardHistorySequentialPasteHotkey(), shortcut);
    // The same key is read after storing and after removal, so the second check can't pass through
    // a slip in the name.
    const QString keyCode =
        QStringLiteral("dictation.output.clipboard.history.sequence.hotkey.keyCode");
    EXPECT_EQ(defaults.integerValue(keyCode), static_cast<qint64>(toRawValue(DictationHotkeyKey::b)));
    EXPECT_EQ(hotKeys.registrations().size(), 2u);

    // An empty optional is how the shortcut is removed. The setting disappears, and of the two
    // grabs only the one for dictation is left.
    controller->setClipboardHistorySequentialPasteHotkey(std::nullopt);
    EXPECT_EQ(controller->clipboardHistorySequentialPasteHotkey(), std::nullopt);
    EXPECT_FALSE(defaults.contains(keyCode));
    EXPECT_EQ(hotKeys.registrations().size(), 1u);
}

// The function key with no modifiers is the standalone form that dictation capture can allow. For
// sequential paste the controller answers it with a warning.
TEST_F(HotkeyCaptureControllerTest, FnAloneIsRefusedForSequentialPaste)
{
    controller->setClipboardHistoryEnabled(true);
    controller->setClipboardHistorySequentialPasteHotkey(
        DictationHotkey{DictationHotkeyKey::function, HotkeyModifiers()});
    EXPECT_EQ(controller->clipboardHistorySequentialPasteHotkeyWarningMessage(),
              QStringLiteral("Fn alone isn't supported for sequential paste. Choose a shortcut "
                             "with modifiers."));
}

} // namespace
} // namespace rezuror
