/*
 * Builds the pane for choosing the dictation and meeting models, the local model and the cloud
 * provider's key, and keeps it in step with the controller. The constructor assembles three
 * sections once; after that refresh copies the controller's state into the same widgets whenever
 * one of its change signals arrives. User actions go the other way, as controller calls, so the
 * pane keeps no settings of its own, only the typed key and a few flags about it. The dropdown,
 * the model sheet and the removal question open on demand and are taken down when the pane is
 * hidden.
 */
#include "ui/featurepanes/ModelSettingsPane.h"

#include "app/CloudSTTProviderIcon.h"
#include "app/DictationLanguage.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanIcon.h"
#include "cloud/CloudSTTModel.h"
#include "dictation/DictationMenuController.h"
#include "ui/models/ModelSelectionDropdownController.h"
#include "ui/models/ModelSelectionListView.h"
#include "storage/ByteCountFormatting.h"
#include "ui/MenuBarFormatting.h"
#include "ui/featurepanes/FeaturePaneText.h"
#include "ui/featurepanes/ModelDownloadSettingsView.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/settings/SettingsPaneParts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace rezuror {

namespace {

namespace Palette = ZanCalmDesign::Palette;
using FeaturePaneText::label;

// Takes the place of a picker's button when the controller offers no selection at all; both
// pickers use the same text.
const QString noModelsText = QStringLiteral(
    "No models available. Download an offline model or add a cloud API key.");

QLabel* sectionTitle(const QString& text)
{
    return label(text, 15, QFont::Bold, Palette::textPrimary(), false);
}

// One section of the pane: its title over the column of its first card, whose rows are
// `spacing` apart; the card goes under the title once the column is filled.
struct PaneSection {
    // Parent of everything in the section and the widget that the make functions return.
    QWidget* widget;
    // Holds the title first and then the cards in the order they are added; the offline section
    // puts a second card here for the running download.
    QVBoxLayout* outer;
    // Belongs to no widget until it is handed to FeaturePaneText::card, so each make function has
    // to do that once its rows are in.
    QVBoxLayout* column;
};

// Leaves the column outside the section on purpose: the caller fills it, wraps it in a card and
// adds that card to outer. Widgets put in the column before then have no parent yet, and showing
// one at that stage would open it as a window of its own, which is why visibility is left to the
// refresh methods.
PaneSection makeSection(const QString& title, int spacing)
{
    auto* section = new QWidget;
    auto* outer = new QVBoxLayout(section);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(sectionTitle(title));
    auto* column = new QVBoxLayout;
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(spacing);
    return {section, outer, column};
}

QLabel* rowTitle(const QString& text)
{
    return label(text, 13, QFont::DemiBold, Palette::textPrimary(), false);
}

QPushButton* modelPaneButton(const QString& title)
{
    auto* pressed = new QPushButton(title);
    pressed->setAccessibleName(title);
    return pressed;
}

// The model button: the provider's logo (or the desktop icon), the selection's name and the
// up-down chevron, on the card background with a thin outline.
QPushButton* modelButton()
{
    auto* pressed = new QPushButton;
    pressed->setFlat(true);
    pressed->setStyleSheet(QStringLiteral(
        "QPushButton { background: %1; border: 0.5px solid %2; border-radius: 6px; "
        "padding: 6px 10px; text-align: left; }")
                               .arg(Palette::surface().name(), Palette::stroke().name()));
    return pressed;
}

} // namespace

// The order matters: the sections create the widgets that refresh writes to without null checks,
// so they are all made before the signals are connected and before the first refresh.
ModelSettingsPane::ModelSettingsPane(DictationMenuController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), dropdown_(new ModelSelectionDropdownController(this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    QWidget* content = FeaturePaneText::scrolledContent();
    auto* column = new QVBoxLayout(content);
    column->setSpacing(16);
    column->addWidget(label(QStringLiteral("Choose which model powers dictation and meetings, then "
                                           "decide whether you want everything local or to bring "
                                           "your own cloud provider."),
                            13, QFont::Medium, Palette::textSecondary()));
    column->addWidget(makeModelSelectionSection());
    column->addWidget(FeaturePaneText::divider());
    column->addWidget(makeOfflineModelSection());
    column->addWidget(FeaturePaneText::divider());
    column->addWidget(makeCloudAPIKeySection());
    column->addStretch(1);
    // Done after the content has its layout and rows, since a scroll area does not show a widget
    // properly when the layout arrives later. The scroll area owns the content from here on.
    scroll->setWidget(content);

    // The signals can share one list because they have the same signature. Each leads to a full
    // refresh, so a new kind of controller state needs only its signal added here and its widgets
    // filled in refresh.
    for (const auto signal :
         {&DictationMenuController::modelStateChanged, &DictationMenuController::settingsChanged,
          &DictationMenuController::providerAPIKeyStateChanged,
          &DictationMenuController::translationStateChanged})
        connect(&controller_, signal, this, &ModelSettingsPane::refresh);
    // Set before the first refresh, so that opening the pane does not count as a change of
    // provider and wipe a key status the controller already holds.
    shownProvider_ = controller_.cloudSTTProvider();
    refresh();
}

// The sheet and the dialog are the pane's children and go with it; by then the pane has been
// hidden, and they with it.
ModelSettingsPane::~ModelSettingsPane()
{
    // The dropdown controller is a child of the pane and is destroyed only after this body, so it
    // can still be called here.
    dropdown_->dismiss();
}

// Spontaneous hides come from the window system, as when the window is minimised, and leave the
// sheet and the question open; only a hide made by the application takes them down.
void ModelSettingsPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // The sheet, the dialog and the dropdown belong to the pane on the screen: they leave
    // with it (another section, settings closed) and go once that event is over.
    dismissModelSheet();
    retireWidget(removeConfirmation_);
    // Emptied at once, because the retired dialog lives on until the event is over and
    // confirmKeyRemoval would otherwise take it for an open question and return.
    removeConfirmation_.clear();
    dropdown_->dismiss();
}

// Also safe to call with no sheet open from hideEvent, which does not check first. Both pointers
// are emptied together since the view lives inside the sheet, and an empty modelSheet_ is what
// lets presentModelSheet build a new one.
void ModelSettingsPane::dismissModelSheet()
{
    retireWidget(modelSheet_);
    modelSheet_.clear();
    sheetView_.clear();
}

// A key of blanks counts as empty, so "   " is refused while " abc " passes. Trimming serves this
// check only: saveKey and testConnection hand the text over as typed. A test or save still under
// way blocks another one, so the two cannot overlap from the buttons.
bool ModelSettingsPane::canSaveCloudAPIKey(const QString& typedKey,
                                           const ProviderAPIKeyStatus& status)
{
    return !typedKey.trimmed().isEmpty() && status.kind != ProviderAPIKeyStatus::Kind::testing &&
           status.kind != ProviderAPIKeyStatus::Kind::saving;
}

// Follows the rule for saving exactly, so both buttons are enabled and disabled together.
bool ModelSettingsPane::canTestCloudConnection(const QString& typedKey,
                                               const ProviderAPIKeyStatus& status)
{
    return canSaveCloudAPIKey(typedKey, status);
}

// Names are joined in the order modelsForProvider gives them; two models A and B read "Available
// models: A, B".
QString ModelSettingsPane::availableModelsText(CloudSTTProvider provider)
{
    QStringList names;
    for (const CloudSTTModel model : modelsForProvider(provider))
        names << displayName(model);
    return QStringLiteral("Available models: ") + names.join(QStringLiteral(", "));
}

// Only the wording for a running test is chosen here; the texts for the other kinds come from
// FeaturePaneText.
std::optional<QString> ModelSettingsPane::keyStatusText(const ProviderAPIKeyStatus& status)
{
    return FeaturePaneText::keyStatusText(status, QStringLiteral("Testing connection\u2026"));
}

// Gives one or two facts. Without a known size the list holds just the loading state, so the line
// never shows a blank or zero size.
QStringList ModelSettingsPane::activeModelFacts(std::optional<qint64> fileSize, bool preloaded)
{
    QStringList facts;
    if (fileSize)
        facts << formattedFileByteCount(*fileSize);
    facts << (preloaded ? QStringLiteral("Preloaded in memory")
                        : QStringLiteral("Will load on next dictation"));
    return facts;
}

QString ModelSettingsPane::providerAPIKeyInput() const
{
    return keyField_->text();
}

// The pickers and the language box start without current values, and both the button and the empty
// notice of each picker are made here; refreshModelSelection fills them and decides which of the
// two is seen.
QWidget* ModelSettingsPane::makeModelSelectionSection()
{
    const auto [section, outer, column] = makeSection(QStringLiteral("Model Selection"), 12);

    // Makes one picker and stores its widgets through the reference parameters, so the same code
    // sets the fields for dictation and for meetings.
    const auto picker = [this, column](const QString& title, ActiveModelPicker which,
                                       QPushButton*& pressed, QLabel*& empty) {
        column->addWidget(rowTitle(title));
        pressed = modelButton();
        // This is more than a hint for screen readers: refreshModelSelection reads it back to
        // build the accessible name, so a button without it would lose the picker's part of that
        // name.
        pressed->setAccessibleDescription(title);
        connect(pressed, &QPushButton::clicked, this, [this, which] {
            activePicker_ = which;
            showDropdown(which);
        });
        column->addWidget(pressed, 0, Qt::AlignLeft);
        empty = label(noModelsText, 12, QFont::Normal, Palette::textSecondary());
        column->addWidget(empty);
    };
    picker(QStringLiteral("Dictation Model"), ActiveModelPicker::dictation, dictationButton_,
           dictationEmpty_);
    picker(QStringLiteral("Meeting/Note Model"), ActiveModelPicker::meeting, meetingButton_,
           meetingEmpty_);

    QLabel* languageTitle = rowTitle(QStringLiteral("Spoken Language"));
    column->addWidget(languageTitle);
    language_ = new QComboBox;
    language_->setAccessibleName(QStringLiteral("Spoken language"));
    // Screen readers read a combo box's current entry as its name: the title labels it.
    languageTitle->setBuddy(language_);
    language_->setFixedWidth(220);
    for (const DictationLanguage language : allDictationLanguages())
        language_->addItem(displayName(language), toRawValue(language));
    // The activated signal comes only from a choice by the user, so setting the index in
    // refreshModelSelection does not write the language back to the controller. An entry whose raw
    // value does not parse is ignored.
    connect(language_, &QComboBox::activated, this, [this](int index) {
        if (const auto chosen =
                dictationLanguageFromRawValue(language_->itemData(index).toString()))
            controller_.setDictationLanguage(*chosen);
    });
    column->addWidget(language_, 0, Qt::AlignLeft);
    column->addWidget(label(QStringLiteral("Tells cloud transcription which language you speak. "
                                           "Auto uses the provider default (English)."),
                            12, QFont::Normal, Palette::textSecondary()));
    outer->addWidget(FeaturePaneText::card(column, false));
    return section;
}

// The first card holds both the active model's row and the "No model downloaded" row, of which
// refreshOfflineModel shows exactly one. The second card is for a running download and is hidden
// without one.
QWidget* ModelSettingsPane::makeOfflineModelSection()
{
    const auto [section, outer, column] =
        makeSection(QStringLiteral("Local Model (works offline)"), 8);

    activeModelRow_ = new QWidget;
    auto* active = new QVBoxLayout(activeModelRow_);
    active->setContentsMargins(0, 0, 0, 0);
    active->setSpacing(8);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    auto* check = new ZanIcon(ZanIcon::Name::checkCircleFill, 10,
                              QStringLiteral("checkmark.circle.fill"), true);
    SettingsPaneParts::setForegroundColor(check, Palette::accentGreen());
    nameRow->addWidget(check);
    activeModelName_ = label(QString(), 14, QFont::DemiBold, Palette::textPrimary(), false);
    nameRow->addWidget(activeModelName_);
    nameRow->addStretch(1);
    active->addLayout(nameRow);
    activeModelFacts_ = label(QString(), 10, QFont::Normal, Palette::textSecondary(), false);
    active->addWidget(activeModelFacts_);
    column->addWidget(activeModelRow_);

    noModelRow_ = new QWidget;
    auto* none = new QHBoxLayout(noModelRow_);
    none->setContentsMargins(0, 0, 0, 0);
    none->setSpacing(8);
    auto* arrow =
        new ZanIcon(ZanIcon::Name::arrowDownCircle, 10, QStringLiteral("arrow.down.circle"), true);
    none->addWidget(arrow);
    none->addWidget(label(QStringLiteral("No model downloaded"), 14, QFont::Medium,
                          Palette::textSecondary(), false));
    none->addStretch(1);
    column->addWidget(noModelRow_);

    auto* manageRow = new QHBoxLayout;
    manageRow->addStretch(1);
    auto* manage = modelPaneButton(QStringLiteral("Manage"));
    connect(manage, &QPushButton::clicked, this, &ModelSettingsPane::presentModelSheet);
    manageRow->addWidget(manage);
    column->addLayout(manageRow);
    outer->addWidget(FeaturePaneText::card(column, false));

    auto* downloadColumn = new QVBoxLayout;
    downloadColumn->setContentsMargins(12, 12, 12, 12);
    downloadColumn->setSpacing(8);
    downloadTitle_ = label(QString(), 12, QFont::Medium, Palette::textPrimary(), false);
    downloadColumn->addWidget(downloadTitle_);
    downloadProgress_ = new QProgressBar;
    downloadColumn->addWidget(downloadProgress_);
    downloadDetail_ = label(QString(), 11, QFont::Medium, Palette::textSecondary(), false);
    downloadColumn->addWidget(downloadDetail_);
    auto* cancelRow = new QHBoxLayout;
    cancelRow->addStretch(1);
    auto* cancel = modelPaneButton(QStringLiteral("Cancel Download"));
    connect(cancel, &QPushButton::clicked, this, [this] { controller_.cancelActiveModelDownload(); });
    cancelRow->addWidget(cancel);
    downloadColumn->addLayout(cancelRow);
    downloadCard_ = FeaturePaneText::card(downloadColumn, true);
    outer->addSpacing(4);
    outer->addWidget(downloadCard_);
    return section;
}

// The saved-key row and the key entry are both built, and refreshCloudKey shows one or the other
// depending on whether the controller has a key. The status line sits outside both, so it can
// report on either.
QWidget* ModelSettingsPane::makeCloudAPIKeySection()
{
    const auto [section, outer, column] =
        makeSection(QStringLiteral("Cloud Speech-to-Text (BYO)"), 12);

    auto* providerRow = new QHBoxLayout;
    QLabel* providerTitle =
        label(QStringLiteral("Provider"), 14, QFont::Medium, Palette::textPrimary(), false);
    providerRow->addWidget(providerTitle);
    provider_ = new QComboBox;
    provider_->setAccessibleName(QStringLiteral("Provider"));
    providerTitle->setBuddy(provider_);
    for (const CloudSTTProvider provider : allCloudSTTProviders)
        provider_->addItem(displayName(provider), toRawValue(provider));
    // Only a user's choice arrives here. The refresh runs even when nothing was accepted, and it
    // sets the box back to the provider the controller really holds.
    connect(provider_, &QComboBox::activated, this, [this](int index) {
        if (const auto chosen = cloudSTTProviderFromRawValue(provider_->itemData(index).toString()))
            controller_.setCloudSTTProvider(*chosen);
        // The controller may keep its provider (translation mode holds Deepgram).
        refresh();
    });
    providerRow->addWidget(provider_);
    providerRow->addStretch(1);
    column->addLayout(providerRow);

    availableModels_ = label(QString(), 12, QFont::Normal, Palette::textSecondary());
    column->addWidget(availableModels_);
    translationNote_ = label(QStringLiteral("Save a Google Translation API key in Translation "
                                            "settings to use translation mode."),
                             12, QFont::Normal, Palette::accentOrange());
    column->addWidget(translationNote_);

    savedKeyRow_ = new QWidget;
    auto* saved = new QHBoxLayout(savedKeyRow_);
    saved->setContentsMargins(0, 0, 0, 0);
    saved->setSpacing(10);
    saved->addWidget(label(QStringLiteral("Saved key: Available"), 14, QFont::Medium,
                           Palette::textSecondary(), false));
    saved->addStretch(1);
    removeKey_ = modelPaneButton(QStringLiteral("Remove Key"));
    connect(removeKey_, &QPushButton::clicked, this, &ModelSettingsPane::confirmKeyRemoval);
    saved->addWidget(removeKey_);
    column->addWidget(savedKeyRow_);

    keyEntry_ = new QWidget;
    auto* entry = new QVBoxLayout(keyEntry_);
    entry->setContentsMargins(0, 0, 0, 0);
    entry->setSpacing(12);
    keyField_ = FeaturePaneText::secretField();
    // A result belongs to the text it was given for, so any edit drops it and works out again
    // whether the buttons are enabled. Clearing the field from code fires this too, unless the
    // signals are blocked as in refresh.
    connect(keyField_, &QLineEdit::textChanged, this, [this] {
        controller_.clearProviderAPIKeyStatus();
        refreshCloudKey();
    });
    entry->addWidget(keyField_);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    testButton_ = modelPaneButton(QStringLiteral("Test Connection"));
    testButton_->setDefault(true);
    connect(testButton_, &QPushButton::clicked, this, &ModelSettingsPane::testConnection);
    actions->addWidget(testButton_);
    saveButton_ = modelPaneButton(QStringLiteral("Save Key"));
    connect(saveButton_, &QPushButton::clicked, this, &ModelSettingsPane::saveKey);
    actions->addWidget(saveButton_);
    testingSpinner_ = FeaturePaneText::busySpinner();
    actions->addWidget(testingSpinner_);
    actions->addStretch(1);
    entry->addLayout(actions);
    column->addWidget(keyEntry_);

    keyStatus_ = label(QString(), 10, QFont::Normal, Palette::textSecondary());
    // Gives the label a fixed name by which it can be found among the pane's children.
    keyStatus_->setObjectName(QStringLiteral("providerAPIKeyStatus"));
    column->addWidget(keyStatus_);
    outer->addWidget(FeaturePaneText::card(column, false));
    return section;
}

// Can be called at any time and repeatedly: apart from a change of provider, it only brings
// widgets to the controller's current values.
void ModelSettingsPane::refresh()
{
    // Another provider, for whatever cause, starts the key entry afresh.
    if (controller_.cloudSTTProvider() != shownProvider_) {
        // Stored before the status is cleared, so that if clearing it signals a change and refresh
        // is entered again, the inner call no longer sees a new provider.
        shownProvider_ = controller_.cloudSTTProvider();
        // Without the blocker, clearing the field would run the textChanged handler and refresh
        // the key section halfway through; the status is cleared explicitly below instead.
        const QSignalBlocker quiet(keyField_);
        keyField_->clear();
        controller_.clearProviderAPIKeyStatus();
    }
    refreshModelSelection();
    refreshOfflineModel();
    refreshCloudKey();
}

void ModelSettingsPane::refreshModelSelection()
{
    // One answer serves both pickers, so they switch together between button and empty notice.
    const bool offered = !controller_.availableModelSelections().empty();
    const auto show = [this, offered](QPushButton* pressed, QLabel* empty,
                                      const TranscriptionModelSelection& selection) {
        // The model the picker's route runs on, as the sidebar and the footer name it: a
        // selection that follows the active model names that model, not "None".
        const QString name = controller_.displayNameOfModelInUse(selection);
        // The up-down arrow is part of the button's text but is left out of the accessible name
        // below, which reads for example "Dictation Model: Whisper Tiny".
        pressed->setText(name + QStringLiteral("  \u2195"));
        // Both pickers often show the same model: the name says which picker it is, so that a
        // screen reader's user (and anything that finds a control by its name) can tell them
        // apart.
        pressed->setAccessibleName(pressed->accessibleDescription() + QStringLiteral(": ") + name);
        std::optional<QImage> logo;
        if (const auto provider = selection.provider(); selection.isCloud() && provider)
            logo = cloudSTTProviderIcon(*provider, 28);
        // The desktop icon stands for offline selections and also for a cloud provider that has no
        // logo, so the button is not left without an icon request.
        pressed->setIcon(logo ? QIcon(QPixmap::fromImage(*logo))
                              : QIcon::fromTheme(QStringLiteral("computer")));
        pressed->setIconSize(logo ? QSize(14, 14) : QSize(11, 11));
        pressed->setVisible(offered);
        empty->setVisible(!offered);
    };
    show(dictationButton_, dictationEmpty_, controller_.dictationModelSelection());
    show(meetingButton_, meetingEmpty_, controller_.meetingModelSelection());
    // The entries carry raw values as data, so the lookup depends on neither their order nor their
    // displayed names.
    const int index = language_->findData(toRawValue(controller_.dictationLanguage()));
    if (index != language_->currentIndex())
        language_->setCurrentIndex(index);
}

// Takes everything from one ModelDownloadState, so the active model's row and the download card
// agree. Texts of a hidden row are left as they were, since they are written again before it is
// next shown.
void ModelSettingsPane::refreshOfflineModel()
{
    const ModelDownloadState& state = controller_.modelDownloadState();
    activeModelRow_->setVisible(state.activeModelID.has_value());
    noModelRow_->setVisible(!state.activeModelID.has_value());
    if (state.activeModelID) {
        FeaturePaneText::setText(activeModelName_, state.modelDisplayName(*state.activeModelID));
        std::optional<qint64> size;
        // A model can be active without a download record; the size is then left out of the facts.
        if (const auto record = state.downloadedModelRecord(*state.activeModelID))
            size = record->size;
        FeaturePaneText::setText(
            activeModelFacts_,
            activeModelFacts(size, controller_.isActiveModelPreloaded()).join(QStringLiteral("   ")));
    }
    downloadCard_->setVisible(state.activeDownload.has_value());
    if (state.activeDownload) {
        const QString title = ModelDownloadSettingsView::downloadTitle(state);
        FeaturePaneText::setText(downloadTitle_, title);
        downloadProgress_->setAccessibleName(title);
        const auto& fraction = state.activeDownload->progress.fractionCompleted;
        if (fraction) {
            // The bar counts in thousandths, to move more smoothly than whole percents would: a
            // fraction of 0.4567 gives 456.7, rounded to 457. The text on it comes from the
            // fraction itself, not from this value.
            downloadProgress_->setRange(0, 1000);
            downloadProgress_->setValue(static_cast<int>(std::lround(*fraction * 1000)));
            downloadProgress_->setFormat(MenuBarFormatting::percentText(*fraction).value_or(QString()));
            downloadProgress_->setTextVisible(true);
        } else {
            // Equal limits turn the bar into a busy indicator, used while the total is unknown.
            // The text is hidden because there is no percentage to show; the other branch restores
            // both once a fraction arrives.
            downloadProgress_->setRange(0, 0);
            downloadProgress_->setTextVisible(false);
        }
        const auto detail = MenuBarFormatting::downloadDetailLine(*state.activeDownload);
        FeaturePaneText::setText(downloadDetail_, detail.value_or(QString()));
        downloadDetail_->setVisible(detail.has_value());
    }
}

// Runs after every edit of the key field as well as from refresh, so it must not change the field
// unasked; its one change is the clearing after a completed save.
void ModelSettingsPane::refreshCloudKey()
{
    const CloudSTTProvider provider = controller_.cloudSTTProvider();
    const int index = provider_->findData(toRawValue(provider));
    if (index != provider_->currentIndex())
        provider_->setCurrentIndex(index);
    FeaturePaneText::setText(availableModels_, availableModelsText(provider));
    // Needs all three conditions: translation is on, no translation key is saved, and no
    // development key stands in for it.
    translationNote_->setVisible(controller_.liveTranslationMode().isEnabled &&
                                 !controller_.hasSavedTranslationAPIKey() &&
                                 !controller_.isUsingDevelopmentTranslationAPIKeyFallback());

    const ProviderAPIKeyStatus& status = controller_.providerAPIKeyStatus();
    // Saving counts as busy as well, so the spinner shows and the removal button is disabled
    // during both operations.
    const bool testing = status.kind == ProviderAPIKeyStatus::Kind::testing ||
                         status.kind == ProviderAPIKeyStatus::Kind::saving;
    // The key typed for a save goes from the field once the keyring took it; a save that did
    // not complete leaves it there to try again.
    if (clearsFieldWhenSaved_ && status.kind != ProviderAPIKeyStatus::Kind::saving) {
        // Dropped before the field is cleared, because clearing fires textChanged, which enters
        // this method again; with the flag still set, the inner call could repeat the step.
        clearsFieldWhenSaved_ = false;
        if (status.kind == ProviderAPIKeyStatus::Kind::success && controller_.hasProviderAPIKey())
            keyField_->clear();
    }
    const bool hasKey = controller_.hasProviderAPIKey();
    // With a key saved there is no field to type in, so replacing a key means removing the old one
    // first.
    savedKeyRow_->setVisible(hasKey);
    keyEntry_->setVisible(!hasKey);
    removeKey_->setEnabled(!testing);
    const QString placeholder =
        QStringLiteral("Enter ") + displayName(provider) + QStringLiteral(" API key");
    keyField_->setPlaceholderText(placeholder);
    keyField_->setAccessibleName(placeholder);
    testButton_->setEnabled(canTestCloudConnection(keyField_->text(), status));
    saveButton_->setEnabled(canSaveCloudAPIKey(keyField_->text(), status));
    testingSpinner_->setVisible(testing);

    // The testing text is unwrapped without a check, so keyStatusText must go on returning a text
    // for that kind.
    FeaturePaneText::showKeyStatus(keyStatus_, status, *keyStatusText(ProviderAPIKeyStatus::testing()));
}

// Starts the save and leaves its outcome to refreshCloudKey. The flag is set only if the
// controller reports a save under way after the call; if it reports anything else, the typed key
// stays in the field.
void ModelSettingsPane::saveKey()
{
    controller_.saveProviderAPIKey(keyField_->text());
    // Emptying the field once the save is done clears its message: the saved-key row says it
    // all.
    clearsFieldWhenSaved_ =
        controller_.providerAPIKeyStatus().kind == ProviderAPIKeyStatus::Kind::saving;
    refreshCloudKey();
}

// Tests the typed text without saving it, and the field keeps it afterwards so that the same key
// can then be saved.
void ModelSettingsPane::testConnection()
{
    controller_.testProviderAPIKeyConnection(keyField_->text());
    refreshCloudKey();
}

// At most one question is open at a time, so a second press is ignored while it stands. The key is
// removed only through the callback given to the dialog.
void ModelSettingsPane::confirmKeyRemoval()
{
    if (removeConfirmation_)
        return;
    removeConfirmation_ = FeaturePaneText::confirmRemoval(
        this, QStringLiteral("Remove API Key?"),
        QStringLiteral("This will delete the saved ") + displayName(controller_.cloudSTTProvider()) +
            QStringLiteral(" API key from your keyring."),
        [this] { controller_.removeProviderAPIKey(); });
}

void ModelSettingsPane::showDropdown(ActiveModelPicker picker)
{
    // The trigger is reset whatever happens, so the next press always opens the dropdown.
    activePicker_.reset();
    QPushButton* anchorButton =
        picker == ActiveModelPicker::meeting ? meetingButton_ : dictationButton_;
    QWidget* shownIn = window();
    // The dropdown is placed in screen coordinates against this window, so nothing is opened while
    // the window is not on the screen.
    if (!shownIn || !shownIn->isVisible())
        return;
    // Replaced at each opening, because both pickers share one dropdown and the choice has to
    // reach the route whose button was pressed. The picker is captured by value, so it stays right
    // after activePicker_ has been reset.
    dropdown_->onSelect = [this, picker](const TranscriptionModelSelection& selection) {
        if (picker == ActiveModelPicker::meeting)
            controller_.setMeetingModelSelection(selection);
        else
            controller_.setDictationModelSelection(selection);
    };
    // The text callbacks hold the controller rather than the pane, so they depend only on the
    // controller staying alive.
    DictationMenuController* source = &controller_;
    dropdown_->show(
        QRect(anchorButton->mapToGlobal(QPoint(0, 0)), anchorButton->size()), shownIn,
        controller_.availableModelSelections(),
        picker == ActiveModelPicker::meeting ? controller_.meetingModelSelection()
                                             : controller_.dictationModelSelection(),
        [source](const TranscriptionModelSelection& selection) {
            return source->displayNameFor(selection);
        },
        [source](const TranscriptionModelSelection& selection) {
            return source->modelDescription(selection);
        },
        [](const TranscriptionModelSelection& selection) -> std::optional<QIcon> {
            const auto provider = selection.provider();
            // Offline selections, and cloud ones without a provider, get no icon here, unlike on
            // the model button, which falls back to the desktop icon.
            if (!selection.isCloud() || !provider)
                return std::nullopt;
            const auto logo = cloudSTTProviderIcon(*provider, 36);
            if (!logo)
                return std::nullopt;
            return QIcon(QPixmap::fromImage(*logo));
        });
}

// Only one sheet exists at a time: pressing "Manage" again brings the open one forward.
void ModelSettingsPane::presentModelSheet()
{
    if (modelSheet_) {
        modelSheet_->raise();
        modelSheet_->activateWindow();
        return;
    }
    // A model file put in the models folder since the start shows as downloaded.
    controller_.registerPlacedModelFiles();
    auto* sheet = new QDialog(this);
    // Closing destroys the dialog, so modelSheet_ has to become null with it for the check above
    // to let the next press build a new sheet.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("Local Models"));
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* view = new ModelDownloadSettingsView(controller_);
    view->setMinimumSize(560, 620);
    // The view is a child of the sheet and cannot outlive the captured pointer. Closing defers the
    // deletion, so the view still exists when its own callback returns.
    view->onDismiss = [sheet] { sheet->close(); };
    layout->addWidget(view);
    modelSheet_ = sheet;
    sheetView_ = view;
    // Returns at once instead of running a nested event loop, so the pane goes on receiving
    // controller signals while the sheet is open.
    sheet->open();
}

} // namespace rezuror
