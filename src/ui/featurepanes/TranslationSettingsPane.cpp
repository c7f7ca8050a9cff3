/*
 * Builds the translation settings as a scrolling column of cards and keeps them in step with the
 * controller. Data runs in a loop: a user action calls a controller setter, the controller's
 * change signals call refresh(), and refresh() reads the controller again and rewrites the
 * widgets. Since refresh() touches widgets from all five cards, the constructor makes every card
 * before it connects those signals and fills the pane for the first time. The pane's own state is
 * small: the typed key, whether a save is pending, and the open removal question.
 */
#include "ui/featurepanes/TranslationSettingsPane.h"

#include "dictation/DictationMenuController.h"
#include "platform/pasteboard/Pasteboard.h"
#include "ui/featurepanes/FeaturePaneText.h"
#include "ui/featurepanes/TranslationShortcutCaptureButton.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"
#include "ui/settings/SettingsCalmButton.h"
#include "ui/settings/SettingsCalmCard.h"
#include "ui/settings/SettingsCalmSectionLabel.h"
#include "ui/settings/SettingsCardRow.h"
#include "ui/settings/SettingsPaneParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace rezuror {

namespace {

namespace Palette = ZanCalmDesign::Palette;
using FeaturePaneText::label;

// A section caption over its card.
QWidget* settingsGroup(const QString& title, QWidget* card)
{
    // Made without a parent: the layout makes the caption and the card children of the group, and
    // the group gets its own parent when the caller adds it to a layout.
    auto* group = new QWidget;
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new SettingsCalmSectionLabel(title));
    column->addWidget(card);
    return group;
}

ZanIcon* tileIcon(ZanIcon::Name name, const QString& fallback, int size)
{
    auto* icon = new ZanIcon(name, size, fallback, true);
    SettingsPaneParts::setForegroundColor(icon, Palette::accentBlue());
    return icon;
}

SettingsCalmButton* calmButton(const QString& title, bool emphasized)
{
    auto* button = new SettingsCalmButton(title, emphasized);
    // The accessible name repeats the title, so a screen reader announces the same words that are
    // shown.
    button->setAccessibleName(title);
    return button;
}

} // namespace

// The controller must outlive the pane: it is held by reference, and the handlers and the shortcut
// button's callbacks call it for as long as the widgets exist.
TranslationSettingsPane::TranslationSettingsPane(DictationMenuController& controller,
                                                 platform::UserDefaults& defaults,
                                                 platform::Pasteboard& pasteboard, QWidget* parent)
    : QWidget(parent), controller_(controller), shortcutStore_(defaults), pasteboard_(pasteboard)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // Lets the content follow the viewport's width; otherwise it would keep its own size and the
    // cards would not adapt to the window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Caps each item at 620 pixels, so that in a wide window the cards stay a readable column at
    // the left edge instead of stretching across.
    const auto add = [column](QWidget* item) {
        item->setMaximumWidth(620);
        column->addWidget(item);
    };
    add(makeEnableCard());
    add(settingsGroup(QStringLiteral("Languages"), makeLanguageCard()));
    add(settingsGroup(QStringLiteral("Translation Shortcut"), makeShortcutCard()));
    add(settingsGroup(QStringLiteral("Google Translation API Key"), makeKeyCard()));
    add(settingsGroup(QStringLiteral("Translation Window"), makeWindowCard()));
    column->addStretch(1);
    // Comes after the column is filled: QScrollArea expects the content's layout to be in place
    // when it takes the widget, which it owns from here on.
    scroll->setWidget(content);

    // The loop deduces one pointer type from the list, so a signal can join it only if its
    // signature matches the others. All four lead to the same full refresh, so it does not matter
    // which one reports a change or whether several fire for one action.
    for (const auto signal :
         {&DictationMenuController::translationStateChanged,
          &DictationMenuController::hotkeyStateChanged, &DictationMenuController::settingsChanged,
          &DictationMenuController::providerAPIKeyStateChanged})
        connect(&controller_, signal, this, &TranslationSettingsPane::refresh);
    refresh();
}

// The confirmation is the pane's child and goes with it; it left the screen with the pane.
TranslationSettingsPane::~TranslationSettingsPane() = default;

void TranslationSettingsPane::hideEvent(QHideEvent* event)
{
    // A spontaneous hide comes from the window system, such as minimising the window, and leaves
    // the question open. Only a hide from within the application, such as switching to another
    // pane, takes it down.
    QWidget::hideEvent(event);
    // The open question belongs to the pane on the screen: it leaves with it and goes once
    // that event is over.
    if (!event->spontaneous() && removeConfirmation_) {
        retireWidget(removeConfirmation_);
        // Cleared at once, because the retired box still exists until the event is over and
        // confirmKeyRemoval() would otherwise take it for an open question and refuse to ask
        // again.
        removeConfirmation_.clear();
    }
}

// Takes the mode as it is, not the resolved start pair that the pickers show, so with the switch
// off no language is named here even though the pickers have a selection.
QString TranslationSettingsPane::translationToggleDetail(const LiveTranslationMode& mode)
{
    if (!mode.isEnabled)
        return QStringLiteral("Off \u2014 translation is optional. Set up the pair and shortcut "
                              "before turning on.");
    return QStringLiteral("On \u2014 ") + displayName(mode.sourceLanguage) +
           QStringLiteral(" \u2192 ") + displayName(mode.targetLanguage);
}

bool TranslationSettingsPane::canTestTranslationAPIKey(const QString& typedKey, bool hasSavedKey,
                                                       const ProviderAPIKeyStatus& status)
{
    // Either key is enough, but a running test or save blocks both. Typed text of two spaces trims
    // to nothing: with no saved key the result is false, with a saved key and an idle status it is
    // true.
    return status.kind != ProviderAPIKeyStatus::Kind::testing &&
           status.kind != ProviderAPIKeyStatus::Kind::saving &&
           (!typedKey.trimmed().isEmpty() || hasSavedKey);
}

std::optional<QString> TranslationSettingsPane::keyStatusText(const ProviderAPIKeyStatus& status)
{
    return FeaturePaneText::keyStatusText(status, QStringLiteral("Testing Google Translation API key\u2026"));
}

QString TranslationSettingsPane::fontSizeLabel(double size)
{
    // Rounds halves away from zero, so 14.4 gives "14 pt" and 14.5 gives "15 pt". refresh() rounds
    // the slider's value the same way, which keeps label and handle in agreement for sizes within
    // the slider's range.
    return QStringLiteral("%1 pt").arg(static_cast<qlonglong>(std::round(size)));
}

QString TranslationSettingsPane::translationAPIKeyInput() const
{
    // The text exactly as typed, not trimmed; the save and test calls pass it on in the same form.
    return keyField_->text();
}

QWidget* TranslationSettingsPane::makeEnableCard()
{
    auto* card = new SettingsCalmCard(14);
    const auto [row, text] = SettingsCardRow::make(
        12, 3, {tileIcon(ZanIcon::Name::globe, QStringLiteral("globe"), 28)}, {});
    text->addWidget(label(QStringLiteral("Enable translation"), 14, QFont::Bold,
                          Palette::textPrimary(), false));
    // Left empty here, like the other labels made without text: refresh() supplies the words at
    // the end of the constructor.
    detail_ = label(QString(), 11, QFont::Medium, Palette::textSecondary());
    text->addWidget(detail_);
    row->addSpacing(12);
    enabled_ = new QCheckBox;
    enabled_->setAccessibleName(QStringLiteral("Enable translation"));
    // Toggled, not clicked: a screen reader's toggle action changes the switch without a
    // click. The switch shown again by refresh() holds the controller's value, which the
    // controller takes as no change.
    connect(enabled_, &QCheckBox::toggled, this,
            [this](bool on) { controller_.setLiveTranslationEnabled(on); });
    row->addWidget(enabled_);
    card->contentLayout()->addLayout(row);
    return card;
}

QWidget* TranslationSettingsPane::makeLanguageCard()
{
    auto* card = new SettingsCalmCard(0);
    // The picker is a reference to the member pointer, so the call itself sets from_ or to_. Both
    // rows must be built before the connects below, which use those pointers.
    const auto pickerRow = [this](const QString& title, QComboBox*& picker,
                                  const std::vector<LiveTranslationLanguage>& options) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(18, 13, 18, 13);
        line->setSpacing(14);
        QLabel* shownTitle = label(title, 12, QFont::Medium, Palette::textSecondary(), false);
        line->addWidget(shownTitle);
        line->addStretch(1);
        picker = new QComboBox;
        picker->setAccessibleName(title);
        // Screen readers read a combo box's current entry as its name: the title labels it.
        shownTitle->setBuddy(picker);
        picker->setFixedWidth(190);
        // Each entry carries the language's raw value as its data. The handlers below turn that
        // value back into a language and refresh() searches by it, so neither depends on the order
        // of entries or on the displayed name.
        for (const LiveTranslationLanguage language : options)
            picker->addItem(displayName(language), toRawValue(language));
        line->addWidget(picker);
        return row;
    };
    const std::vector<LiveTranslationLanguage> every(allLiveTranslationLanguages.begin(),
                                                     allLiveTranslationLanguages.end());
    card->contentLayout()->setSpacing(0);
    card->contentLayout()->addWidget(pickerRow(QStringLiteral("From"), from_, every));
    auto* divider = FeaturePaneText::divider();
    divider->setContentsMargins(18, 0, 0, 0);
    // The 18 pixel inset matches the left margin of the rows, so the line starts under their
    // titles and not at the card's edge.
    auto* inset = new QHBoxLayout;
    inset->setContentsMargins(18, 0, 0, 0);
    inset->addWidget(divider);
    card->contentLayout()->addLayout(inset);
    // English is the one target on offer. A controller target outside this list would leave the
    // picker without a selection, see select() in refresh().
    card->contentLayout()->addWidget(
        pickerRow(QStringLiteral("To"), to_, {LiveTranslationLanguage::english}));
    // activated fires for a user's choice only, not for setCurrentIndex(), so the selections
    // refresh() makes are not sent back to the controller as if they were choices.
    connect(from_, &QComboBox::activated, this, [this](int index) {
        if (const auto language = liveTranslationLanguageFromRawValue(from_->itemData(index).toString()))
            controller_.setLiveTranslationSourceLanguage(*language);
        // Runs even when the data gave no language or the controller kept its old value: the
        // picker then returns to the pair the controller reports instead of showing a choice that
        // did not take effect.
        refresh();
    });
    connect(to_, &QComboBox::activated, this, [this](int index) {
        if (const auto language = liveTranslationLanguageFromRawValue(to_->itemData(index).toString()))
            controller_.setLiveTranslationTargetLanguage(*language);
        refresh();
    });
    return card;
}

QWidget* TranslationSettingsPane::makeShortcutCard()
{
    auto* card = new SettingsCalmCard(14);
    const auto [row, text] = SettingsCardRow::make(
        12, 3, {tileIcon(ZanIcon::Name::sparkle, QStringLiteral("bolt.fill"), 28)}, {});
    shortcut_ = label(QString(), 13, QFont::Bold, Palette::textPrimary(), false);
    shortcut_->setObjectName(QStringLiteral("translationShortcut"));
    text->addWidget(shortcut_);
    text->addWidget(label(QStringLiteral("Start and stop translation directly without opening "
                                         "the app."),
                          10, QFont::Medium, Palette::textSecondary()));
    // Why the shortcut cannot work (refused by the desktop, the dictation shortcut's own) or
    // what it may clash with, as under the Dictation pane's shortcut.
    shortcutWarning_ = label(QString(), 10, QFont::Medium, Palette::accentOrange());
    shortcutWarning_->setObjectName(QStringLiteral("translationShortcutWarning"));
    text->addWidget(shortcutWarning_);
    row->addSpacing(12);
    // Serves only the button's first text. Later changes reach it through
    // setCurrentDisplayString() in refresh(); an unset shortcut is passed as nullopt, not as an
    // empty string.
    const auto& current = controller_.translationHotkey();
    // A member cannot be captured by name, so this local pointer is copied into the callbacks.
    // Only the one that saves the shortcut needs the pane itself.
    DictationMenuController* controller = &controller_;
    // While the button listens the controller lets go of every shortcut grab, so that the
    // shortcut in use can be typed into it and starts nothing, and takes them again after.
    capture_ = new TranslationShortcutCaptureButton(
        current ? std::optional<QString>(current->displayString()) : std::nullopt,
        [this](const DictationHotkey& hotkey) { saveShortcut(hotkey); },
        [controller] { controller->beginHotkeyCapture(); },
        [controller] { controller->endHotkeyCapture(); },
        [controller] { return controller->translationHotkeyWarningMessage(); });
    row->addWidget(capture_);
    card->contentLayout()->addLayout(row);
    return card;
}

// Holds two alternative blocks, the saved key row and the key entry, of which refresh() shows
// exactly one depending on whether a key is saved. Each has its own Test button. The fallback note
// and the status line sit below both, so a status can be shown in either case.
QWidget* TranslationSettingsPane::makeKeyCard()
{
    auto* card = new SettingsCalmCard(14);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(12);
    column->addWidget(label(QStringLiteral("Bring your own key. Stored in the keyring. Used only for "
                                           "translation requests."),
                            11, QFont::Medium, Palette::textSecondary()));

    savedKeyRow_ = new QWidget;
    auto* saved = new QHBoxLayout(savedKeyRow_);
    saved->setContentsMargins(0, 0, 0, 0);
    saved->setSpacing(10);
    auto* check = new ZanIcon(ZanIcon::Name::checkCircleFill, 24,
                              QStringLiteral("checkmark.circle.fill"), true);
    SettingsPaneParts::setForegroundColor(check, Palette::accentGreen());
    saved->addWidget(check);
    saved->addWidget(label(QStringLiteral("Saved key available"), 11, QFont::Bold,
                           Palette::textPrimary(), false));
    saved->addStretch(1);
    savedTest_ = calmButton(QStringLiteral("Test"), false);
    // Passes the field's text although the field is hidden while this row shows. It is normally
    // blank then, which canTestTranslationAPIKey() allows because a saved key exists.
    connect(savedTest_, &QPushButton::clicked, this,
            [this] { controller_.testTranslationAPIKeyConnection(keyField_->text()); });
    saved->addWidget(savedTest_);
    removeKey_ = calmButton(QStringLiteral("Remove key"), false);
    connect(removeKey_, &QPushButton::clicked, this, &TranslationSettingsPane::confirmKeyRemoval);
    saved->addWidget(removeKey_);
    column->addWidget(savedKeyRow_);

    keyEntry_ = new QWidget;
    auto* entry = new QVBoxLayout(keyEntry_);
    entry->setContentsMargins(0, 0, 0, 0);
    entry->setSpacing(12);
    auto* fieldBox = new QFrame;
    fieldBox->setObjectName(QStringLiteral("translationKeyFieldBox"));
    // The selector names this one frame. A bare style sheet would also apply to the widgets inside
    // it and give the field and the Paste button the same border.
    fieldBox->setStyleSheet(QStringLiteral("#translationKeyFieldBox { background: %1; border: "
                                           "0.8px solid %2; border-radius: 16px; }")
                                .arg(Palette::surfaceStrong().name(), Palette::stroke().name()));
    auto* fieldRow = new QHBoxLayout(fieldBox);
    fieldRow->setContentsMargins(14, 12, 10, 12);
    keyField_ = FeaturePaneText::secretField();
    // The surrounding box already draws the border; the field's own frame would show as a second
    // one inside it.
    keyField_->setFrame(false);
    // Google API keys begin with these four characters.
    keyField_->setPlaceholderText(QStringLiteral("AIza") + QString(30, QChar(0x2022)));
    keyField_->setAccessibleName(QStringLiteral("Google Translation API key"));
    QFont mono(QStringLiteral("monospace"));
    // The hint makes Qt choose some fixed-width font where no family called "monospace" is
    // installed.
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(ZanCalmType::points(11));
    mono.setWeight(QFont::Medium);
    keyField_->setFont(mono);
    // Every keystroke refreshes the pane, because Save and Test depend on whether the field holds
    // more than blanks.
    connect(keyField_, &QLineEdit::textChanged, this, &TranslationSettingsPane::refresh);
    fieldRow->addWidget(keyField_, 1);
    paste_ = calmButton(QStringLiteral("Paste"), false);
    connect(paste_, &QPushButton::clicked, this, [this] {
        // Replaces the whole field instead of inserting at the cursor. The change fires
        // textChanged, so the buttons update without a further call; with no text on the
        // pasteboard the field stays as it was.
        if (const auto text = pasteboard_.string())
            keyField_->setText(*text);
    });
    fieldRow->addWidget(paste_);
    entry->addWidget(fieldBox);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    save_ = calmButton(QStringLiteral("Save key"), true);
    connect(save_, &QPushButton::clicked, this, &TranslationSettingsPane::saveKey);
    actions->addWidget(save_);
    test_ = calmButton(QStringLiteral("Test"), false);
    connect(test_, &QPushButton::clicked, this,
            [this] { controller_.testTranslationAPIKeyConnection(keyField_->text()); });
    actions->addWidget(test_);
    spinner_ = FeaturePaneText::busySpinner();
    actions->addWidget(spinner_);
    actions->addStretch(1);
    entry->addLayout(actions);
    column->addWidget(keyEntry_);

    fallback_ = label(QStringLiteral("Development fallback active from GOOGLE_TRANSLATION_API."),
                      10, QFont::DemiBold, Palette::accentBlue());
    column->addWidget(fallback_);
    keyStatus_ = label(QString(), 10, QFont::DemiBold, Palette::textSecondary());
    keyStatus_->setObjectName(QStringLiteral("translationAPIKeyStatus"));
    column->addWidget(keyStatus_);
    return card;
}

QWidget* TranslationSettingsPane::makeWindowCard()
{
    auto* card = new SettingsCalmCard(14);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->addWidget(label(QStringLiteral("Text size"), 11, QFont::Bold, Palette::textPrimary(), false));
    row->addStretch(1);
    sizeValue_ = label(QString(), 10, QFont::Bold, Palette::textSecondary(), false);
    row->addWidget(sizeValue_);
    column->addLayout(row);
    size_ = new QSlider(Qt::Horizontal);
    size_->setAccessibleName(QStringLiteral("Text size"));
    // Set before the connect below on purpose: a new slider stands at 0, and the range moves it to
    // 12 and fires valueChanged. Connected earlier, that would overwrite the user's text size with
    // 12 each time the pane is built.
    size_->setRange(12, 24);
    size_->setSingleStep(1);
    size_->setPageStep(1);
    connect(size_, &QSlider::valueChanged, this,
            [this](int value) { controller_.setLiveTranslationWindowFontSize(value); });
    column->addWidget(size_);
    return card;
}

// Rewrites every changing widget from the controller's current state and can be called at any time
// once the cards exist. It may be re-entered through the signals of the widgets it sets; this
// comes to rest because a widget already showing the right value fires nothing.
void TranslationSettingsPane::refresh()
{
    const LiveTranslationMode& mode = controller_.liveTranslationMode();
    enabled_->setChecked(mode.isEnabled);
    FeaturePaneText::setText(detail_, translationToggleDetail(mode));
    const auto select = [](QComboBox* picker, LiveTranslationLanguage language) {
        // findData() gives -1 for a language the picker does not list, and setting index -1 leaves
        // the picker with no selection rather than a wrong one.
        const int index = picker->findData(toRawValue(language));
        if (index != picker->currentIndex())
            picker->setCurrentIndex(index);
    };
    // The pair a translation runs, as the tray and the palette name it: with the switch off
    // and no pair chosen that is Korean into English, not the plain dictation mode's languages.
    const LiveTranslationMode started = controller_.resolvedTranslationStartMode();
    select(from_, started.sourceLanguage);
    select(to_, started.targetLanguage);

    const auto& hotkey = controller_.translationHotkey();
    FeaturePaneText::setText(shortcut_, hotkey ? hotkey->displayString() : QStringLiteral("Not set"));
    capture_->setCurrentDisplayString(hotkey ? std::optional<QString>(hotkey->displayString())
                                             : std::nullopt);
    const auto& warning = controller_.translationHotkeyWarningMessage();
    FeaturePaneText::setText(shortcutWarning_, warning.value_or(QString()));
    // Hidden rather than just emptied when there is no warning, so the card keeps no blank line
    // for it.
    shortcutWarning_->setVisible(warning.has_value());

    const ProviderAPIKeyStatus& status = controller_.translationAPIKeyStatus();
    // Despite its name this is also true while a save runs: in both cases the key controls are
    // locked until the controller reports an outcome.
    const bool testing = status.kind == ProviderAPIKeyStatus::Kind::testing ||
                         status.kind == ProviderAPIKeyStatus::Kind::saving;
    // The key typed for a save goes from the field once the keyring took it; a save that did
    // not complete leaves it there to try again.
    if (clearsFieldWhenSaved_ && status.kind != ProviderAPIKeyStatus::Kind::saving) {
        // Dropped whatever the outcome, so a failed save cannot make a later, unrelated success
        // empty the field.
        clearsFieldWhenSaved_ = false;
        if (status.kind == ProviderAPIKeyStatus::Kind::success &&
            controller_.hasSavedTranslationAPIKey()) {
            // Without the blocker, clear() would fire textChanged and run a second refresh()
            // inside this one. Nothing is lost by silencing it, since the button states below are
            // worked out after the field is empty.
            const QSignalBlocker quiet(keyField_);
            keyField_->clear();
        }
    }
    const bool hasKey = controller_.hasSavedTranslationAPIKey();
    savedKeyRow_->setVisible(hasKey);
    keyEntry_->setVisible(!hasKey);
    savedTest_->setEnabled(!testing);
    removeKey_->setEnabled(!testing);
    paste_->setEnabled(!testing);
    // Saving needs typed text, while Test also accepts a saved key. With an empty field and a
    // saved key, Save is therefore off and Test is on.
    save_->setEnabled(!testing && !keyField_->text().trimmed().isEmpty());
    test_->setEnabled(canTestTranslationAPIKey(keyField_->text(), hasKey, status));
    // The spinner sits inside the key entry, which is hidden once a key is saved, so a test of the
    // saved key shows its progress in the status line alone.
    spinner_->setVisible(testing && !hasKey);
    fallback_->setVisible(controller_.isUsingDevelopmentTranslationAPIKeyFallback() && !hasKey);
    // The dereference relies on keyStatusText() returning a text for the testing status; if that
    // status ever gave none, this line would read an empty optional.
    FeaturePaneText::showKeyStatus(keyStatus_, status, *keyStatusText(ProviderAPIKeyStatus::testing()));

    const double fontSize = controller_.liveTranslationWindowFontSize();
    FeaturePaneText::setText(sizeValue_, fontSizeLabel(fontSize));
    const int sliderValue = static_cast<int>(std::round(fontSize));
    if (size_->value() != sliderValue) {
        // Showing a size must not change it. With 14.5 in the controller the slider moves to 15,
        // and without the blocker valueChanged would send 15 back and replace the 14.5.
        const QSignalBlocker quiet(size_);
        size_->setValue(sliderValue);
    }
}

void TranslationSettingsPane::saveShortcut(const DictationHotkey& hotkey)
{
    // The settings document holds it for the next start; the controller publishes it and
    // registers it anew (or says why it cannot).
    shortcutStore_.saveTranslationHotkey(hotkey);
    controller_.setTranslationHotkey(hotkey);
    // Updates the label, the button's text and the warning right away, without relying on the
    // controller to signal a change.
    refresh();
}

void TranslationSettingsPane::saveKey()
{
    controller_.saveTranslationAPIKey(keyField_->text());
    // Read after the call, so the flag is set only if the save is still running when it returns.
    // The refresh() below then sees the saving status and leaves the flag alone; the first
    // refresh() after the status has moved on drops it and, on success, empties the field.
    clearsFieldWhenSaved_ =
        controller_.translationAPIKeyStatus().kind == ProviderAPIKeyStatus::Kind::saving;
    refresh();
}

void TranslationSettingsPane::confirmKeyRemoval()
{
    // One question at a time: a further request while the box is open does nothing, so boxes
    // cannot pile up and hideEvent() has just one to take down.
    if (removeConfirmation_)
        return;
    // The controller deletes the keyring item, reads the key state again and says so.
    removeConfirmation_ = FeaturePaneText::confirmRemoval(
        this, QStringLiteral("Remove Google Translation API Key?"),
        QStringLiteral("This deletes the saved Google Translation API key from your keyring."),
        [this] { controller_.removeTranslationAPIKey(); });
}

} // namespace rezuror
