// The shortcut capture field with the program's real key-event path: keys sent to a focused
// text field go through the application first, where a running capture reads and consumes
// them.
#include "ui/settings/HotkeyCaptureField.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rezuror {
namespace {

// One key going down or up, with the modifiers the desktop reports beside it.
struct Stroke {
    int key;
    // The state beside a stroke is the one from before it: Ctrl goes down with none, and Shift
    // goes up with Ctrl and Shift still set.
    Qt::KeyboardModifiers modifiers;
    bool isPress = true;
};

// One row of the capture table: the strokes sent to a fresh capture and what must hold after the
// last of them. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct CaptureCase {
    const char* name;
    bool allowsStandaloneFn;
    std::vector<Stroke> strokes;
    // Empty means that onSave must not be called at all.
    std::optional<QString> saved; // the display string of the shortcut handed to onSave
    // After a save this is still the text the field was built with, as the field leaves it to its
    // owner to show the new shortcut. Saving Alt+D thus expects "Ctrl+Shift+Space" here.
    QString shortcutText;
    QString statusText;
    bool stillCapturing;
};

// Puts a text editor and the capture field in one window. The editor shows which keys got past the
// capture; saved and calls record what the field told its owner, in order.
class HotkeyCaptureFieldTest : public testing::Test {
protected:
    // The field tells the test of its end while it goes.
    void TearDown() override { window.reset(); }

    // Each test calls this itself, since whether Fn may stand alone is fixed when the field is
    // constructed. The callbacks write to this fixture's members, so the field must not outlive
    // them.
    void build(bool allowsStandaloneFn)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        editor = new QLineEdit;
        field = new HotkeyCaptureField(
            QStringLiteral("Ctrl+Shift+Space"),
            QStringLiteral("Click Capture and press the key combination you want."),
            allowsStandaloneFn, [this](const DictationHotkey& hotkey) { saved.push_back(hotkey); },
            [this] { calls << QStringLiteral("started"); },
            [this] { calls << QStringLiteral("stopped"); });
        // Adding the widgets to the window's layout makes the window their parent, and with it
        // their owner.
        layout->addWidget(editor);
        layout->addWidget(field);
        window->show();
    }
    // Keys the user types go to the focused editor, as on the desktop.
    void type(const Stroke& stroke)
    {
        editor->setFocus();
        // Only a letter without modifiers carries text, in lower case: Key_X gives "x", while
        // Ctrl+Space gives none. The editor inserts the text of an event, so without it a key that
        // slipped through would leave no trace.
        const QString text = stroke.key >= Qt::Key_A && stroke.key <= Qt::Key_Z &&
                                     stroke.modifiers == Qt::NoModifier
                                 ? QString(QChar(stroke.key)).toLower()
                                 : QString();
        QKeyEvent event(stroke.isPress ? QEvent::KeyPress : QEvent::KeyRelease, stroke.key,
                        stroke.modifiers, text);
        QApplication::sendEvent(editor, &event);
    }

    // Being declared first, the window would be destroyed after saved and calls, which the field's
    // callbacks still write to. TearDown() therefore drops it while they exist.
    std::unique_ptr<QWidget> window;
    QLineEdit* editor = nullptr;
    HotkeyCaptureField* field = nullptr;
    std::vector<DictationHotkey> saved;
    QStringList calls;
};

// Keeps the case parameter out of the base fixture, so the single tests below can use that with
// TEST_F.
class HotkeyCaptureRulesTest : public HotkeyCaptureFieldTest,
                               public testing::WithParamInterface<CaptureCase> {};

// Runs one row: the click starts the capture, the strokes follow one by one, and only the final
// state is compared.
TEST_P(HotkeyCaptureRulesTest, ReadsTheCombinationAndConsumesEveryKey)
{
    const CaptureCase& capture = GetParam();
    build(capture.allowsStandaloneFn);
    field->captureButton()->click();
    ASSERT_TRUE(field->isCapturing());
    for (const Stroke& stroke : capture.strokes)
        type(stroke);

    if (capture.saved) {
        // Exactly one save: the strokes leading up to the full combination must not be handed over
        // as well.
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved.front().displayString(), *capture.saved);
    } else {
        EXPECT_TRUE(saved.empty());
    }
    EXPECT_EQ(field->isCapturing(), capture.stillCapturing);
    EXPECT_EQ(field->statusText(), capture.statusText);
    EXPECT_EQ(field->shortcutText(), capture.shortcutText);
    // Holds for refused keys too. A lone A would type "a" here if the field turned it down without
    // consuming it.
    EXPECT_EQ(editor->text(), QString()) << "a key of the capture reached a window";
}

const Qt::KeyboardModifiers none = Qt::NoModifier;
const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// The rows set out the rules of a capture. Modifiers alone only change the live text: Ctrl, then
// Shift, gives "Ctrl+Shift+...", and letting go of Shift takes it back to "Ctrl+...". An
// unsupported key or a letter without modifiers sets a status and keeps listening, so a valid
// combination can follow. Escape cancels even with Super held. Names have a fixed order, so Super
// and Shift with K read "Shift+Super+K".
INSTANTIATE_TEST_SUITE_P(
    Combinations, HotkeyCaptureRulesTest,
    testing::Values(
        CaptureCase{"ModifiersHeldShowTheirNamesAndSaveNothing",
                    true,
                    {{Qt::Key_Control, none}, {Qt::Key_Shift, ctrl}},
                    std::nullopt,
                    QStringLiteral("Ctrl+Shift+..."),
                    QStringLiteral("Press a key combo. Fn can be used alone. Esc cancels."),
                    true},
        CaptureCase{"ModifiersThenSpaceSave",
                    true,
                    {{Qt::Key_Control, none}, {Qt::Key_Shift, ctrl}, {Qt::Key_Space, ctrlShift}},
                    QStringLiteral("Ctrl+Shift+Space"),
                    QStringLiteral("Ctrl+Shift+Space"),
                    QStringLiteral("Saved Ctrl+Shift+Space"),
                    false},
        CaptureCase{"AltAndALetter",
                    false,
                    {{Qt::Key_Alt, none}, {Qt::Key_D, Qt::AltModifier}},
                    QStringLiteral("Alt+D"),
                    QStringLiteral("Ctrl+Shift+Space"),
                    QStringLiteral("Saved Alt+D"),
                    false},
        CaptureCase{"SuperAndShiftWithALetter",
                    false,
                    {{Qt::Key_K, Qt::MetaModifier | Qt::ShiftModifier}},
                    QStringLiteral("Shift+Super+K"),
                    QStringLiteral("Ctrl+Shift+Space"),
                    QStringLiteral("Saved Shift+Super+K"),
                    false},
        CaptureCase{"ReleasedModifierLeavesTheLiveText",
                    true,
                    {{Qt::Key_Control, none}, {Qt::Key_Shift, ctrl}, {Qt::Key_Shift, ctrlShift, false}},
                    std::nullopt,
                    QStringLiteral("Ctrl+..."),
                    QStringLiteral("Press a key combo. Fn can be used alone. Esc cancels."),
                    true},
        CaptureCase{"EscapeWithSuperStillCancels",
                    true,
                    {{Qt::Key_Escape, Qt::MetaModifier}},
                    std::nullopt,
                    QStringLiteral("Ctrl+Shift+Space"),
                    QStringLiteral("Capture cancelled."),
                    false},
        CaptureCase{"ArrowKeyIsUnsupported",
                    true,
                    {{Qt::Key_Left, ctrl}},
                    std::nullopt,
                    QStringLiteral("Ctrl+..."),
                    QStringLiteral("Unsupported key. Use A-Z, Space, or Fn."),
                    true},
        CaptureCase{"FunctionKeyIsUnsupported",
                    false,
                    {{Qt::Key_F5, none}},
                    std::nullopt,
                    HotkeyCaptureField::listeningText,
                    QStringLiteral("Unsupported key. Use A-Z, Space, or Fn."),
                    true},
        CaptureCase{"LetterAloneNeedsModifiersWhereFnMayStandAlone",
                    true,
                    {{Qt::Key_A, none}},
                    std::nullopt,
                    QStringLiteral("A"),
                    QStringLiteral("This key needs modifiers. Standalone is only allowed for Fn."),
                    true},
        CaptureCase{"LetterAloneNeedsModifiersElsewhere",
                    false,
                    {{Qt::Key_A, none}},
                    std::nullopt,
                    QStringLiteral("A"),
                    QStringLiteral("This shortcut needs modifiers."),
                    true},
        CaptureCase{"RejectedThenAccepted",
                    false,
                    {{Qt::Key_A, none}, {Qt::Key_Space, ctrl}},
                    QStringLiteral("Ctrl+Space"),
                    QStringLiteral("Ctrl+Shift+Space"),
                    QStringLiteral("Saved Ctrl+Space"),
                    false}),
    [](const testing::TestParamInfo<CaptureCase>& info) { return std::string(info.param.name); });

TEST_F(HotkeyCaptureFieldTest, StartTellsTheOwnerStoppedThenStartedAndShowsListening)
{
    build(true);
    EXPECT_EQ(field->shortcutText(), QStringLiteral("Ctrl+Shift+Space"));
    EXPECT_EQ(field->statusText(),
              QStringLiteral("Click Capture and press the key combination you want."));
    EXPECT_EQ(field->captureButton()->text(), QStringLiteral("Capture"));
    field->captureButton()->click();
    // The stop comes before the start even when nothing was running, so an owner must accept a
    // stop without a capture to end.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("stopped"), QStringLiteral("started")}));
    EXPECT_EQ(field->shortcutText(), HotkeyCaptureField::listeningText);
    EXPECT_EQ(field->captureButton()->text(), QStringLiteral("Stop"));

    // The same button ends a running capture, and nothing is saved by it.
    field->captureButton()->click();
    EXPECT_EQ(calls.last(), QStringLiteral("stopped"));
    EXPECT_FALSE(field->isCapturing());
    EXPECT_EQ(field->statusText(), QStringLiteral("Capture stopped."));
    EXPECT_EQ(field->captureButton()->text(), QStringLiteral("Capture"));
}

TEST_F(HotkeyCaptureFieldTest, SavesBeforeTheOwnerHearsTheStop)
{
    build(false);
    calls.clear();
    field->captureButton()->click();
    // Marks the end of the calls made by the click, "stopped" and "started", so before is 2 and
    // mid(2) holds only what the key press caused.
    const qsizetype before = calls.size();
    type({Qt::Key_V, ctrlShift});
    ASSERT_EQ(saved.size(), 1u);
    // onSave ran while the capture was still on: the stop came after.
    EXPECT_EQ(calls.mid(before), QStringList{QStringLiteral("stopped")});
}

// The keys around the capture tell the story: X arrives before it, Ctrl+Space is consumed and ends
// it, and Y arrives after, which leaves "xy".
TEST_F(HotkeyCaptureFieldTest, KeysReachWindowsAgainAfterTheCaptureAndWhileIdle)
{
    build(false);
    type({Qt::Key_X, none});
    EXPECT_EQ(editor->text(), QStringLiteral("x"));
    field->captureButton()->click();
    type({Qt::Key_Space, ctrl});
    type({Qt::Key_Y, none});
    EXPECT_EQ(editor->text(), QStringLiteral("xy"));
}

TEST_F(HotkeyCaptureFieldTest, HidingTheFieldEndsTheCaptureAndKeepsTheStatus)
{
    build(true);
    field->captureButton()->click();
    // A refused key leaves the capture running with a message of its own. That makes it possible
    // to see below that hiding does not replace it with "Capture stopped."
    type({Qt::Key_A, none});
    const QString status = field->statusText();
    field->hide();
    EXPECT_FALSE(field->isCapturing());
    EXPECT_EQ(calls.last(), QStringLiteral("stopped"));
    EXPECT_EQ(field->statusText(), status);
    // Once hidden, the field must no longer hold back the keys of other widgets.
    type({Qt::Key_Z, none});
    EXPECT_EQ(editor->text(), QStringLiteral("z"));
    EXPECT_TRUE(saved.empty());
}

TEST_F(HotkeyCaptureFieldTest, DeletingTheFieldDuringACaptureTellsTheOwner)
{
    build(true);
    field->captureButton()->click();
    // Drops the calls made by the start, so that the one "stopped" expected below can come only
    // from the deletion.
    calls.clear();
    // Deleting a child widget takes it out of its parent, so the window won't delete it again in
    // TearDown(). The field pointer must not be used from here on.
    delete field;
    EXPECT_EQ(calls, QStringList{QStringLiteral("stopped")});
    // The key goes through the application after the field is gone, so this also checks that its
    // reading of keys ended with it.
    type({Qt::Key_Q, none});
    EXPECT_EQ(editor->text(), QStringLiteral("q"));
}

} // namespace
} // namespace rezuror
