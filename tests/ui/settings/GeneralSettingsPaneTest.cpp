// The Dictation pane as the pane switch builds it, over the real controller and its settings
// document: every control changes the controller through its setter and shows what the
// controller publishes.
#include "ui/settings/GeneralSettingsPane.h"

#include "platform/hotkeys/HotKeyModifierMask.h"
#include "support/EventLoopWait.h"
#include "ui/ComposedControllerFixture.h"
#include "ui/settings/HotkeyCaptureField.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace rezuror {
namespace {

// Each test works the pane's own controls, then compares up to three places: what the pane shows,
// what the controller reports and what the settings document or the shortcut registrations hold. A
// control that only changed its own look would fail on the other two.
class GeneralSettingsPaneTest : public test::ComposedControllerFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the pane is built over the controller that it
        // provides.
        ComposedControllerFixture::SetUp();
        // The cast gives null if the switch returns another kind of pane for this section. The
        // assertion below then fails in SetUp(), and googletest skips the test body, so tests may
        // use the pane without checking it.
        pane.reset(qobject_cast<GeneralSettingsPane*>(
            selectedSettingsPane(SettingsSection::general, paneInputs())));
        ASSERT_NE(pane, nullptr);
        pane->resize(640, 1400);
        // Without this, isVisible() would be false for every label in the pane, and the test of
        // the desktop binding lines would find none.
        pane->show();
    }
    // Destroys the pane when the base fixture asks for it. Left to the member's destructor, it
    // would live on until after TearDown().
    void releaseViews() override { pane.reset(); }

    // Finds a control by the name a screen reader would announce, and returns the first match,
    // whether it is visible or not. The default type covers push buttons, segments and check
    // boxes; a combo box is no QAbstractButton, so its type must be given. ADD_FAILURE does not
    // stop the test, so the null goes back to the caller.
    template <typename Widget = QAbstractButton>
    Widget* control(const QString& name) const
    {
        for (Widget* widget : pane->findChildren<Widget*>())
            if (widget->accessibleName() == name)
                return widget;
        ADD_FAILURE() << "no control named " << name.toStdString();
        return nullptr;
    }
    // Preset buttons are told from the pane's other buttons by the prefix of their object name.
    // The order is that of the object tree as findChildren walks it, not a position on screen.
    QStringList presetTitles() const
    {
        QStringList titles;
        for (QPushButton* button : pane->findChildren<QPushButton*>())
            if (button->objectName().startsWith(QStringLiteral("hotkeyPreset_")))
                titles << button->text();
        return titles;
    }
    // Chooses an entry as a user would. A label that is not in the list gives index -1 and fails
    // the test before the box is touched.
    void pick(QComboBox* box, const QString& label)
    {
        const int index = box->findText(label);
        ASSERT_GE(index, 0) << label.toStdString();
        box->setCurrentIndex(index);
        // Qt emits activated only when the user chooses, not for setCurrentIndex, so it is sent by
        // hand. The index is set first, so that a slot reading the box already finds the new
        // entry.
        emit box->activated(index);
    }
    // A key the user types into the pane's window (off screen no window takes the focus).
    void press(int key, Qt::KeyboardModifiers modifiers) const
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : pane.get();
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        // sendEvent returns only after the event has been handled, so tests can check the result
        // of a key press without waiting.
        QApplication::sendEvent(target, &event);
    }
    // Empty when the key is absent, which is not the same as a stored 0. "Off" for auto-stop must
    // be found as 0, while a cleared shortcut must leave no value at all.
    std::optional<qint64> stored(const char* key) const
    {
        return defaults.integerValue(QLatin1String(key));
    }

    std::unique_ptr<GeneralSettingsPane> pane;
};

// Needs no pane, since the label comes from a static function. Zero is the one value with a word
// of its own; 300 stays "300s" and does not turn into five minutes.
TEST(GeneralSettingsPaneTexts, AutoStopLabelsAreSecondsNeverMinutes)
{
    EXPECT_EQ(GeneralSettingsPane::autoStopLabel(0), QStringLiteral("Off"));
    EXPECT_EQ(GeneralSettingsPane::autoStopLabel(10), QStringLiteral("10s"));
    EXPECT_EQ(GeneralSettingsPane::autoStopLabel(300), QStringLiteral("300s"));
}

// The same shortcut is passed for all four states, but only the waiting message names it. The
// option modifier is shown as "Alt", so the expected text is "Alt+Space".
TEST(GeneralSettingsPaneTexts, TestStatusFollowsTheTestState)
{
    const DictationHotkey altSpace{DictationHotkeyKey::space,
                                   HotkeyModifiers(HotkeyModifiers::option)};
    const std::pair<HotkeyTestState, QString> cases[] = {
        {HotkeyTestState::idle, QStringLiteral("Test your shortcut without starting dictation.")},
        {HotkeyTestState::waiting, QStringLiteral("Press Alt+Space now\u2026")},
        {HotkeyTestState::success, QStringLiteral("Shortcut detected.")},
        {HotkeyTestState::timedOut, QStringLiteral("No shortcut detected.")}};
    for (const auto& [state, message] : cases)
        EXPECT_EQ(GeneralSettingsPane::hotkeyTestStatusMessage(state, altSpace), message);
}

// Fn stays in the list though it can't be chosen here. The reason is expected in the tooltip,
// whose wording is left open: it only has to be there.
TEST_F(GeneralSettingsPaneTest, PresetsComeInOrderAndFnIsOfferedDisabledWithItsReason)
{
    EXPECT_EQ(presetTitles(), (QStringList{QStringLiteral("Fn"), QStringLiteral("Alt+Space"),
                                           QStringLiteral("Ctrl+Shift+Space")}));
    QAbstractButton* fn = control(QStringLiteral("Fn"));
    ASSERT_NE(fn, nullptr);
    EXPECT_FALSE(fn->isEnabled());
    EXPECT_FALSE(fn->toolTip().isEmpty());
}

TEST_F(GeneralSettingsPaneTest, APresetIsStoredAtOnceAndShownInTheField)
{
    control(QStringLiteral("Alt+Space"))->click();
    EXPECT_EQ(controller->hotkey().displayString(), QStringLiteral("Alt+Space"));
    // The document holds the code of DictationHotkeyKey, not Qt's: Space is stored as 49, whereas
    // Qt::Key_Space is 32.
    EXPECT_EQ(stored("dictation.hotkey.keyCode"), 49);
    EXPECT_EQ(stored("dictation.hotkey.modifiers"), HotkeyModifiers::option);
    EXPECT_EQ(pane->hotkeyField()->shortcutText(), QStringLiteral("Alt+Space"));
}

TEST_F(GeneralSettingsPaneTest, TheDesktopsOwnBindingLinesFollowTheChosenShortcut)
{
    // Where no portal binds the shortcut, the user pastes these into the desktop's settings.
    const auto shownLines = [this](const QString& containing) {
        // Collects the text of visible labels only. Comparing the result with a list of one entry
        // also proves that no second visible label shows such a line.
        QStringList found;
        for (QLabel* label : pane->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(containing))
                found << label->text();
        return found;
    };
    const QString program = QCoreApplication::applicationFilePath();
    control(QStringLiteral("Alt+Space"))->click();
    // Both commands are in one label, a line for the press and a line for the release. The single
    // arg() call fills both %1 places with the program's path, and the option modifier is written
    // as Mod1.
    EXPECT_EQ(shownLines(QStringLiteral("bindsym")),
              QStringList{QStringLiteral("bindsym --no-repeat Mod1+space exec %1 --dictation-press\n"
                                         "bindsym --release Mod1+space exec %1 --dictation-release")
                              .arg(program)});
    EXPECT_EQ(shownLines(QStringLiteral("--dictation-toggle")),
              QStringList{program + QStringLiteral(" --dictation-toggle")});

    // A second choice shows that the lines are written anew for each shortcut and not just once
    // when the pane is built. The start of the text is enough for that, as the full form was
    // compared above.
    control(QStringLiteral("Ctrl+Shift+Space"))->click();
    const QStringList sway = shownLines(QStringLiteral("bindsym"));
    ASSERT_EQ(sway.size(), 1);
    EXPECT_TRUE(sway.front().startsWith(QStringLiteral("bindsym --no-repeat Ctrl+Shift+space exec ")))
        << sway.front().toStdString();
}

// Follows a capture from the button to the new grab. Pressing Ctrl by itself must not end it; the
// D with Ctrl and Shift held does, and by then the shortcut is stored, shown and registered.
TEST_F(GeneralSettingsPaneTest, ACapturedShortcutIsStoredAndRegisteredOnceTheCaptureEnds)
{
    pane->hotkeyField()->captureButton()->click();
    EXPECT_TRUE(controller->isHotkeyCaptureActive());
    EXPECT_TRUE(hotKeys.registrations().empty()) << "the grabs are let go while capturing";
    // The press of a modifier carries the state from before it, so Ctrl arrives with no modifiers
    // set.
    press(Qt::Key_Control, Qt::NoModifier);
    press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(controller->isHotkeyCaptureActive());
    EXPECT_EQ(controller->hotkey().displayString(), QStringLiteral("Ctrl+Shift+D"));
    EXPECT_EQ(stored("dictation.hotkey.keyCode"), 2);
    EXPECT_EQ(pane->hotkeyField()->statusText(), QStringLiteral("Saved Ctrl+Shift+D"));
    EXPECT_EQ(pane->hotkeyField()->shortcutText(), QStringLiteral("Ctrl+Shift+D"));
    const auto registrations = hotKeys.registrations();
    // Exactly one grab means that the earlier shortcut did not come back beside the new one.
    ASSERT_EQ(registrations.size(), 1u);
    // Registrations hold the mask made by registrationMask(), so the expected modifiers are
    // converted the same way before comparing.
    EXPECT_EQ(
        registrations.front().modifierMask,
        (HotkeyModifiers(HotkeyModifiers::control | HotkeyModifiers::shift).registrationMask()));
}

// The button changes its name with the state of the test, so looking it up as "Stop Test" or "Test
// Shortcut" is itself a check. The first round is stopped by hand, the second is ended by the
// shortcut.
TEST_F(GeneralSettingsPaneTest, ShortcutTestWaitsForThePressAndCanBeStopped)
{
    QLabel* status = pane->findChild<QLabel*>(QStringLiteral("hotkeyTestStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("Test your shortcut without starting dictation."));
    control(QStringLiteral("Test Shortcut"))->click();
    EXPECT_EQ(status->text(),
              QStringLiteral("Press ") + controller->hotkey().displayString() +
                  QStringLiteral(" now\u2026"));
    control(QStringLiteral("Stop Test"))->click();
    EXPECT_EQ(controller->hotkeyTestState(), HotkeyTestState::idle);
    EXPECT_EQ(status->text(), QStringLiteral("Test your shortcut without starting dictation."));

    control(QStringLiteral("Test Shortcut"))->click();
    // Taking the combination from the live registration keeps the test independent of what the
    // default shortcut is.
    const auto registration = hotKeys.registrations().front();
    ASSERT_TRUE(hotKeys.deliverCombination(registration.keyCode, registration.modifierMask,
                                           platform::HotKeyEventKind::pressed));
    // The status is waited for, so the test holds even if the press reaches the pane through the
    // event loop.
    ASSERT_TRUE(test::waitUntil([&] { return status->text() == QStringLiteral("Shortcut detected."); }));
    // The press was used up by the shortcut test: no dictation has started.
    EXPECT_EQ(controller->menuState().recordingState, DictationRecordingState::idle);
    EXPECT_NE(control(QStringLiteral("Test Shortcut")), nullptr);
}

// A screen reader checks a segment through its accessible action, which for a checkable
// button toggles it without a click: the segment it checks is the mode, as a click's is.
TEST_F(GeneralSettingsPaneTest, AModeSegmentCheckedByAScreenReaderIsTheStoredMode)
{
    // The second round begins with Toggle checked, so it has to move the mode back whatever the
    // mode was at the start.
    const std::pair<const char*, const char*> choices[] = {{"Toggle", "toggle"},
                                                           {"Push to Hold", "push_to_hold"}};
    // Here stored is the text expected in the settings, and it hides the fixture's stored() helper
    // inside the loop.
    for (const auto& [segmentName, stored] : choices) {
        SCOPED_TRACE(segmentName);
        QAbstractButton* segment = control(QString::fromLatin1(segmentName));
        ASSERT_NE(segment, nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(segment);
        ASSERT_NE(accessible, nullptr);
        QAccessibleActionInterface* actions = accessible->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_FALSE(actions->actionNames().isEmpty());
        // The first action a button lists is its main one, the one a screen reader would run. Its
        // effect may come later, so both the checked state and the stored mode are waited for.
        actions->doAction(actions->actionNames().front());
        EXPECT_TRUE(test::waitUntil([&] { return segment->isChecked(); }));
        EXPECT_TRUE(test::waitUntil([&] {
            return defaults.stringValue(QStringLiteral("dictation.recording.mode")) ==
                   QLatin1String(stored);
        })) << defaults.stringValue(QStringLiteral("dictation.recording.mode"))
                   .value_or(QString())
                   .toStdString();
    }
}

// Segments and boxes are driven in turn, each checked both in the document and in the pane. Notes
// and dictation have separate auto-stop keys, and the two different values, 300 and 0, would show
// up a mix-up between them.
TEST_F(GeneralSettingsPaneTest, ModeAutoStopAndWindowStyleAreStoredThroughTheController)
{
    control(QStringLiteral("Toggle"))->click();
    EXPECT_EQ(defaults.stringValue(QStringLiteral("dictation.recording.mode")),
              QStringLiteral("toggle"));
    EXPECT_TRUE(control(QStringLiteral("Toggle"))->isChecked());
    EXPECT_FALSE(control(QStringLiteral("Push to Hold"))->isChecked());

    auto* notes = control<QComboBox>(QStringLiteral("Notes auto-stop"));
    auto* dictation = control<QComboBox>(QStringLiteral("Dictation auto-stop"));
    ASSERT_TRUE(notes && dictation);
    QStringList labels;
    for (int index = 0; index < notes->count(); ++index)
        labels << notes->itemText(index);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Off"), QStringLiteral("30s"),
                                   QStringLiteral("60s"), QStringLiteral("120s"),
                                   QStringLiteral("300s")}));
    pick(notes, QStringLiteral("300s"));
    pick(dictation, QStringLiteral("Off"));
    EXPECT_EQ(stored("dictation.notes.autoStop.silence.seconds"), 300);
    EXPECT_EQ(stored("dictation.autoStop.silence.seconds"), 0);
    EXPECT_EQ(dictation->currentText(), QStringLiteral("Off"));

    control(QStringLiteral("Mini"))->click();
    EXPECT_EQ(defaults.stringValue(QStringLiteral("dictation.recording.window.style")),
              QStringLiteral("mini"));
    // Counting the checked styles catches a segment that stays checked beside the new one: Classic
    // and Mini together would give 2.
    int emphasised = 0;
    for (const QString& style : {QStringLiteral("Classic"), QStringLiteral("Mini"),
                                 QStringLiteral("None")})
        emphasised += control(style)->isChecked() ? 1 : 0;
    EXPECT_EQ(emphasised, 1);
    EXPECT_TRUE(control(QStringLiteral("Mini"))->isChecked());
}

// Goes through the life of the sequential-paste field: hidden, shown with history on, a key
// refused, a shortcut stored, cleared, then hidden again.
TEST_F(GeneralSettingsPaneTest, ClipboardOptionsShowOnlyWhileHistoryIsOn)
{
    auto* history = control<QCheckBox>(QStringLiteral("Clipboard History"));
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(history->isChecked());
    // isVisibleTo() asks whether the field itself is hidden within the pane, whatever the state of
    // the window around it.
    EXPECT_FALSE(pane->sequentialPasteField()->isVisibleTo(pane.get()));
    history->click();
    EXPECT_EQ(defaults.boolValue(QStringLiteral("dictation.output.clipboard.history.enabled")),
              true);
    EXPECT_TRUE(pane->sequentialPasteField()->isVisibleTo(pane.get()));
    EXPECT_EQ(pane->sequentialPasteField()->shortcutText(), QStringLiteral("Not set"));
    EXPECT_FALSE(control(QStringLiteral("Clear"))->isEnabled());

    pick(control<QComboBox>(QStringLiteral("Clipboard retention")), QStringLiteral("30 days"));
    EXPECT_EQ(defaults.stringValue(
                  QStringLiteral("dictation.output.clipboard.history.retention.policy")),
              QStringLiteral("30-days"));
    pick(control<QComboBox>(QStringLiteral("Sequence timeout")), QStringLiteral("3 Minutes"));
    EXPECT_EQ(controller->clipboardHistorySequenceTimeout(),
              ClipboardHistorySequenceTimeout::minutes3);

    pane->sequentialPasteField()->captureButton()->click();
    // A letter alone is refused but leaves the capture running, which is why the next key is read
    // without another click on the capture button.
    press(Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(pane->sequentialPasteField()->statusText(),
              QStringLiteral("This shortcut needs modifiers."));
    press(Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(pane->sequentialPasteField()->shortcutText(), QStringLiteral("Ctrl+Alt+V"));
    EXPECT_EQ(stored("dictation.output.clipboard.history.sequence.hotkey.keyCode"), 9);
    // One grab for dictation and one for sequential paste.
    EXPECT_EQ(hotKeys.registrations().size(), 2u);
    ASSERT_TRUE(control(QStringLiteral("Clear"))->isEnabled());
    control(QStringLiteral("Clear"))->click();
    EXPECT_EQ(pane->sequentialPasteField()->shortcutText(), QStringLiteral("Not set"));
    // "Saved Ctrl+Alt+V" would name a shortcut no longer set: the field's first line is back.
    EXPECT_EQ(pane->sequentialPasteField()->statusText(),
              QStringLiteral("Optional: set a shortcut to paste clipboard history sequentially."));
    // Clearing removes the key from the document rather than storing a code that stands for no
    // shortcut.
    EXPECT_FALSE(stored("dictation.output.clipboard.history.sequence.hotkey.keyCode"));

    history->click();
    EXPECT_FALSE(pane->sequentialPasteField()->isVisibleTo(pane.get()));
}

} // namespace
} // namespace rezuror
