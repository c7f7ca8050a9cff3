/*
 * Builds the scrolling Home page and keeps it current: greeting and readiness pill, today's
 * figures, presets, recent dictations and the setup check. The constructor makes the fixed parts
 * once and connects the controller's signals, which carry no content here: they only queue one
 * pass that reads the controller's state afresh. That pass updates the header in place and
 * rebuilds the other sections as new widgets, each only when the state it compares has changed
 * since it was last drawn. A new section finds its first place in the shared column from a
 * neighbour placed earlier, so the order of the pass matters. The preset preview and its result
 * stay outside the pass and change only through the preset controls. Clicks go to the controller
 * or to handlers that may be empty.
 */
#include "ui/home/ControlPanel.h"

#include "dictation/DictationMenuController.h"
#include "onboarding/OnboardingPresetResolver.h"
#include "platform/defaults/UserDefaults.h"
#include "ui/home/HomeCard.h"
#include "ui/home/OneLineLabel.h"
#include "ui/home/RecoveryActionSettingsSection.h"
#include "ui/home/SetupCenterStepLook.h"
#include "ui/kit/ChangedValueSetters.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace rezuror {

namespace Palette = ZanCalmDesign::Palette;

namespace {

// Passing the owner to the constructor installs the layout on it, so the owner must not have a
// layout yet. The margins are zeroed because Qt would otherwise apply the style's default ones;
// callers that want padding set it afterwards.
QHBoxLayout* row(QWidget* owner, int spacing)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The vertical twin of row(), under the same conditions: an owner without a layout, no margins
// until the caller sets them.
QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The capitals are put into the string itself rather than into the font, so anything that reads
// the label's text gets the upper-case form too.
QLabel* sectionLabel(const QString& text)
{
    return homeLabel(text.toUpper(), 11, QFont::Bold, Palette::textSecondary());
}

// The plain divider between list rows, starting `inset` from the leading edge.
QWidget* insetDivider(int inset)
{
    auto* holder = new QWidget;
    auto* layout = row(holder, 0);
    // The layout's own spacing is 0, so the inset alone decides where the line begins: an inset of
    // 84 leaves exactly 84 pixels free before it.
    layout->addSpacing(inset);
    auto* line = new QFrame;
    line->setFixedHeight(1);
    // The alpha of 20 is out of 255, about 8 percent, so the divider is a faint darkening of
    // whatever card lies beneath it.
    line->setStyleSheet(QStringLiteral("background: rgba(23, 22, 19, 20);"));
    layout->addWidget(line, 1);
    return holder;
}

// Fills one style sheet for a button with its own colours and border instead of the platform look.
// The background and border arrive as style sheet text, so a caller can pass "none" as the border.
// The horizontal padding comes before the vertical one in the parameters, but the style sheet
// wants them the other way round, which is why they are swapped in the arguments below.
QPushButton* plainButton(const QString& title, int pointSize, const QColor& text,
                         const QString& background, const QString& border, int radius,
                         int horizontal, int vertical)
{
    auto* button = new QPushButton(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Handing all seven values to one arg() call replaces the placeholders in a single pass, so a
    // percent sign inside a value is not taken for another placeholder. The text colour goes in by
    // name(), which has no alpha: a translucent colour would come out opaque.
    button->setStyleSheet(ZanCalmType::scaled(
        QStringLiteral("QPushButton { color: %1; font-size: %2px; "
                       "font-weight: 600; background: %3; border: %4; "
                       "border-radius: %5px; padding: %6px %7px; }")
            .arg(text.name(), QString::number(pointSize), background, border,
                 QString::number(radius), QString::number(vertical), QString::number(horizontal))));
    return button;
}

// A complete value for the style sheet's border property, shared by the readiness pill and the
// outlined buttons so that their edges match.
QString cardBorder()
{
    return QStringLiteral("0.8px solid rgba(23, 22, 19, 20)");
}

// A capsule label such as a row's mode.
QLabel* capsuleLabel(const QString& text)
{
    auto* label = homeLabel(text, 12, QFont::DemiBold, Palette::textSecondary());
    label->setStyleSheet(QStringLiteral("background: %1; border-radius: 11px; padding: 5px 10px;")
                             .arg(Palette::surfaceStrong().name()));
    return label;
}

} // namespace

// The controller and the defaults are kept by reference, so both must outlive the panel. The three
// callbacks may be empty; each is tested before it is called. The column gets its fixed parts here
// (header, problem line, presets, stretch), and the closing refresh() inserts the other three
// sections between them.
ControlPanel::ControlPanel(DictationMenuController& menuController,
                           platform::UserDefaults& userDefaults,
                           SettingsSectionHandler onOpenSettingsSection, TabHandler onSelectTab,
                           ShortcutProblem shortcutProblem, QWidget* parent)
    : QWidget(parent), menuController_(menuController), userDefaults_(userDefaults),
      onOpenSettingsSection_(std::move(onOpenSettingsSection)),
      onSelectTab_(std::move(onSelectTab)), shortcutProblem_(std::move(shortcutProblem))
{
    setObjectName(QStringLiteral("home.panel"));
    auto* outer = column(this, 0);
    auto* scroll = new QScrollArea;
    // The page follows the width of the viewport, and with the horizontal bar switched off its
    // contents have to wrap, shorten or stack to fit. Only the height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    column_ = new QVBoxLayout(page);
    column_->setContentsMargins(28, 44, 28, 82);
    column_->setSpacing(22);
    column_->setAlignment(Qt::AlignTop);

    statusSection_ = makeStatusSection();
    column_->addWidget(statusSection_);
    // Starts empty and hidden. It stays in the column even while hidden, because refreshQuickInfo
    // uses its index as the anchor for the figures.
    shortcutProblemLine_ = homeLabel(QString(), 13, QFont::DemiBold, QColor(0xd7, 0x26, 0x1e));
    shortcutProblemLine_->setObjectName(QStringLiteral("shortcutProblem"));
    shortcutProblemLine_->setWordWrap(true);
    shortcutProblemLine_->hide();
    column_->addWidget(shortcutProblemLine_);
    column_->addWidget(makePresetsSection());
    // The stretch takes up the spare height at the end. Sections inserted later go in before it,
    // so they stay packed towards the top.
    column_->addStretch(1);

    DictationMenuController* source = &menuController_;
    // The braced list needs every entry to have the same type, so a signal with a different
    // parameter list cannot join it and needs a connect of its own. A section that starts to show
    // new controller state needs that state's signal here, or it will redraw only when some other
    // signal happens to arrive.
    for (const auto signal :
         {&DictationMenuController::statusChanged, &DictationMenuController::modelStateChanged,
          &DictationMenuController::settingsChanged,
          &DictationMenuController::microphoneStateChanged,
          &DictationMenuController::menuStateChanged,
          &DictationMenuController::providerAPIKeyStateChanged,
          &DictationMenuController::permissionStatusChanged,
          &DictationMenuController::translationStateChanged,
          &DictationMenuController::hotkeyStateChanged, &DictationMenuController::deliveryChanged,
          &DictationMenuController::dictationEventLogChanged})
        connect(source, signal, this, &ControlPanel::scheduleRefresh);
    // The defaults report every key that changes, so the filter keeps unrelated settings from
    // redrawing the panel. This key decides what recentDictationRows is told about previews.
    connect(&userDefaults_, &platform::UserDefaults::valueChanged, this,
            [this](const QString& key) {
                if (key == showClipboardPreviewsKey)
                    scheduleRefresh();
            });
    // A direct call, not a scheduled one: the remaining sections exist by the time the constructor
    // returns, and the caller does not see a half-filled page.
    refresh();
}

ControlPanel::~ControlPanel() = default;

// Many signals arrive together after one change: the panel redraws once for all of them.
void ControlPanel::scheduleRefresh()
{
    // With a pass already queued, a further signal adds nothing, since refresh() reads the state
    // when it runs and not when it was asked for. Three signals in a row thus cost one redraw.
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    // A delay of 0 runs the pass once control is back in the event loop, after the code that
    // emitted the signals has finished. Naming the panel as context drops the call if the panel is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the redraw, so that a signal raised during refresh() queues another pass
        // instead of being lost.
        refreshScheduled_ = false;
        refresh();
    });
}

// The order counts on the first pass: the recent list is placed by the index of the figures, and
// the setup check by the index of the recent list. One timestamp serves both the header and the
// figures, so around midnight they cannot take different days for today.
void ControlPanel::refresh()
{
    const QDateTime now = QDateTime::currentDateTime();
    refreshStatus(now);
    refreshQuickInfo(now);
    refreshRecentDictations();
    refreshReadyCheck();
}

bool ControlPanel::showClipboardPreviews() const
{
    // With no stored value the previews are off, so text is shown only after the setting has been
    // switched on.
    return userDefaults_.boolValue(showClipboardPreviewsKey).value_or(false);
}

// Makes the header with empty labels and keeps pointers to them. refreshStatus fills them on each
// pass, so this section is built once and not replaced like the others.
QWidget* ControlPanel::makeStatusSection()
{
    auto* section = new QWidget;
    auto* layout = row(section, 18);
    layout->setAlignment(Qt::AlignTop);
    auto* texts = new QWidget;
    auto* lines = column(texts, 6);
    greetingLine_ = homeLabel(QString(), 30, QFont::Bold, Palette::textPrimary());
    greetingLine_->setObjectName(QStringLiteral("home.greeting"));
    dateLine_ = homeLabel(QString(), 15, QFont::Medium, Palette::textSecondary());
    dateLine_->setObjectName(QStringLiteral("home.dateLine"));
    lines->addWidget(greetingLine_);
    lines->addWidget(dateLine_);
    layout->addWidget(texts, 0, Qt::AlignTop);
    layout->addStretch(1);
    layout->addSpacing(16);

    auto* pill = new QFrame;
    pill->setObjectName(QStringLiteral("home.readinessPill"));
    // The object name contains a dot, which a style sheet would read as the start of a class
    // selector, so it is escaped. Selecting by name also keeps the border and background off the
    // labels inside the pill.
    pill->setStyleSheet(QStringLiteral("#home\\.readinessPill { background: %1; border: %2; "
                                       "border-radius: 16px; }")
                            .arg(Palette::surface().name(), cardBorder()));
    auto* pillRow = row(pill, 7);
    pillRow->setContentsMargins(13, 8, 13, 8);
    readinessPillText_ = homeLabel(QString(), 14, QFont::DemiBold, Palette::textPrimary());
    readinessPillText_->setObjectName(QStringLiteral("home.readinessPillText"));
    pillRow->addWidget(readinessDot_ = homeDot(8, Palette::accentOrange()));
    pillRow->addWidget(readinessPillText_);
    layout->addWidget(pill, 0, Qt::AlignTop);
    return section;
}

// Writes the header in place on each pass without comparing first. The time of day and the date
// depend on the clock as well as on the controller, so they are brought up to date by whichever
// signal comes next; no timer here does it.
void ControlPanel::refreshStatus(const QDateTime& now)
{
    // The count in the date line is worked out from two sources, today's clipboard entries and
    // today's logged events, so both are filtered with the same time.
    const auto todayClipboard =
        todayClipboardEntries(menuController_.clipboardHistoryEntries(), now);
    const auto today = todayEvents(menuController_.dictationEventLogEntries(), now);
    const QString greeting =
        timeOfDayGreeting(now) + QStringLiteral(", ") + homeFirstName(systemFullUserName());
    const QString date = dateLine(now, todayDictationCount(today, todayClipboard));
    greetingLine_->setText(greeting);
    dateLine_->setText(date);

    const ReadinessPresentation readiness = menuController_.readinessPresentation();
    const QString pillText = readinessPillText(readiness.tone);
    readinessPillText_->setText(pillText);
    // The dot depends on the recording state as well as on the readiness tone, while the words
    // beside it follow the tone alone.
    const QColor dotColor =
        statusPhaseColor(readiness.tone, menuController_.menuState().recordingState);
    setHomeDotColor(readinessDot_, dotColor);
    // The header is one element for a screen reader: its texts in reading order.
    setChangedAccessibleName(*statusSection_, greeting + QStringLiteral(". ") + date +
                                                  QStringLiteral(". ") + pillText);
    // Asked anew on each pass, so a problem that has gone away hides its line again. Without a
    // callback there is no problem to report.
    const auto problem = shortcutProblem_ ? shortcutProblem_() : std::nullopt;
    shortcutProblemLine_->setText(problem.value_or(QString()));
    shortcutProblemLine_->setVisible(problem.has_value());
}

// Chooses between the figures and the invitation, and swaps the widget only if its content would
// differ. The key is made of the very texts that are shown, so a new entry that changes none of
// them leaves the widget as it is.
void ControlPanel::refreshQuickInfo(const QDateTime& now)
{
    // The whole history decides, not just today's part: with entries from yesterday alone, the
    // figures still show, counted for today.
    const bool showsMetrics = !menuController_.clipboardHistoryEntries().isEmpty();
    QString key;
    if (showsMetrics) {
        const auto todayClipboard =
            todayClipboardEntries(menuController_.clipboardHistoryEntries(), now);
        const int words = todayWords(todayClipboard);
        key = QStringList{QLocale().toString(words), estimatedTimeSavedText(words),
                          streakText(
                              dictationStreakDays(menuController_.clipboardHistoryEntries(), now)),
                          averageWordsPerMinuteText(
                              todayEvents(menuController_.dictationEventLogEntries(), now), words)}
                  .join(QLatin1Char('\n'));
    } else {
        // The invitation names the hotkey, so a changed hotkey has to change the key. The prefix
        // marks which of the two widgets the key stands for.
        key = QStringLiteral("invitation:") + homeHotkeyDisplay(menuController_.hotkey());
    }
    if (quickInfo_ && key == quickInfoKey_)
        return;
    quickInfoKey_ = key;
    QWidget* replacement = showsMetrics ? makeMetricsGrid(now) : makeEmptyMetricsInvitation();
    if (quickInfo_) {
        column_->replaceWidget(quickInfo_, replacement);
        retireWidget(quickInfo_);
    } else {
        // On the first pass the column holds the header at 0, the problem line at 1, the presets
        // at 2 and the stretch at 3. The figures go in at 2 and push the presets to 3.
        column_->insertWidget(column_->indexOf(shortcutProblemLine_) + 1, replacement);
    }
    quickInfo_ = replacement;
    // A child added to a parent that is already on screen stays hidden until it is shown. The
    // insertion has given it a parent by now, so this does not open a window of its own.
    replacement->show();
}

// Builds the preset card once. The picker, the two description lines and the result line are
// permanent; the preview is put in above the result line when there is one.
QWidget* ControlPanel::makePresetsSection()
{
    auto* card = new HomeCard(HomeCard::Look::presetCard);
    card->setObjectName(QStringLiteral("home.presets"));
    presetsLayout_ = column(card, 12);
    presetsLayout_->setContentsMargins(16, 16, 16, 16);

    auto* header = new QWidget;
    auto* headerRow = row(header, 8);
    headerRow->addWidget(sectionLabel(QStringLiteral("Use-case presets")));
    headerRow->addStretch(1);
    QLabel* pickerTitle =
        homeLabel(QStringLiteral("Preset"), 11, QFont::Medium, Palette::textSecondary());
    headerRow->addWidget(pickerTitle);
    auto* picker = new QComboBox;
    picker->setAccessibleName(QStringLiteral("Use-case preset"));
    // Screen readers read a combo box's current entry as its name: the title labels it.
    pickerTitle->setBuddy(picker);
    picker->setMaximumWidth(240);
    // selectPreset treats the picker's index as an index into OnboardingPreset::all(), so the
    // entries must be added in that order, with none skipped or sorted.
    for (const OnboardingPreset& preset : OnboardingPreset::all())
        picker->addItem(preset.title, toRawValue(preset.id));
    // Connected after the entries are in, because adding the first one to an empty combo box
    // already changes the current index. At that moment the labels that selectPreset writes to do
    // not exist yet.
    connect(picker, &QComboBox::currentIndexChanged, this, &ControlPanel::selectPreset);
    headerRow->addWidget(picker);
    auto* previewButton = new QPushButton(QStringLiteral("Preview"));
    connect(previewButton, &QPushButton::clicked, this, &ControlPanel::previewSelectedPreset);
    headerRow->addWidget(previewButton);
    presetsLayout_->addWidget(header);

    presetSummary_ = homeLabel(QString(), 11, QFont::Medium, Palette::textSecondary());
    presetSummary_->setWordWrap(true);
    presetPrivacy_ = homeLabel(QString(), 10, QFont::Medium, Palette::textTertiary());
    presetPrivacy_->setWordWrap(true);
    presetsLayout_->addWidget(presetSummary_);
    presetsLayout_->addWidget(presetPrivacy_);
    presetResult_ = homeLabel(QString(), 10, QFont::DemiBold, Palette::accentOrange());
    presetResult_->setObjectName(QStringLiteral("home.presetResult"));
    // The result names the settings left alone, which may take more than one line.
    presetResult_->setWordWrap(true);
    presetsLayout_->addWidget(presetResult_);
    // Makes up for the change that went unheard while the picker was filled. It has to come last,
    // since it writes to the summary, privacy and result labels made above.
    selectPreset(0);
    return card;
}

void ControlPanel::selectPreset(int index)
{
    const auto& presets = OnboardingPreset::all();
    // A combo box reports -1 when it has no current entry. Such an index leaves the previous
    // choice and its texts standing.
    if (index < 0 || index >= int(presets.size()))
        return;
    // The identifier is kept rather than the index, since a preview records which preset it
    // belongs to by identifier and the two are compared later.
    selectedOnboardingPresetID_ = presets.at(index).id;
    const OnboardingPreset& preset = OnboardingPreset::preset(selectedOnboardingPresetID_);
    presetSummary_->setText(preset.summary);
    presetPrivacy_->setText(preset.privacyDisclosure);
    // A stored preview is not thrown away here. Previewing one preset and then choosing another
    // takes the preview off the card; going back brings the same one up again, with the values it
    // was computed from at the time.
    refreshPresetPreview();
}

// Compares the chosen preset with the settings as they are at this click. The result of an earlier
// apply is dropped, because it would otherwise stand beneath a preview it has nothing to do with.
void ControlPanel::previewSelectedPreset()
{
    onboardingPresetPreview_ = OnboardingPresetResolver().preview(
        selectedOnboardingPresetID_, menuController_.currentOnboardingPresetSettingsSnapshot());
    onboardingPresetApplyResult_.reset();
    refreshPresetPreview();
}

// Applies the stored preview the user has been looking at, without computing it again first, so
// what is applied is what was listed.
void ControlPanel::applyShownPreset()
{
    if (!onboardingPresetPreview_)
        return;
    // The copy: applying publishes changes that may redraw this panel before it returns.
    const OnboardingPresetPreview shown = *onboardingPresetPreview_;
    onboardingPresetApplyResult_ = menuController_.applyOnboardingPreset(shown);
    // Worked out again from the settings as they are after applying. The old preview would go on
    // showing the former values as the current ones.
    onboardingPresetPreview_ = OnboardingPresetResolver().preview(
        selectedOnboardingPresetID_, menuController_.currentOnboardingPresetSettingsSnapshot());
    refreshPresetPreview();
}

// The preview shows only for the preset it was made for; the result line whatever preset is
// chosen.
void ControlPanel::refreshPresetPreview()
{
    if (presetPreview_) {
        // When an apply brings us here, the button that was clicked sits inside this very view and
        // is still delivering its signal. Deleting the view outright would destroy the button in
        // the middle of that, so it is handed to retireWidget.
        retireWidget(presetPreview_);
        presetPreview_ = nullptr;
    }
    if (onboardingPresetPreview_ &&
        onboardingPresetPreview_->presetID == selectedOnboardingPresetID_) {
        presetPreview_ = makeOnboardingPresetPreviewView(*onboardingPresetPreview_);
        // Taking the index of the result line puts the preview just above it and below the privacy
        // text.
        presetsLayout_->insertWidget(presetsLayout_->indexOf(presetResult_), presetPreview_);
        presetPreview_->show();
    }
    if (onboardingPresetApplyResult_) {
        const auto status = onboardingPresetApplyResult_->aggregateStatus;
        presetResult_->setText(presetResultText(*onboardingPresetApplyResult_));
        QPalette palette = presetResult_->palette();
        // Green is kept for the one status that means applied; every other status gets the orange
        // used for things that need attention.
        palette.setColor(QPalette::WindowText, status == OnboardingPresetApplyStatus::applied
                                                   ? systemGreen()
                                                   : Palette::accentOrange());
        presetResult_->setPalette(palette);
        presetResult_->show();
    } else {
        presetResult_->clear();
        presetResult_->hide();
    }
}

// Lays out one preview from top to bottom: the requirements that block it, then a block for each
// listed setting, then a footer with the apply button. It changes no state, so it can be thrown
// away and built again at will.
QWidget* ControlPanel::makeOnboardingPresetPreviewView(const OnboardingPresetPreview& preview)
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("home.presetPreview"));
    auto* layout = column(view, 10);
    for (const OnboardingPresetGate& gate : preview.blockingRequirements)
        layout->addWidget(
            homeLabel(gate.displayDescription(), 10, QFont::DemiBold, Palette::accentOrange()));
    // Every row shows: applying writes each of them, and a preset may change only what its
    // preview lists.
    for (const OnboardingPresetSettingChange& change : preview.visiblePreviewItems) {
        auto* changeRow = new QWidget;
        auto* rowLayout = column(changeRow, 3);
        rowLayout->setContentsMargins(0, 5, 0, 5);
        auto* header = new QWidget;
        auto* headerRow = row(header, 8);
        headerRow->addWidget(homeLabel(change.label, 10, QFont::DemiBold, Palette::textPrimary()));
        if (change.isDerived)
            headerRow->addWidget(
                homeLabel(QStringLiteral("Derived"), 10, QFont::Bold, Palette::accentBlue()));
        headerRow->addStretch(1);
        // A setting that will not be written shows the text of its gate in place of "Will write",
        // so the reason stands where the confirmation would be.
        headerRow->addWidget(
            change.willWrite
                ? homeLabel(QStringLiteral("Will write"), 10, QFont::DemiBold, systemGreen())
                : homeLabel(change.gate.displayDescription(), 10, QFont::DemiBold,
                            Palette::accentOrange()));
        rowLayout->addWidget(header);
        // Reads as the current value, an arrow and the proposed value. Both are descriptions
        // supplied by the preview, and the line wraps since they can be long.
        auto* values = homeLabel(change.currentDescription + QStringLiteral(" \u2192 ") +
                                     change.proposedDescription,
                                 10, QFont::Medium, Palette::textSecondary());
        values->setWordWrap(true);
        rowLayout->addWidget(values);
        auto* flow = homeLabel(change.dataFlowCopy, 10, QFont::Normal, Palette::textTertiary());
        flow->setWordWrap(true);
        rowLayout->addWidget(flow);
        layout->addWidget(changeRow);
    }
    auto* footer = new QWidget;
    auto* footerRow = row(footer, 8);
    footerRow->addWidget(homeLabel(QStringLiteral("Unchanged by this preset: ") +
                                       QString::number(preview.untouchedSettingIDs.size()) +
                                       QStringLiteral(" settings"),
                                   10, QFont::Medium, Palette::textTertiary()));
    footerRow->addStretch(1);
    auto* apply = new QPushButton(QStringLiteral("Apply preset"));
    apply->setDefault(true);
    // The click passes no preview along: applyShownPreset takes the stored one. The two agree as
    // long as each change to the stored preview is followed by refreshPresetPreview, which
    // rebuilds this view.
    connect(apply, &QPushButton::clicked, this, &ControlPanel::applyShownPreset);
    footerRow->addWidget(apply);
    layout->addWidget(footer);
    return view;
}

// Stands in for the figures while the history is empty. Its text is fixed when it is built, so a
// new hotkey appears through a new card; refreshQuickInfo sees to that by including the hotkey in
// its key.
QWidget* ControlPanel::makeEmptyMetricsInvitation()
{
    auto* card = new HomeCard(HomeCard::Look::homeCard);
    card->setObjectName(QStringLiteral("home.invitation"));
    // The same minimum height as the metrics row, which limits how far the sections below move
    // when the first dictation replaces this card.
    card->setMinimumHeight(112);
    auto* layout = row(card, 16);
    layout->setContentsMargins(26, 24, 26, 24);
    auto* icon = new ZanIcon(ZanIconName::mic, 24, QStringLiteral("audio-input-microphone"), true);
    icon->setFixedWidth(28);
    QPalette palette = icon->palette();
    palette.setColor(QPalette::WindowText, Palette::accentOrange());
    icon->setPalette(palette);
    layout->addWidget(icon);
    auto* texts = new QWidget;
    auto* lines = column(texts, 5);
    lines->addWidget(homeLabel(QStringLiteral("Say something to get started"), 19, QFont::Bold,
                               Palette::textPrimary()));
    auto* body = homeLabel(QStringLiteral("Press ") + homeHotkeyDisplay(menuController_.hotkey()) +
                               QStringLiteral(" anywhere and just talk \u2014 your words, time "
                                              "saved, and streak show up here."),
                           14, QFont::Medium, Palette::textSecondary());
    body->setWordWrap(true);
    lines->addWidget(body);
    layout->addWidget(texts, 1);
    layout->addSpacing(12);
    return card;
}

namespace {

// One figure above its caption. The accessible name joins them with the value first, so the number
// and its meaning are read together.
QWidget* dashboardMetric(const QString& value, const QString& label)
{
    auto* cell = new QWidget;
    auto* layout = column(cell, 5);
    auto* valueLabel = homeLabel(value, 28, QFont::Bold, Palette::textPrimary());
    QFont digits = valueLabel->font();
    digits.setStyleHint(QFont::Monospace);
    valueLabel->setFont(digits);
    layout->addWidget(valueLabel);
    layout->addWidget(homeLabel(label, 14, QFont::DemiBold, Palette::textSecondary()));
    cell->setAccessibleName(value + QLatin1Char(' ') + label);
    return cell;
}

// Shows the metrics in one card row when that fits the width offered, else stacked.
class MetricsGrid final : public QWidget {
public:
    // Builds both arrangements up front, and resizeEvent merely switches between them. Each figure
    // is made twice, since a widget can sit in one layout only.
    explicit MetricsGrid(const QList<std::pair<QString, QString>>& metrics)
    {
        auto* layout = column(this, 0);
        rowCard_ = new HomeCard(HomeCard::Look::homeCard);
        rowCard_->setMinimumHeight(112);
        auto* cardRow = row(rowCard_, 0);
        cardRow->setContentsMargins(26, 22, 26, 22);
        stacked_ = new QWidget;
        auto* stack = column(stacked_, 12);
        for (qsizetype index = 0; index < metrics.size(); ++index) {
            // Dividers go between figures and not before the first: four figures get three
            // dividers, each with 18 pixels added on either side.
            if (index > 0) {
                cardRow->addSpacing(18);
                auto* divider = new QFrame;
                divider->setFixedSize(1, 54);
                divider->setStyleSheet(QStringLiteral("background: rgba(23, 22, 19, 20);"));
                cardRow->addWidget(divider);
                cardRow->addSpacing(18);
            }
            // The equal stretch shares spare width evenly between the figures, however long each
            // text is.
            cardRow->addWidget(dashboardMetric(metrics[index].first, metrics[index].second), 1);
            stack->addWidget(dashboardMetric(metrics[index].first, metrics[index].second));
        }
        layout->addWidget(rowCard_);
        layout->addWidget(stacked_);
        stacked_->hide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Measures the row's preferred width, which does not depend on whether the row is visible
        // at the moment, so the grid can switch back when it grows. With a preferred width of 640,
        // a grid 640 wide keeps the row and one 639 wide stacks.
        const bool fits = rowCard_->sizeHint().width() <= width();
        rowCard_->setVisible(fits);
        stacked_->setVisible(!fits);
    }

private:
    QWidget* rowCard_;
    QWidget* stacked_;
};

} // namespace

// Computes the same four texts that refreshQuickInfo joins into its key. A figure added or changed
// here must be added or changed there as well, or the grid will go on showing the old value.
QWidget* ControlPanel::makeMetricsGrid(const QDateTime& now)
{
    const auto& entries = menuController_.clipboardHistoryEntries();
    const auto todayClipboard = todayClipboardEntries(entries, now);
    const int words = todayWords(todayClipboard);
    auto* grid =
        new MetricsGrid({{QLocale().toString(words), QStringLiteral("words today")},
                         {estimatedTimeSavedText(words), QStringLiteral("time saved")},
                         {streakText(dictationStreakDays(entries, now)), QStringLiteral("streak")},
                         {averageWordsPerMinuteText(
                              todayEvents(menuController_.dictationEventLogEntries(), now), words),
                          QStringLiteral("avg wpm")}});
    grid->setObjectName(QStringLiteral("home.metrics"));
    return grid;
}

// Rebuilds the list only when a visible text differs from the last time. The previews setting
// needs no entry of its own in the key, because the rows are computed with it and bring their
// texts along.
void ControlPanel::refreshRecentDictations()
{
    const auto& entries = menuController_.clipboardHistoryEntries();
    const auto rows = recentDictationRows(entries, showClipboardPreviews());
    // The total is included because the "view all" button shows it, even when the listed rows stay
    // the same. The recording mode is included because the placeholder row shows it when nothing
    // is saved.
    QStringList keyParts{viewAllClipboardLabel(int(entries.size())),
                         recordingModeLabel(menuController_.recordingMode())};
    for (const RecentDictationPresentation& shown : rows)
        keyParts << shown.id << shown.time << shown.text << shown.app << shown.words << shown.way
                 << shown.wayDescription;
    // Joined with a control character that ordinary text does not contain, so that the end of one
    // field and the start of the next cannot pass for a different split of the same letters.
    const QString key = keyParts.join(QChar(0x1F));
    if (recentDictations_ && key == recentDictationsKey_)
        return;
    recentDictationsKey_ = key;
    QWidget* replacement = makeRecentDictationsSection();
    if (recentDictations_) {
        column_->replaceWidget(recentDictations_, replacement);
        retireWidget(recentDictations_);
    } else {
        // Two places after the figures, because the presets card lies in between: on the first
        // pass the figures are at 2 and the presets at 3, so the list goes in at 4, just before
        // the stretch.
        column_->insertWidget(column_->indexOf(quickInfo_) + 2, replacement);
    }
    recentDictations_ = replacement;
    replacement->show();
}

// Builds the heading and the list card from the history as it is now. It asks for the same rows
// that refreshRecentDictations has just put in its key, so both must go on calling
// recentDictationRows with the same arguments.
QWidget* ControlPanel::makeRecentDictationsSection()
{
    const auto& entries = menuController_.clipboardHistoryEntries();
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("home.recentDictations"));
    auto* layout = column(section, 12);
    auto* header = new QWidget;
    auto* headerRow = row(header, 8);
    headerRow->addWidget(sectionLabel(QStringLiteral("Recent Dictations")));
    headerRow->addStretch(1);
    // The button appears only when there is somewhere to go and something to see there. The panel
    // does not switch tabs itself; it asks the owner of the handler to.
    if (onSelectTab_ && !entries.isEmpty()) {
        auto* viewAll = plainButton(
            viewAllClipboardLabel(int(entries.size())) + QStringLiteral("  \u203A"), 13,
            Palette::textSecondary(), Palette::surface().name(), cardBorder(), 15, 12, 7);
        viewAll->setAccessibleName(QStringLiteral("View all dictations in Clipboard"));
        connect(viewAll, &QPushButton::clicked, this, [this] {
            if (onSelectTab_)
                onSelectTab_(ContentTab::clipboard);
        });
        headerRow->addWidget(viewAll);
    }
    layout->addWidget(header);

    auto* list = new HomeCard(HomeCard::Look::homeCard);
    auto* listLayout = column(list, 0);
    const auto rows = recentDictationRows(entries, showClipboardPreviews());
    // Used for the saved entries as well as for the placeholder, so both have the same columns.
    // The last two parameters are optional because the placeholder has no way to show.
    const auto addRow = [listLayout](const QString& time, const QColor& timeColor,
                                     const QString& text, const QColor& textColor,
                                     const QString& capsule, const std::optional<QString>& words,
                                     const QString& way = QString(),
                                     const QString& wayDescription = QString()) {
        auto* line = new QWidget;
        auto* lineRow = row(line, 14);
        lineRow->setContentsMargins(18, 15, 18, 15);
        auto* timeLabel = homeLabel(time, 13, QFont::DemiBold, timeColor);
        // A fixed width makes the texts of all rows start at the same place, whatever the time
        // looks like: 18 of margin, 88 of time and 14 of spacing put them at 120.
        timeLabel->setFixedWidth(88);
        lineRow->addWidget(timeLabel);
        // One line, however long the entry: its line breaks fold into spaces and what does
        // not fit ends in an ellipsis; the whole text stays the accessible name.
        auto* textLabel = new OneLineLabel(text);
        QFont font = textLabel->font();
        font.setPointSizeF(ZanCalmType::points(14));
        font.setWeight(QFont::Medium);
        textLabel->setFont(font);
        QPalette textPalette = textLabel->palette();
        textPalette.setColor(QPalette::WindowText, textColor);
        textLabel->setPalette(textPalette);
        textLabel->setMinimumWidth(40);
        // With the preferred width ignored, a long text cannot force the row wider than the page.
        // It takes the room the other columns leave, down to the 40 pixels set above.
        textLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        lineRow->addWidget(textLabel, 1);
        lineRow->addSpacing(12);
        if (!way.isEmpty()) {
            // A few words on the row; the sentence with its reason is what a screen reader
            // and the tooltip give.
            auto* wayLabel = homeLabel(way, 13, QFont::DemiBold, Palette::textTertiary());
            wayLabel->setObjectName(QStringLiteral("home.recentDictation.way"));
            wayLabel->setAccessibleName(wayDescription.isEmpty() ? way : wayDescription);
            wayLabel->setToolTip(wayDescription);
            lineRow->addWidget(wayLabel);
        }
        lineRow->addWidget(capsuleLabel(capsule));
        if (words) {
            auto* wordsLabel = homeLabel(*words, 13, QFont::DemiBold, Palette::textTertiary());
            // The fixed width and the right alignment line the word counts up along the edge of
            // the card. A row without a count leaves the label out altogether.
            wordsLabel->setFixedWidth(52);
            wordsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            lineRow->addWidget(wordsLabel);
        }
        listLayout->addWidget(line);
    };
    // An empty history still gets one row, so the card does not shrink to nothing. Its capsule
    // names the current recording mode, where a saved entry names its app.
    if (rows.empty()) {
        addRow(QStringLiteral("--:--"), Palette::textTertiary(),
               QStringLiteral("No saved dictations yet"), Palette::textSecondary(),
               recordingModeLabel(menuController_.recordingMode()), std::nullopt);
    } else {
        for (std::size_t index = 0; index < rows.size(); ++index) {
            const RecentDictationPresentation& shown = rows.at(index);
            addRow(shown.time, Palette::textSecondary(), shown.text, Palette::textPrimary(),
                   shown.app, shown.words, shown.way, shown.wayDescription);
            // Only between rows: three entries get two dividers, and the last one ends at the edge
            // of the card.
            if (index + 1 < rows.size())
                listLayout->addWidget(insetDivider(84));
        }
    }
    layout->addWidget(list);
    return section;
}

// Compares the values themselves instead of a text key. The refusal message is compared next to
// the presentation because a refused start can add or remove a row while every setup step stays
// the same.
void ControlPanel::refreshReadyCheck()
{
    const SetupCenterPresentation presentation = menuController_.setupCenterPresentation();
    const std::optional<QString> refusal = menuController_.lastStartupErrorMessage();
    if (readyCheck_ && shownSetupCenter_ == presentation && shownRefusal_ == refusal)
        return;
    shownSetupCenter_ = presentation;
    shownRefusal_ = refusal;
    QWidget* replacement = makeReadyCheckSection(presentation);
    if (readyCheck_) {
        column_->replaceWidget(readyCheck_, replacement);
        retireWidget(readyCheck_);
    } else {
        // Directly after the recent list, which the same pass has already placed: with the list at
        // 4, this goes in at 5 and the stretch moves to 6.
        column_->insertWidget(column_->indexOf(recentDictations_) + 1, replacement);
    }
    readyCheck_ = replacement;
    replacement->show();
}

// Shows the steps that readyCheckSteps picks out of the presentation. With none left, it gives way
// to the one-row version, which can still turn out to be a refusal.
QWidget* ControlPanel::makeReadyCheckSection(const SetupCenterPresentation& presentation)
{
    const auto steps = readyCheckSteps(presentation);
    if (steps.empty())
        return makeAllClearSetupRow(presentation);
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("home.readyCheck"));
    auto* layout = column(section, 10);
    auto* header = new QWidget;
    auto* headerRow = row(header, 8);
    auto* titles = new QWidget;
    auto* titleLines = column(titles, 3);
    titleLines->addWidget(sectionLabel(QStringLiteral("Needs attention")));
    auto* summary = homeLabel(presentation.summary, 10, QFont::Medium, Palette::textSecondary());
    summary->setObjectName(QStringLiteral("home.setupSummary"));
    titleLines->addWidget(summary);
    headerRow->addWidget(titles);
    headerRow->addStretch(1);
    headerRow->addWidget(makeSetupRerunButton());
    layout->addWidget(header);
    // Optional steps left do not explain a refused start: the refusal leads. A blocked step is
    // what refused it, and says so itself.
    const bool blocked = std::ranges::any_of(steps, [](const SetupCenterStepPresentation& step) {
        return step.status == SetupCenterStepStatus::blocked;
    });
    // Shown above the list when no step is blocked. A blocked step already has its own row, and
    // repeating it here would report one cause twice.
    if (const auto& refusal = menuController_.lastStartupErrorMessage(); refusal && !blocked)
        layout->addWidget(makeRefusalRow(*refusal));

    auto* list = new HomeCard(HomeCard::Look::flatList);
    auto* listLayout = column(list, 0);
    for (std::size_t index = 0; index < steps.size(); ++index) {
        listLayout->addWidget(makeSetupCenterRow(steps.at(index)));
        if (index + 1 < steps.size())
            listLayout->addWidget(insetDivider(58));
    }
    layout->addWidget(list);
    return section;
}

namespace {

// A square with a pale wash of the tint behind the icon in the full tint. The opacity applies to
// the background alone, since the fill is a copy of the colour.
QWidget* iconTile(ZanIconName name, const QString& fallback, const QColor& tint, double opacity)
{
    auto* tile = new QFrame;
    tile->setFixedSize(36, 36);
    QColor fill = tint;
    fill.setAlphaF(opacity);
    tile->setStyleSheet(QStringLiteral("QFrame { background: %1; "
                                       "border-radius: 10px; }")
                            .arg(cssColor(fill)));
    // The fill goes through cssColor above, not name() as elsewhere, because name() would drop the
    // alpha and the tile would come out in the solid tint, hiding the icon.
    auto* layout = row(tile, 0);
    auto* icon = new ZanIcon(name, 16, fallback, true);
    QPalette palette = icon->palette();
    palette.setColor(QPalette::WindowText, tint);
    icon->setPalette(palette);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    return tile;
}

} // namespace

// Draws one step with its icon, title, status capsule and detail, then either a button or a badge
// at the end. The whole row carries the step's own accessibility label, so it makes sense when
// read apart from the list.
QWidget* ControlPanel::makeSetupCenterRow(const SetupCenterStepPresentation& step)
{
    const QColor tint = Palette::accentOrange();
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("home.setupRow.") + toRawValue(step.id));
    line->setAccessibleName(step.accessibilityLabel);
    auto* layout = row(line, 13);
    layout->setContentsMargins(16, 13, 16, 13);
    const SetupCenterStepIcon icon = setupCenterStepIcon(step.id);
    layout->addWidget(iconTile(icon.name, icon.fallbackSystemName, tint, 0.14));
    auto* texts = new QWidget;
    auto* lines = column(texts, 3);
    auto* titleLine = new QWidget;
    auto* titleRow = row(titleLine, 6);
    titleRow->addWidget(homeLabel(step.title, 15, QFont::DemiBold, Palette::textPrimary()));
    auto* status = homeLabel(step.statusLabel, 12, QFont::DemiBold, tint);
    QColor capsule = tint;
    capsule.setAlphaF(0.1);
    status->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px; "
                                         "padding: 3px 7px;")
                              .arg(cssColor(capsule)));
    titleRow->addWidget(status);
    titleRow->addStretch(1);
    lines->addWidget(titleLine);
    auto* detail = homeLabel(step.shortDetail, 13, QFont::Medium, Palette::textSecondary());
    detail->setWordWrap(true);
    // Leaves room for two lines plus 2 pixels: at a line spacing of 17 that is 36. Anything beyond
    // that is cut off, which keeps the rows at similar heights.
    detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 2);
    lines->addWidget(detail);
    layout->addWidget(texts, 1);
    layout->addSpacing(12);
    // A button needs both its title and its action. If either is missing, the row ends in a badge
    // that cannot be clicked.
    if (step.primaryActionTitle && step.primaryAction) {
        auto* action = plainButton(*step.primaryActionTitle, 14, Palette::textPrimary(),
                                   Palette::surface().name(), cardBorder(), 10, 16, 8);
        // Copied, because the step is a reference into a list that lives only while the section is
        // being built, and the click comes long after.
        const SetupCenterAction performed = *step.primaryAction;
        connect(action, &QPushButton::clicked, this, [this, performed] {
            menuController_.performSetupCenterAction(performed);
            // The controller only brings the main window forward, where Home already is:
            // "Open Models" opens the Models settings of this window.
            if (performed == SetupCenterAction::openModelSettings && onOpenSettingsSection_)
                onOpenSettingsSection_(SettingsSection::model);
        });
        layout->addWidget(action);
    } else {
        auto* badge = new QWidget;
        auto* badgeRow = row(badge, 5);
        auto* circle = new ZanIcon(ZanIconName::circle, 14, QStringLiteral("media-record"), true);
        QPalette palette = circle->palette();
        palette.setColor(QPalette::WindowText, tint);
        circle->setPalette(palette);
        badgeRow->addWidget(circle);
        // The badge names the one blocked status as needing attention; every other status counts
        // as optional.
        badgeRow->addWidget(homeLabel(step.status == SetupCenterStepStatus::blocked
                                          ? QStringLiteral("Needs attention")
                                          : QStringLiteral("Optional"),
                                      12, QFont::DemiBold, tint));
        layout->addWidget(badge);
    }
    return line;
}

// A start refused for a reason the setup steps do not cover (no translation key, a summary
// still running) is what Home says then, with its fix: Home, the footer and the tray read
// the same state and never disagree.
QWidget* ControlPanel::makeRefusalRow(const QString& message)
{
    auto* card = new HomeCard(HomeCard::Look::flatList);
    card->setObjectName(QStringLiteral("home.refusal"));
    auto* layout = row(card, 13);
    layout->setContentsMargins(16, 13, 16, 13);
    layout->addWidget(iconTile(ZanIconName::warningFill, QStringLiteral("dialog-warning"),
                               Palette::accentOrange(), 0.14));
    auto* texts = new QWidget;
    auto* lines = column(texts, 3);
    lines->addWidget(
        homeLabel(QStringLiteral("Needs attention"), 15, QFont::DemiBold, Palette::textPrimary()));
    auto* detail = homeLabel(message, 13, QFont::Medium, Palette::textSecondary());
    detail->setWordWrap(true);
    lines->addWidget(detail);
    layout->addWidget(texts, 1);
    layout->addSpacing(12);
    const auto& title = menuController_.lastStartupRecoveryActionTitle();
    const auto& action = menuController_.lastStartupRecoveryAction();
    // The fix appears only when the controller supplies a title and an action together; otherwise
    // the row just states the message.
    if (title && action) {
        auto* fix = plainButton(*title, 14, Palette::textPrimary(), Palette::surfaceStrong().name(),
                                QStringLiteral("none"), 10, 14, 9);
        // The click handler keeps its own copy, so it performs the action this button was labelled
        // for even if the controller's stored action has changed by then.
        const ReadyCheckAction performed = *action;
        connect(fix, &QPushButton::clicked, this, [this, performed] {
            // Looked up at the click and not while building, so it goes by the controller's state
            // at that moment. If no settings section fits, or there is no handler to open one, the
            // controller performs the action itself.
            const auto section = settingsSectionFixing(performed, menuController_);
            if (section && onOpenSettingsSection_)
                onOpenSettingsSection_(*section);
            else
                menuController_.performReadyCheckAction(performed);
        });
        layout->addWidget(fix);
    }
    return card;
}

// Reached when no setup step is left to show. A refused start takes the place of the good news,
// since the page must not say all is set right after dictation failed to start.
QWidget* ControlPanel::makeAllClearSetupRow(const SetupCenterPresentation& presentation)
{
    if (const auto& refusal = menuController_.lastStartupErrorMessage())
        return makeRefusalRow(*refusal);
    auto* card = new HomeCard(HomeCard::Look::flatList);
    card->setObjectName(QStringLiteral("home.allClear"));
    card->setAccessibleName(allClearAccessibilityLabel(presentation));
    auto* layout = row(card, 13);
    layout->setContentsMargins(16, 13, 16, 13);
    layout->addWidget(
        iconTile(ZanIconName::checkCircleFill, QStringLiteral("emblem-ok"), systemGreen(), 0.12));
    auto* texts = new QWidget;
    auto* lines = column(texts, 3);
    lines->addWidget(
        homeLabel(QStringLiteral("You're all set"), 15, QFont::DemiBold, Palette::textPrimary()));
    lines->addWidget(homeLabel(QStringLiteral("Microphone, model, hotkey, and paste are ready."),
                               13, QFont::Medium, Palette::textSecondary()));
    layout->addWidget(texts, 1);
    layout->addSpacing(12);
    layout->addWidget(makeSetupRerunButton());
    return card;
}

// Serves both forms of the setup check, the list of steps and the all-clear row, so the check can
// be run again whatever its last outcome.
QPushButton* ControlPanel::makeSetupRerunButton()
{
    auto* button = plainButton(QStringLiteral("Re-run"), 14, Palette::textSecondary(),
                               Palette::surfaceStrong().name(), QStringLiteral("none"), 10, 14, 9);
    connect(button, &QPushButton::clicked, this, &ControlPanel::rerunSetupCheck);
    return button;
}

// Has the controller look at the microphone routing and then at its overall readiness, in that
// order, so the second step works with the refreshed routing. It does not redraw the panel; that
// follows from whichever connected signals the controller emits.
void ControlPanel::rerunSetupCheck()
{
    const QString reason = QStringLiteral("manual-refresh");
    // A running level test is stopped around the routing refresh and started again after it. If
    // none was running, none is started, so the button does not turn the test on by itself.
    if (menuController_.isMicrophoneLevelTestActive()) {
        menuController_.stopMicrophoneLevelTest();
        menuController_.refreshMicrophoneInputRouting(reason);
        menuController_.startMicrophoneLevelTest();
    } else {
        menuController_.refreshMicrophoneInputRouting(reason);
    }
    menuController_.refreshDictationUXStateForAvailability();
}

} // namespace rezuror
