/*
 * Builds the general settings page once, block by block, and then keeps its controls in step with
 * the controller, which holds the settings. A user's change is written to the controller, and
 * `refresh` reads the values back into the widgets, called either by the handler itself or through
 * one of three controller signals. `refresh` uses widgets that the block functions create, so the
 * blocks must exist before the signals are connected and before the first call. Since it also sets
 * controls whose handlers write to the controller, those handlers either listen to signals that
 * only a user causes or are muted while it runs.
 */
#include "ui/settings/GeneralSettingsPane.h"

#include "app/DictationLanguage.h"
#include "ui/kit/ZanCalmDesign.h"
#include "delivery/ClipboardHistoryRetentionPolicy.h"
#include "delivery/ClipboardHistorySequenceTimeout.h"
#include "dictation/DictationMenuController.h"
#include "dictation/RecordingWindowStyle.h"
#include "ui/home/DesktopBindingLines.h"
#include "ui/settings/HotkeyCaptureField.h"
#include "ui/settings/SettingsCalmCard.h"
#include "ui/settings/SettingsText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace rezuror {

namespace {

namespace Palette = ZanCalmDesign::Palette;

// The label has no parent yet and is owned once a layout of a parented widget takes it in, as with
// the other small builders here. Wrapping is on by default, and single-line uses switch it off
// afterwards.
QLabel* textLabel(const QString& content, qreal pointSize, QFont::Weight weight, const QColor& colour)
{
    auto* label = new QLabel(content);
    label->setFont(settingsFont(pointSize, weight));
    label->setWordWrap(true);
    setTextColour(label, colour);
    return label;
}

QLabel* heading(const QString& content)
{
    return textLabel(content, 15, QFont::Bold, Palette::textPrimary());
}

// A warning the controller publishes, in orange under its control, only while present.
QLabel* warningLine()
{
    QLabel* line = textLabel(QString(), 11, QFont::Medium, Palette::accentOrange());
    // An explicit hide survives the parent being shown, so an empty line takes no space until
    // `showWarning` has a text for it.
    line->hide();
    return line;
}

// A missing warning and an empty one both hide the line. The accessible name is rewritten with the
// text so that a screen reader does not keep an older warning.
void showWarning(QLabel* line, const std::optional<QString>& warning)
{
    const QString shown = warning.value_or(QString());
    line->setText(shown);
    line->setAccessibleName(shown);
    line->setVisible(!shown.isEmpty());
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                            .arg(Palette::strokeStrong().name(QColor::HexArgb)));
    return line;
}

QPushButton* borderedButton(const QString& title)
{
    auto* button = new QPushButton(title);
    button->setAccessibleName(title);
    return button;
}

QComboBox* picker(const QString& accessibleName)
{
    auto* box = new QComboBox;
    box->setAccessibleName(accessibleName);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// A row of a caption, a flexible space and a control.
QWidget* labelledRow(const QString& caption, qreal pointSize, QFont::Weight weight,
                     QWidget* control)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* label = textLabel(caption, pointSize, weight, Palette::textPrimary());
    // The caption stays on one line, and the stretch after it takes the spare width.
    label->setWordWrap(false);
    // The caption labels the control for screen readers, which read a combo box's current
    // entry as its name.
    label->setBuddy(control);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(control);
    return row;
}

// Shows the entry holding `value`; a value no entry holds is shown as its own entry, so that
// nothing the user stored elsewhere reads as another choice.
template <typename Value>
void showPicked(QComboBox* box, const Value& value, const QString& labelOfValue)
{
    // Both adding an entry and selecting one can emit change signals, so the box is muted until
    // the function returns.
    const QSignalBlocker quiet(box);
    const QVariant wanted = QVariant::fromValue(value);
    int index = box->findData(wanted);
    if (index < 0) {
        // If 45 is stored and no entry holds it, "45s" is added at the end and selected. The entry
        // stays in the box, so the next call finds it and adds no duplicate.
        box->addItem(labelOfValue, wanted);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

// The switch has no default, so a compiler can warn when a new style lacks a case. The empty
// string after it covers a value outside the enumerators. The other two text functions for enums
// below are built the same way.
QString windowStyleTitle(RecordingWindowStyle style)
{
    switch (style) {
    case RecordingWindowStyle::classic:
        return QStringLiteral("Classic");
    case RecordingWindowStyle::mini:
        return QStringLiteral("Mini");
    case RecordingWindowStyle::none:
        return QStringLiteral("None");
    }
    return {};
}

QString windowStyleDescription(RecordingWindowStyle style)
{
    switch (style) {
    case RecordingWindowStyle::classic:
        return QStringLiteral("Larger floating window with status text.");
    case RecordingWindowStyle::mini:
        return QStringLiteral("Compact status while recording.");
    case RecordingWindowStyle::none:
        return QStringLiteral("No floating recording window.");
    }
    return {};
}

QString sequenceTimeoutTitle(ClipboardHistorySequenceTimeout timeout)
{
    switch (timeout) {
    case ClipboardHistorySequenceTimeout::seconds30:
        return QStringLiteral("30 Seconds");
    case ClipboardHistorySequenceTimeout::minute1:
        return QStringLiteral("1 Minute");
    case ClipboardHistorySequenceTimeout::minutes3:
        return QStringLiteral("3 Minutes");
    }
    return {};
}

// A recording-window tile: the style's title over its description on a card that is
// emphasised while the style is the one in use.
class RecordingWindowStyleTile final : public QAbstractButton {
public:
    explicit RecordingWindowStyleTile(RecordingWindowStyle style)
    {
        // The button's own text is not painted, as `paintEvent` draws only the card. The visible
        // words come from the two labels below.
        setText(windowStyleTitle(style));
        setAccessibleName(windowStyleTitle(style));
        setAccessibleDescription(windowStyleDescription(style));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(4);
        QLabel* title = textLabel(windowStyleTitle(style), 14, QFont::Medium, Palette::textPrimary());
        QLabel* detail =
            textLabel(windowStyleDescription(style), 10, QFont::Normal, Palette::textSecondary());
        for (QLabel* label : {title, detail}) {
            label->setAlignment(Qt::AlignHCenter);
            // Lets clicks on the words pass through to the button. Without it the labels would be
            // the widgets under the pointer over much of the tile.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            column->addWidget(label);
        }
        // Room for two lines and 2 px more: a line spacing of 13 gives 28. This keeps a narrow
        // tile from growing with a description that wraps further.
        detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 2);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // QAbstractButton leaves painting to its subclasses, so the card, border and focus ring are
    // all drawn here. The fill comes first and the ring last, so that it stays visible over the
    // border.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool emphasized = isChecked();
        const qreal line = emphasized ? 1.0 : 0.8;
        QPainterPath card;
        // A stroke is centred on its path, so the card is inset by half the line width. At 1.0
        // that is 0.5 on each side, which keeps the border inside the widget.
        card.addRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2),
                            18, 18);
        painter.fillPath(card, Palette::surface());
        QColor border = Palette::accentBlue();
        border.setAlphaF(0.22f);
        painter.strokePath(card, QPen(emphasized ? border : Palette::stroke(), line));
        if (hasFocus())
            painter.strokePath(card, QPen(Palette::accentBlue(), 1.5));
    }
};

} // namespace

// The presets are moved into the member before the body runs, because `shortcutBlock` reads them
// from there. The controller is held by reference and must outlive the pane.
GeneralSettingsPane::GeneralSettingsPane(DictationMenuController& menuController,
                                         QList<HotkeyPreset> hotkeyPresets, QWidget* parent)
    : QWidget(parent), menuController_(menuController), hotkeyPresets_(std::move(hotkeyPresets))
{
    setObjectName(QStringLiteral("generalSettingsPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addWidget(textLabel(QStringLiteral("Choose the shortcut and defaults you want available "
                                          "every time you start dictation."),
                           11, QFont::Medium, Palette::textSecondary()));
    column->addWidget(shortcutBlock());
    column->addWidget(desktopBindingBlock());
    column->addWidget(divider());
    column->addWidget(recordingModeBlock());
    column->addWidget(divider());
    column->addWidget(autoStopBlock());
    column->addWidget(divider());
    column->addWidget(recordingWindowBlock());
    column->addWidget(divider());
    taskbarIcon_ = new QCheckBox(QStringLiteral("Show Taskbar Icon"));
    taskbarIcon_->setFont(settingsFont(15, QFont::Bold));
    taskbarIcon_->setAccessibleName(taskbarIcon_->text());
    // `toggled` also fires when the program sets the box, so `refresh` mutes the box while it does
    // so. Otherwise each update would write back to the controller.
    connect(taskbarIcon_, &QCheckBox::toggled, this, [this](bool visible) {
        menuController_.setTaskbarEntryVisible(visible);
        refresh();
    });
    column->addWidget(taskbarIcon_);
    column->addWidget(divider());
    // Created empty and filled by `refresh`. It is a plain label, so the language is shown here
    // and not changed.
    language_ = textLabel(QString(), 14, QFont::Medium, Palette::textSecondary());
    language_->setWordWrap(false);
    column->addWidget(labelledRow(QStringLiteral("Language"), 15, QFont::Bold, language_));
    column->addWidget(divider());
    column->addWidget(clipboardHistoryBlock());
    column->addStretch(1);

    // The braced list needs all its signals to have the same pointer type. One with other
    // parameters would need a connect of its own.
    for (const auto signal : {&DictationMenuController::hotkeyStateChanged,
                              &DictationMenuController::settingsChanged,
                              &DictationMenuController::menuStateChanged})
        connect(&menuController_, signal, this, &GeneralSettingsPane::refresh);
    // The first call fills in the texts and states that the blocks left empty.
    refresh();
}

QWidget* GeneralSettingsPane::shortcutBlock()
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(heading(QStringLiteral("Shortcut")));
    auto* card = new SettingsCalmCard(14);
    card->contentLayout()->setSpacing(12);
    // The callbacks capture this pointer by value, so they do not depend on the local variable
    // after the function returns.
    DictationMenuController* controller = &menuController_;
    // The callback for a new hotkey writes to the controller and does not call `refresh`, so the
    // shown shortcut follows the controller's signals. The begin and end callbacks bracket a
    // capture and must both stay wired.
    hotkeyField_ = new HotkeyCaptureField(
        menuController_.hotkeyDisplayString(),
        QStringLiteral("Click Capture and press the key combination you want."), true,
        [controller](const DictationHotkey& hotkey) { controller->setHotkey(hotkey); },
        [controller] { controller->beginHotkeyCapture(); },
        [controller] { controller->endHotkeyCapture(); });
    card->contentLayout()->addWidget(hotkeyField_);
    hotkeyWarning_ = warningLine();
    card->contentLayout()->addWidget(hotkeyWarning_);

    auto* presets = new QHBoxLayout;
    presets->setSpacing(10);
    presets->addWidget(textLabel(QStringLiteral("Presets"), 11, QFont::Medium,
                            Palette::textSecondary()));
    for (const HotkeyPreset& preset : hotkeyPresets_) {
        QPushButton* button = borderedButton(preset.title);
        button->setObjectName(QStringLiteral("hotkeyPreset_") + preset.id);
        // A preset that cannot work stays visible but disabled, with the reason as tooltip and as
        // accessible description. This is decided once, when the page is built.
        if (const auto reason = presetUnavailableReason(preset.hotkey)) {
            button->setEnabled(false);
            button->setToolTip(*reason);
            button->setAccessibleDescription(*reason);
        }
        // The click handler keeps its own copy of the hotkey, so it does not refer to the loop's
        // preset.
        const DictationHotkey hotkey = preset.hotkey;
        connect(button, &QPushButton::clicked, this,
                [controller, hotkey] { controller->setHotkey(hotkey); });
        presets->addWidget(button);
    }
    presets->addStretch(1);
    card->contentLayout()->addLayout(presets);

    auto* test = new QHBoxLayout;
    test->setSpacing(10);
    testButton_ = borderedButton(QStringLiteral("Test Shortcut"));
    // One button both starts and stops the test. It asks for the state at the moment of the click,
    // so a test that has since ended is started again and not stopped.
    connect(testButton_, &QPushButton::clicked, this, [controller] {
        if (controller->hotkeyTestState() == HotkeyTestState::waiting)
            controller->stopHotkeyTest();
        else
            controller->startHotkeyTest(10);
    });
    testStatus_ = textLabel(QString(), 11, QFont::Medium, Palette::textSecondary());
    testStatus_->setObjectName(QStringLiteral("hotkeyTestStatus"));
    test->addWidget(testButton_);
    // The message takes the rest of the row, so the button keeps its place when the text changes
    // length.
    test->addWidget(testStatus_, 1);
    card->contentLayout()->addLayout(test);
    column->addWidget(card);
    return block;
}

QWidget* GeneralSettingsPane::desktopBindingBlock()
{
    // The lines widget gets a function that makes labels, so its text has this page's font and
    // colours. `refresh` later tells it which hotkey to show lines for.
    desktopBindingLines_ = new DesktopBindingLines([](const QString& text, bool primary) {
        return textLabel(text, 11, QFont::Medium,
                         primary ? Palette::textPrimary() : Palette::textSecondary());
    });
    return desktopBindingLines_;
}

QWidget* GeneralSettingsPane::recordingModeBlock()
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(heading(QStringLiteral("Dictation Mode")));
    auto* segments = new QWidget;
    segments->setAccessibleName(QStringLiteral("Dictation Mode"));
    auto* row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The group belongs to the pane and only coordinates the buttons. The buttons themselves are
    // owned through the row's widget.
    recordingMode_ = new QButtonGroup(this);
    recordingMode_->setExclusive(true);
    const std::pair<DictationRecordingMode, QString> modes[] = {
        {DictationRecordingMode::pushToHold, QStringLiteral("Push to Hold")},
        {DictationRecordingMode::toggle, QStringLiteral("Toggle")}};
    for (const auto& [mode, title] : modes) {
        QPushButton* segment = borderedButton(title);
        segment->setCheckable(true);
        // The enum value serves as the button's id, so the handler and `refresh` can convert
        // between mode and segment without a table. An enumerator of -1 would not work, since the
        // group takes that id as a request to assign one.
        recordingMode_->addButton(segment, static_cast<int>(mode));
        row->addWidget(segment);
    }
    row->addStretch(1);
    // The segment that becomes checked is the choice, however it was checked: a screen
    // reader's toggle action checks it without a click.
    connect(recordingMode_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A switch in an exclusive group emits twice, once for the segment that loses the check
        // and once for the one that gains it. Skipping the first leaves one write to the
        // controller per change.
        if (!checked)
            return;
        menuController_.setRecordingMode(static_cast<DictationRecordingMode>(id));
        refresh();
    });
    column->addWidget(segments);
    return block;
}

QWidget* GeneralSettingsPane::autoStopBlock()
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(heading(QStringLiteral("Auto-stop on Silence")));
    dictationAutoStop_ = picker(QStringLiteral("Dictation auto-stop"));
    notesAutoStop_ = picker(QStringLiteral("Notes auto-stop"));
    // Both boxes are filled in one loop, each from its own list of choices. The seconds are stored
    // as the entry's data, which the handlers and `showPicked` use in place of the label.
    for (const auto& [box, choices] : {std::pair{dictationAutoStop_, dictationAutoStopSeconds},
                                       std::pair{notesAutoStop_, notesAutoStopSeconds}})
        for (const int seconds : choices)
            box->addItem(autoStopLabel(seconds), seconds);
    // `activated` is emitted for a user's choice and not when the program sets the index, so
    // `showPicked` cannot trigger this write.
    connect(dictationAutoStop_, &QComboBox::activated, this, [this](int index) {
        menuController_.setDictationSilenceAutoStopSeconds(
            dictationAutoStop_->itemData(index).toInt());
        refresh();
    });
    connect(notesAutoStop_, &QComboBox::activated, this, [this](int index) {
        menuController_.setNotesSilenceAutoStopSeconds(notesAutoStop_->itemData(index).toInt());
        refresh();
    });
    column->addWidget(labelledRow(QStringLiteral("Dictation"), 14, QFont::Medium,
                                  dictationAutoStop_));
    column->addWidget(labelledRow(QStringLiteral("Notes"), 14, QFont::Medium, notesAutoStop_));
    return block;
}

QWidget* GeneralSettingsPane::recordingWindowBlock()
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(heading(QStringLiteral("Recording Window")));
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    for (const RecordingWindowStyle style :
         {RecordingWindowStyle::classic, RecordingWindowStyle::mini, RecordingWindowStyle::none}) {
        auto* tile = new RecordingWindowStyleTile(style);
        // A click toggles a checkable button by itself, so clicking the tile in use would clear
        // it, and no button group prevents that. The `refresh` here sets every tile again from the
        // controller's style, which restores that check and clears the previous tile after a
        // change.
        connect(tile, &QAbstractButton::clicked, this, [this, style] {
            menuController_.setRecordingWindowStyle(style);
            refresh();
        });
        // `refresh` walks this map to compare each tile's style with the current one, so a tile
        // missing from it would not be updated.
        styleTiles_[style] = tile;
        tiles->addWidget(tile, 1);
    }
    column->addLayout(tiles);
    return block;
}

QWidget* GeneralSettingsPane::clipboardHistoryBlock()
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    clipboardHistory_ = new QCheckBox(QStringLiteral("Clipboard History"));
    clipboardHistory_->setFont(settingsFont(15, QFont::Bold));
    clipboardHistory_->setAccessibleName(clipboardHistory_->text());
    // Uses `toggled` like the taskbar box and relies on the same muting in `refresh`.
    connect(clipboardHistory_, &QCheckBox::toggled, this, [this](bool enabled) {
        menuController_.setClipboardHistoryEnabled(enabled);
        refresh();
    });
    column->addWidget(clipboardHistory_);

    // The options have a widget of their own so that one visibility call hides them together while
    // the history is off.
    clipboardOptions_ = new QWidget;
    auto* options = new QVBoxLayout(clipboardOptions_);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(10);
    retention_ = picker(QStringLiteral("Clipboard retention"));
    // The policy itself is the entry's data. It must be read back with the same type, as the
    // handler below does, because a QVariant that cannot convert yields a default value.
    for (const ClipboardHistoryRetentionPolicy policy : allClipboardHistoryRetentionPolicies)
        retention_->addItem(displayName(policy), QVariant::fromValue(policy));
    connect(retention_, &QComboBox::activated, this, [this](int index) {
        menuController_.setClipboardHistoryRetentionPolicy(
            retention_->itemData(index).value<ClipboardHistoryRetentionPolicy>());
        refresh();
    });
    options->addWidget(labelledRow(QStringLiteral("Clipboard retention"), 14, QFont::Medium,
                                   retention_));

    auto* sequential = new QVBoxLayout;
    sequential->setSpacing(8);
    sequential->addWidget(
        textLabel(QStringLiteral("Sequential paste"), 14, QFont::Medium, Palette::textPrimary()));
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(10);
    DictationMenuController* controller = &menuController_;
    // The capture suspends the program's shortcuts like the dictation field does: a grabbed
    // combination could not be typed into it, and the running one would fire meanwhile.
    sequentialPasteField_ = new HotkeyCaptureField(
        QStringLiteral("Not set"),
        QStringLiteral("Optional: set a shortcut to paste clipboard history sequentially."),
        false,
        [controller](const DictationHotkey& hotkey) {
            controller->setClipboardHistorySequentialPasteHotkey(hotkey);
        },
        [controller] { controller->beginHotkeyCapture(); },
        [controller] { controller->endHotkeyCapture(); });
    fieldRow->addWidget(sequentialPasteField_, 1);
    clearSequentialPaste_ = borderedButton(QStringLiteral("Clear"));
    // An empty optional is how the controller is told to remove the shortcut. `refresh` enables
    // this button only while one is set.
    connect(clearSequentialPaste_, &QPushButton::clicked, this,
            [controller] { controller->setClipboardHistorySequentialPasteHotkey(std::nullopt); });
    fieldRow->addWidget(clearSequentialPaste_);
    sequential->addLayout(fieldRow);
    sequentialPasteWarning_ = warningLine();
    sequential->addWidget(sequentialPasteWarning_);
    sequenceTimeout_ = picker(QStringLiteral("Sequence timeout"));
    // Same scheme as the retention box: the label is for display, and the enum value in the data
    // is what goes to the controller.
    for (const ClipboardHistorySequenceTimeout timeout : allClipboardHistorySequenceTimeouts)
        sequenceTimeout_->addItem(sequenceTimeoutTitle(timeout), QVariant::fromValue(timeout));
    connect(sequenceTimeout_, &QComboBox::activated, this, [this](int index) {
        menuController_.setClipboardHistorySequenceTimeout(
            sequenceTimeout_->itemData(index).value<ClipboardHistorySequenceTimeout>());
        refresh();
    });
    sequential->addWidget(labelledRow(QStringLiteral("Sequence timeout"), 14, QFont::Medium,
                                      sequenceTimeout_));
    options->addLayout(sequential);
    column->addWidget(clipboardOptions_);
    return block;
}

QString GeneralSettingsPane::autoStopLabel(int seconds)
{
    // Zero means that auto-stop is off, and other values get a unit: 30 gives "30s".
    return seconds == 0 ? QStringLiteral("Off") : QStringLiteral("%1s").arg(seconds);
}

// Depends on its arguments alone. The hotkey is used just in the waiting text, and the other
// states ignore it.
QString GeneralSettingsPane::hotkeyTestStatusMessage(HotkeyTestState state,
                                                     const DictationHotkey& hotkey)
{
    switch (state) {
    case HotkeyTestState::idle:
        return QStringLiteral("Test your shortcut without starting dictation.");
    case HotkeyTestState::waiting:
        return QStringLiteral("Press ") + hotkey.displayString() + QStringLiteral(" now\u2026");
    case HotkeyTestState::success:
        return QStringLiteral("Shortcut detected.");
    case HotkeyTestState::timedOut:
        return QStringLiteral("No shortcut detected.");
    }
    return {};
}

// Returns the text to show as the reason, and nullopt means the preset can be offered. Fn is
// refused both as the key itself and as a modifier held with another key.
std::optional<QString> GeneralSettingsPane::presetUnavailableReason(const DictationHotkey& hotkey)
{
    // The X keyboard has no key event for Fn (the keyboard handles it itself), so neither
    // the capture nor the desktop's grab can ever see it.
    if (hotkey.key == DictationHotkeyKey::function || hotkey.modifiers.contains(HotkeyModifiers::function))
        return QStringLiteral("Fn sends no key to this desktop, so it cannot start dictation.");
    return std::nullopt;
}

// Copies state from the controller to the widgets and must not write any back, or a handler would
// call it again. It can run twice for one change, from the handler and from a controller signal,
// so each step sets a full state and does not build on the last one.
void GeneralSettingsPane::refresh()
{
    // While a recording runs, the shortcut test, the mode segments and the dictation auto-stop are
    // disabled. The notes auto-stop and the other controls stay available.
    const bool recording =
        menuController_.menuState().recordingState == DictationRecordingState::recording;
    const DictationHotkey& hotkey = menuController_.hotkey();
    hotkeyField_->setCurrentDisplayString(menuController_.hotkeyDisplayString());
    showWarning(hotkeyWarning_, menuController_.hotkeyWarningMessage());
    desktopBindingLines_->showLinesFor(hotkey);

    const HotkeyTestState testState = menuController_.hotkeyTestState();
    // The title uses the same waiting test as the click handler, so the button names what a click
    // will do.
    const QString testTitle = testState == HotkeyTestState::waiting
                                  ? QStringLiteral("Stop Test")
                                  : QStringLiteral("Test Shortcut");
    testButton_->setText(testTitle);
    testButton_->setAccessibleName(testTitle);
    testButton_->setEnabled(!recording);
    const QString testMessage = hotkeyTestStatusMessage(testState, hotkey);
    testStatus_->setText(testMessage);
    testStatus_->setAccessibleName(testMessage);
    switch (testState) {
    case HotkeyTestState::idle:
        setTextColour(testStatus_, Palette::textSecondary());
        break;
    case HotkeyTestState::waiting:
        setTextColour(testStatus_, Palette::accentBlue());
        break;
    case HotkeyTestState::success:
        setTextColour(testStatus_, successGreen());
        break;
    case HotkeyTestState::timedOut:
        setTextColour(testStatus_, Palette::accentOrange());
        break;
    }

    // A mode without a segment gives a null button, and the check then stays where it was.
    if (QAbstractButton* mode =
            recordingMode_->button(static_cast<int>(menuController_.dictationRecordingMode()))) {
        // Mutes the group, whose `idToggled` would write the mode back to the controller. The
        // buttons themselves are not muted, and the exclusive group still clears the other
        // segment.
        const QSignalBlocker quiet(recordingMode_);
        mode->setChecked(true);
    }
    for (QAbstractButton* segment : recordingMode_->buttons())
        segment->setEnabled(!recording);

    // The label is passed along for the case where the stored seconds are not among the listed
    // choices.
    showPicked(dictationAutoStop_, menuController_.dictationSilenceAutoStopSeconds(),
               autoStopLabel(menuController_.dictationSilenceAutoStopSeconds()));
    dictationAutoStop_->setEnabled(!recording);
    showPicked(notesAutoStop_, menuController_.notesSilenceAutoStopSeconds(),
               autoStopLabel(menuController_.notesSilenceAutoStopSeconds()));

    for (const auto& [style, tile] : styleTiles_) {
        // No blocker is needed, as the tiles' handler listens to `clicked`, which `setChecked`
        // does not emit.
        tile->setChecked(style == menuController_.recordingWindowStyle());
        tile->update();
    }
    {
        // The braces end the muting right after the check is set, so later changes by the user are
        // heard again.
        const QSignalBlocker quiet(taskbarIcon_);
        taskbarIcon_->setChecked(menuController_.taskbarPresentationPolicy() ==
                              TaskbarPresentationPolicy::visible);
    }
    // The language dictation uses, where the fixed text would name English whatever it is.
    language_->setText(displayName(menuController_.dictationLanguage()) +
                       QStringLiteral(" (on-device)"));

    const bool historyOn = menuController_.clipboardHistoryEnabled();
    {
        const QSignalBlocker quiet(clipboardHistory_);
        // Muted for the same reason: its `toggled` handler would write the setting and call
        // `refresh` from within itself.
        clipboardHistory_->setChecked(historyOn);
    }
    clipboardOptions_->setVisible(historyOn);
    showPicked(retention_, menuController_.clipboardHistoryRetentionPolicy(),
               displayName(menuController_.clipboardHistoryRetentionPolicy()));
    const std::optional<DictationHotkey> sequentialHotkey =
        menuController_.clipboardHistorySequentialPasteHotkey();
    // Falls back to the text the field was created with, so a cleared shortcut looks the same as
    // one that was never set.
    sequentialPasteField_->setCurrentDisplayString(
        sequentialHotkey ? sequentialHotkey->displayString() : QStringLiteral("Not set"));
    clearSequentialPaste_->setEnabled(sequentialHotkey.has_value());
    const QString sequentialWarning =
        menuController_.clipboardHistorySequentialPasteHotkeyWarningMessage();
    // This warning arrives as a plain string where the hotkey's arrives ready for `showWarning`,
    // so an empty one is turned into nullopt first.
    showWarning(sequentialPasteWarning_, sequentialWarning.isEmpty()
                                             ? std::nullopt
                                             : std::optional<QString>(sequentialWarning));
    showPicked(sequenceTimeout_, menuController_.clipboardHistorySequenceTimeout(),
               sequenceTimeoutTitle(menuController_.clipboardHistorySequenceTimeout()));
}

} // namespace rezuror
