// The Translation settings pane over the real controller: its texts and enable rules as
// tables, the capture button's rules event by event and with real key events, and the key,
// language, shortcut and text-size controls reaching the controller and the settings document.
#include "ui/featurepanes/TranslationSettingsPane.h"
#include "ui/featurepanes/TranslationShortcutCaptureButton.h"

#include "FeaturePaneFixture.h"
#include "app/DictationHotkeyKey.h"
#include "platform/pasteboard/Pasteboard.h"
#include "ui/settings/SettingsCalmButton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QTest>

namespace rezuror {
namespace {

using TranslationPane = TranslationSettingsPane;
using Capture = TranslationShortcutCaptureButton;
using Event = Capture::CaptureEvent;

// The text helpers are static and work from plain values, so these checks need no pane and no
// controller.
TEST(TranslationPaneTextTest, ToggleDetailNamesThePairOnlyWhileOn)
{
    // A full pair is passed in while the mode is off, and the text must still leave it out.
    EXPECT_EQ(TranslationPane::translationToggleDetail(
                  {false, LiveTranslationLanguage::korean, LiveTranslationLanguage::english}),
              QStringLiteral("Off — translation is optional. Set up the pair and shortcut before "
                             "turning on."));
    EXPECT_EQ(TranslationPane::translationToggleDetail(LiveTranslationMode::koreanToEnglish()),
              QStringLiteral("On — ") + displayName(LiveTranslationLanguage::korean) +
                  QStringLiteral(" → English"));
    // An automatic source reads as "Multilingual", the same label that heads the From list in the
    // pane.
    EXPECT_EQ(TranslationPane::translationToggleDetail(
                  {true, LiveTranslationLanguage::automatic, LiveTranslationLanguage::english}),
              QStringLiteral("On — Multilingual → English"));
    EXPECT_EQ(TranslationPane::fontSizeLabel(12), QStringLiteral("12 pt"));
    // A half rounds up: 14.5 becomes 15, where truncation, or rounding half to even, would give
    // 14.
    EXPECT_EQ(TranslationPane::fontSizeLabel(14.5), QStringLiteral("15 pt"));
}

// One row of the rule's truth table. The name becomes the suffix of the generated test's name, so
// it must be unique in its suite and free of spaces and punctuation.
struct TestRuleCase {
    const char* name;
    QString typed;
    bool hasSavedKey;
    ProviderAPIKeyStatus status;
    bool enabled;
};

class TranslationTestRuleTest : public testing::TestWithParam<TestRuleCase> {};

TEST_P(TranslationTestRuleTest, TestNeedsATypedOrSavedKeyAndNoRunningTest)
{
    // The rule is a pure function of the typed text, the saved flag and the status, so each row
    // can be judged without saving a key or starting a test.
    EXPECT_EQ(TranslationPane::canTestTranslationAPIKey(GetParam().typed, GetParam().hasSavedKey,
                                                        GetParam().status),
              GetParam().enabled);
}

// Spaces alone count as nothing typed. The last row has both a typed and a saved key, so the
// running test is the one thing left that can turn the answer to false.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranslationTestRuleTest,
    testing::Values(
        TestRuleCase{"NothingTypedNothingSaved", QString(), false, ProviderAPIKeyStatus::idle(), false},
        TestRuleCase{"SpacesOnly", QStringLiteral("   "), false, ProviderAPIKeyStatus::idle(), false},
        TestRuleCase{"Typed", QStringLiteral("AIzaX"), false, ProviderAPIKeyStatus::idle(), true},
        TestRuleCase{"SavedKey", QString(), true, ProviderAPIKeyStatus::idle(), true},
        TestRuleCase{"WhileTesting", QStringLiteral("AIzaX"), true, ProviderAPIKeyStatus::testing(),
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

// One capture fed event by event: what is saved and what the line says.
struct CaptureCase {
    const char* name;
    // Fed in this order within a single capture. An event that ends the capture has to come last,
    // because the test expects each event to be taken.
    std::vector<Event> events;
    // Empty means that the save callback must not run at all.
    std::optional<DictationHotkey> saved;
    QString message;
    // A refused key leaves the capture open for another try, while a save or Escape closes it.
    bool stillCapturing;
};

class CaptureRuleTest : public testing::TestWithParam<CaptureCase> {};

// The event carries its own set of held modifiers. They aren't inherited from an earlier
// modifiersChanged event, which is how a case can show a modifier let go before the letter.
Event keyDown(DictationHotkeyKey key, quint32 modifiers = 0)
{
    return {Event::Type::keyDown, toRawValue(key), HotkeyModifiers(modifiers)};
}
// The first argument is the whole set held after the change, not the one modifier that was added.
// The key code matters to the Fn cases, which pass their own; the others keep the unsupported
// code.
Event modifiers(quint32 held, quint32 keyCode = Capture::unsupportedKeyCode)
{
    return {Event::Type::modifiersChanged, keyCode, HotkeyModifiers(held)};
}

// Feeds events straight into the button, which is never shown, so the capture rules are tested
// apart from the translation of Qt key events.
TEST_P(CaptureRuleTest, SavesOnlyAUsableShortcut)
{
    std::vector<DictationHotkey> saved;
    Capture button(std::nullopt, [&](const DictationHotkey& hotkey) { saved.push_back(hotkey); });
    // The capture has to be open before the first event, since the loop expects even a refused
    // event to be reported as taken.
    button.startCapture();
    for (const Event& event : GetParam().events)
        EXPECT_TRUE(button.handleCaptureEvent(event)) << "every event is taken while capturing";
    if (GetParam().saved) {
        // Stops the test here when nothing was saved, because front() on an empty vector is
        // undefined. The exact count also catches a shortcut that is saved twice.
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved.front(), *GetParam().saved);
    } else {
        EXPECT_TRUE(saved.empty());
    }
    // The button's message is an optional, so having no message at all fails this comparison too.
    EXPECT_EQ(button.message(), GetParam().message);
    EXPECT_EQ(button.isCapturing(), GetParam().stillCapturing);
}

// Short names for the table below. In the pane tests further down, control(...) is the fixture's
// lookup function, which hides this constant, so those tests write HotkeyModifiers::control in
// full.
constexpr quint32 control = HotkeyModifiers::control;
constexpr quint32 function = HotkeyModifiers::function;

// Fn alone is a complete shortcut, but not once another modifier is held. In ControlFnT, Control
// is followed by Control with Fn, which saves nothing, and the T that comes with both gives
// Ctrl+Fn+T. A bare letter gets one of two messages: K on its own asks for modifiers, while K
// after Control was seen and let go asks for a key, so the button remembers that a modifier was
// held. Escape cancels even with Control down.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureRuleTest,
    testing::Values(
        CaptureCase{"FnAloneSavesAtOnce", {modifiers(function, 63)},
                    DictationHotkey{DictationHotkeyKey::function, {}}, QStringLiteral("Saved Fn"),
                    false},
        CaptureCase{"FnAddedToControlWaitsForAKey",
                    {modifiers(control), modifiers(control | function, 63)}, std::nullopt,
                    QStringLiteral("Press shortcut"), true},
        CaptureCase{"ControlFnT",
                    {modifiers(control), modifiers(control | function, 63),
                     keyDown(DictationHotkeyKey::t, control | function)},
                    DictationHotkey{DictationHotkeyKey::t, HotkeyModifiers(control | function)},
                    QStringLiteral("Saved Ctrl+Fn+T"), false},
        CaptureCase{"LetterWithoutModifiers", {keyDown(DictationHotkeyKey::k)}, std::nullopt,
                    QStringLiteral("Use modifiers or Fn."), true},
        CaptureCase{"LetterAfterAModifierLetGo",
                    {modifiers(control), keyDown(DictationHotkeyKey::k)}, std::nullopt,
                    QStringLiteral("Press a key."), true},
        CaptureCase{"ControlSpace", {keyDown(DictationHotkeyKey::space, control)},
                    DictationHotkey{DictationHotkeyKey::space, HotkeyModifiers(control)},
                    QStringLiteral("Saved Ctrl+Space"), false},
        CaptureCase{"UnsupportedKey",
                    {Event{Event::Type::keyDown, Capture::unsupportedKeyCode, HotkeyModifiers(control)}},
                    std::nullopt, QStringLiteral("Unsupported key."), true},
        CaptureCase{"EscapeWithModifiersCancels",
                    {Event{Event::Type::keyDown, Capture::escapeKeyCode, HotkeyModifiers(control)}},
                    std::nullopt, QStringLiteral("Capture cancelled."), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureButtonTest, PromptsPressAgainStopsAndRealKeysNeverReachAnotherControl)
{
    // Declared before the window, so it is destroyed after the button whose callback writes to it.
    std::vector<DictationHotkey> saved;
    QWidget window;
    // This field holds the focus and is the target of the key events below, so a key that the
    // capture lets through would show up as text in it.
    auto* field = new QLineEdit(&window);
    // Starting with a current shortcut makes the prompt ask for a replacement. The window owns
    // both children.
    auto* button = new Capture(QStringLiteral("Ctrl+T"),
                               [&](const DictationHotkey& hotkey) { saved.push_back(hotkey); },
                               {}, {}, {}, &window);
    button->move(0, 40);
    window.show();
    field->setFocus();

    EXPECT_EQ(button->button()->text(), QStringLiteral("Capture shortcut"));
    button->button()->click();
    EXPECT_EQ(button->message(), QStringLiteral("Press replacement"));
    EXPECT_EQ(button->button()->text(), QStringLiteral("Listening…"));
    // The same button starts and stops a capture, and stopping by hand leaves its own message,
    // different from the one for Escape.
    button->button()->click();
    EXPECT_EQ(button->message(), QStringLiteral("Capture stopped."));
    EXPECT_FALSE(button->isCapturing());

    // With no current shortcut the next capture prompts for a first one instead of a replacement.
    button->setCurrentDisplayString(std::nullopt);
    button->button()->click();
    EXPECT_EQ(button->message(), QStringLiteral("Press shortcut"));
    // The key goes to the field, not to the capture button, so the capture has to catch it on its
    // way there. Control is held, which leaves the key itself as the reason for the refusal.
    QTest::keyClick(field, Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(button->message(), QStringLiteral("Unsupported key."));
    // No new click is needed here, because the refused key before it left the capture open.
    QTest::keyClick(field, Qt::Key_K);
    EXPECT_EQ(button->message(), QStringLiteral("Use modifiers or Fn."));
    // Presses without releases, so both modifiers stay down and the live set has to grow to hold
    // the two together.
    QTest::keyPress(field, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyPress(field, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(button->liveCapturedModifiers(),
              HotkeyModifiers(HotkeyModifiers::control | HotkeyModifiers::shift));
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    // One entry shows that neither the refused keys nor the modifier presses saved anything.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front(),
              (DictationHotkey{DictationHotkeyKey::k,
                               HotkeyModifiers(HotkeyModifiers::control | HotkeyModifiers::shift)}));
    EXPECT_EQ(button->message(), QStringLiteral("Saved Ctrl+Shift+K"));
    // The plain K above would have typed a letter here if it had slipped through.
    EXPECT_TRUE(field->text().isEmpty()) << "the field got " << field->text().toStdString();
    // Once saved, keys reach the field again.
    QTest::keyClick(field, Qt::Key_A);
    // Also shows that the field was able to take keys, so its being empty above was the capture's
    // doing.
    EXPECT_EQ(field->text(), QStringLiteral("a"));

    // Going away ends a capture, the message as it was.
    button->button()->click();
    // Hiding ends the capture without the "Capture stopped." text of a second press. The prompt is
    // still "Press shortcut" after a save because the button doesn't take the saved shortcut as
    // its current one; its owner has to call setCurrentDisplayString.
    button->hide();
    EXPECT_FALSE(button->isCapturing());
    EXPECT_EQ(button->message(), QStringLiteral("Press shortcut"));
}

// Keeps the clipboard in memory, so the tests neither read nor overwrite the desktop's own.
// Clearing and setting each raise the change count by one.
class MemoryPasteboard final : public platform::Pasteboard {
public:
    qint64 clearContents() override
    {
        text.reset();
        return ++changes;
    }
    bool setString(const QString& value) override
    {
        text = value;
        ++changes;
        return true;
    }
    std::optional<QString> string() const override { return text; }
    qint64 changeCount() const override { return changes; }
    // Empty after a clear or before the first set, which differs from holding an empty string.
    std::optional<QString> text;
    qint64 changes = 0;
};

class TranslationSettingsPaneTest : public test::FeaturePaneFixture {
protected:
    // The controller has to be made first, as the pane is built on a reference to it. The pane is
    // kept in the fixture's widget, where the lookup helpers search.
    TranslationPane& makePane()
    {
        makeController();
        widget = std::make_unique<TranslationPane>(*controller, defaults, pasteboard);
        widget->resize(700, 900);
        widget->show();
        return static_cast<TranslationPane&>(*widget);
    }
    // Takes the first line edit found anywhere in the pane, so adding another one there could make
    // this return the wrong field.
    QLineEdit* keyField() const { return widget->findChild<QLineEdit*>(); }
    // Finds a control by its accessible name, so a test that uses it also checks the label given
    // to screen readers. Returns the first match, or null when there is none.
    template <typename T>
    T* named(const QString& name) const
    {
        for (T* found : widget->findChildren<T*>())
            if (found->accessibleName() == name)
                return found;
        return nullptr;
    }
    MemoryPasteboard pasteboard;
};

TEST_F(TranslationSettingsPaneTest, ASavedKeyShowsItsRowAndARemovalBringsTheFieldBack)
{
    makePane();
    EXPECT_FALSE(control(QStringLiteral("Save key"))->isEnabled());
    EXPECT_FALSE(control(QStringLiteral("Test"))->isEnabled());
    // The spaces around the key show that Paste puts in the text exactly as it stands.
    pasteboard.setString(QStringLiteral("  AIzaPastedKey  "));
    control(QStringLiteral("Paste"))->click();
    EXPECT_EQ(keyField()->text(), QStringLiteral("  AIzaPastedKey  ")) << "pasted untrimmed";
    EXPECT_TRUE(control(QStringLiteral("Save key"))->isEnabled());
    EXPECT_TRUE(control(QStringLiteral("Test"))->isEnabled());
    control(QStringLiteral("Save key"))->click();
    // The keyring answers on a worker: until then the pane says the save is under way, keeps
    // the typed key and takes no second save.
    EXPECT_TRUE(shows(ProviderAPIKeyStatus::savingText));
    EXPECT_EQ(keyField()->text(), QStringLiteral("  AIzaPastedKey  "));
    EXPECT_FALSE(control(QStringLiteral("Save key"))->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return controller->hasSavedTranslationAPIKey(); }));
    // The saved flag and the status are waited for separately, so the checks below don't depend on
    // which of them changes first.
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->translationAPIKeyStatus().kind != ProviderAPIKeyStatus::Kind::saving;
    }));
    EXPECT_TRUE(keyField()->text().isEmpty());
    EXPECT_TRUE(shows(QStringLiteral("Saved key available")));
    EXPECT_TRUE(shows(controller->translationAPIKeyStatus().message));
    // isVisibleTo asks whether the field would show inside the pane, so the answer doesn't depend
    // on the window being on screen.
    EXPECT_FALSE(keyField()->isVisibleTo(widget.get()));

    // The click returns with the confirmation still open, and the key must stay saved until the
    // box is answered.
    control(QStringLiteral("Remove key"))->click();
    QMessageBox* confirmation = static_cast<TranslationPane&>(*widget).removeKeyConfirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->informativeText(),
              QStringLiteral("This deletes the saved Google Translation API key from your keyring."));
    EXPECT_TRUE(controller->hasSavedTranslationAPIKey());
    // The button is picked by its label. If none reads "Remove", nothing is clicked and the wait
    // below fails.
    for (QAbstractButton* button : confirmation->buttons())
        if (button->text() == QStringLiteral("Remove"))
            button->click();
    // Removal finishes later, like the save, so the field and the message can be checked only
    // after the flag has changed.
    ASSERT_TRUE(test::waitUntil([&] { return !controller->hasSavedTranslationAPIKey(); }));
    EXPECT_TRUE(keyField()->isVisibleTo(widget.get()));
    EXPECT_TRUE(shows(QStringLiteral("Google Translation API key removed.")));
}

TEST_F(TranslationSettingsPaneTest, SwitchPairSizeAndShortcutReachTheControllerAndTheSettings)
{
    TranslationPane& pane = makePane();
    EXPECT_TRUE(shows(QStringLiteral("Not set")));
    QComboBox* from = named<QComboBox>(QStringLiteral("From"));
    QComboBox* to = named<QComboBox>(QStringLiteral("To"));
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(from->count(), 48);
    EXPECT_EQ(from->itemText(0), QStringLiteral("Multilingual"));
    EXPECT_EQ(to->count(), 1);
    EXPECT_EQ(to->itemText(0), QStringLiteral("English"));

    // Looked up by the stored language value, so the test doesn't depend on the order of the list.
    const int korean = from->findData(toRawValue(LiveTranslationLanguage::korean));
    from->setCurrentIndex(korean);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it to act as one.
    emit from->activated(korean);
    EXPECT_EQ(controller->liveTranslationMode().sourceLanguage, LiveTranslationLanguage::korean);
    named<QCheckBox>(QStringLiteral("Enable translation"))->click();
    EXPECT_TRUE(controller->liveTranslationMode().isEnabled);
    EXPECT_TRUE(shows(TranslationPane::translationToggleDetail(controller->liveTranslationMode())));
    // A screen reader's toggle action changes the switch without a click, and reaches the
    // setting as well: off, and on again.
    for (const bool expected : {false, true}) {
        QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(
            named<QCheckBox>(QStringLiteral("Enable translation")));
        ASSERT_NE(toggle, nullptr);
        ASSERT_NE(toggle->actionInterface(), nullptr);
        // Toggling this way emits toggled but not clicked, so a handler connected to clicked alone
        // would miss it. The switch starts on here, hence off first.
        toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(controller->liveTranslationMode().isEnabled, expected);
    }

    QSlider* size = named<QSlider>(QStringLiteral("Text size"));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->value(), 15);
    // Setting the value must reach three places: the controller, the label beside the slider and
    // the settings document.
    size->setValue(12);
    EXPECT_EQ(controller->liveTranslationWindowFontSize(), 12.0);
    EXPECT_TRUE(shows(QStringLiteral("12 pt")));
    EXPECT_EQ(defaults.object(QStringLiteral("dictation.recording.window.translation.font.size"))
                  ->toDouble(),
              12.0);

    pane.captureButton()->button()->click();
    EXPECT_EQ(pane.captureButton()->message(), QStringLiteral("Press shortcut"));
    // Sent to the key field while the button listens, as in the button's own test. Qt's Alt
    // arrives as the option modifier.
    QTest::keyClick(keyField(), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    const DictationHotkey expected{DictationHotkeyKey::t,
                                   HotkeyModifiers(HotkeyModifiers::control | HotkeyModifiers::option)};
    EXPECT_EQ(controller->translationHotkey(), expected);
    // The shortcut is stored as two numbers, 17 for T and 6 for Control with Alt. These values are
    // part of the saved format, so changing them would change how stored shortcuts are read.
    EXPECT_EQ(defaults.object(QStringLiteral("dictation.translation.hotkey.keyCode"))->toInt(), 17);
    EXPECT_EQ(defaults.object(QStringLiteral("dictation.translation.hotkey.modifiers"))->toInt(), 6);
    EXPECT_TRUE(shows(expected.displayString()));
    EXPECT_TRUE(keyField()->text().isEmpty());
}

TEST_F(TranslationSettingsPaneTest, ACaptureLetsGoOfTheShortcutGrabsAndARefusedShortcutSaysWhy)
{
    TranslationPane& pane = makePane();
    // Without a grab to begin with, the empty list expected during the capture would prove
    // nothing.
    ASSERT_FALSE(hotKeys.registrations().empty()) << "the dictation shortcut is grabbed";
    const std::size_t grabbed = hotKeys.registrations().size();

    // While the button listens no shortcut is grabbed, so the one in use reaches it.
    pane.captureButton()->button()->click();
    EXPECT_TRUE(hotKeys.registrations().empty());
    // Cancelling must restore the grabs just as saving does, or the dictation shortcut would stop
    // working after an abandoned capture.
    QTest::keyClick(keyField(), Qt::Key_Escape);
    EXPECT_FALSE(pane.captureButton()->isCapturing());
    EXPECT_EQ(hotKeys.registrations().size(), grabbed) << "Escape takes the grabs again";

    // The dictation shortcut itself is refused for translation: the line says so.
    const DictationHotkey dictation = controller->hotkey();
    pane.captureButton()->button()->click();
    QTest::keyClick(keyField(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    // The controller keeps the clashing shortcut as its value and reports the clash by message.
    // The assertion also confirms that the keys pressed above really are the dictation shortcut.
    ASSERT_EQ(controller->translationHotkey(), dictation);
    const QString refusal =
        QStringLiteral("Translation shortcut must be different from the dictation shortcut.");
    EXPECT_EQ(pane.captureButton()->message(), refusal);
    EXPECT_TRUE(shows(refusal)) << "the pane shows it under the shortcut too";
    // The same count as before the clash, so the refused shortcut adds no grab of its own.
    EXPECT_EQ(hotKeys.registrations().size(), grabbed);

    // A shortcut the desktop will not give.
    hotKeys.setRegistrationFailure(QStringLiteral("Another program holds this shortcut."));
    pane.captureButton()->button()->click();
    QTest::keyClick(keyField(), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    // A failed registration doesn't undo the choice: the new shortcut stays set, with a warning
    // beside it.
    EXPECT_EQ(controller->translationHotkey(),
              (DictationHotkey{DictationHotkeyKey::t, HotkeyModifiers(HotkeyModifiers::control |
                                                                      HotkeyModifiers::option)}));
    ASSERT_TRUE(pane.captureButton()->message().has_value());
    // The button would normally report a save at this point, so the controller's warning has to
    // take the place of that text.
    EXPECT_FALSE(pane.captureButton()->message()->contains(QStringLiteral("Saved")))
        << pane.captureButton()->message()->toStdString();
    EXPECT_EQ(pane.captureButton()->message(), controller->translationHotkeyWarningMessage());

    // A shortcut that works reads "Saved".
    hotKeys.setRegistrationFailure(std::nullopt);
    pane.captureButton()->button()->click();
    QTest::keyClick(keyField(), Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(pane.captureButton()->message(), QStringLiteral("Saved Ctrl+Alt+Y"));
    // The earlier refusal must go once a shortcut works, and not linger under the new one.
    EXPECT_FALSE(shows(refusal));
}

} // namespace
} // namespace rezuror
