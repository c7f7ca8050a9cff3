/*
 * Shows a sheet for downloading, re-downloading and deleting local models, with the running
 * download, errors, and backend, memory and storage facts. Data runs one way: a controller signal
 * reaches follow, which reads a full snapshot into requested_ and asks the throttle; the throttle
 * calls apply, which copies the snapshot to shown_ and fills the widgets from it. When only
 * download progress differs, just the bars and the detail line are touched; otherwise the whole
 * sheet is refilled in place. Button presses go to the controller and don't edit the snapshots.
 * build must run before the first apply, because filling uses its widgets.
 */
#include "ui/featurepanes/ModelDownloadSettingsView.h"

#include "ui/kit/ZanCalmCard.h"
#include "ui/kit/ZanCalmDesign.h"
#include "dictation/DictationMenuController.h"
#include "storage/ByteCountFormatting.h"
#include "ui/LiveUpdateThrottle.h"
#include "ui/MenuBarFormatting.h"
#include "ui/featurepanes/FeaturePaneText.h"
#include "ui/settings/SettingsCardRow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace rezuror {

namespace {

namespace Palette = ZanCalmDesign::Palette;
using FeaturePaneText::label;

// Font sizes handed to label; the download card's title uses footnote + 1, that is 12, to sit
// between the two.
constexpr qreal footnote = 11;
constexpr qreal headline = 13;

// The sheet's own card: 10-point corners on the control background, no shadow.
QWidget* sheetCard(QLayout* content)
{
    // The card has no parent yet: the column it is added to places it in the sheet. Setting the
    // layout hands `content` and the widgets in it to the card.
    auto* card =
        new ZanCalmCard(10, Palette::surfaceStrong(), Palette::stroke(), 0.5, Qt::transparent);
    card->setLayout(content);
    return card;
}

// Made without a parent; the layout that receives the button gives it one. The accessible name is
// separate from the title because several rows carry the same title, so callers add the model's
// name to tell them apart.
QPushButton* downloadRowButton(const QString& title, const QString& accessibleName)
{
    auto* button = new QPushButton(title);
    button->setAccessibleName(accessibleName);
    return button;
}

// A bar over 0...1 in thousandths, or moving without end when the fraction is unknown.
void showFraction(QProgressBar* bar, const std::optional<double>& fraction)
{
    if (!fraction) {
        // Qt draws a bar whose minimum and maximum are equal at 0 as a busy indicator. There is no
        // percentage to write then, so the text goes too.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        return;
    }
    // The range is set again each time because an earlier unknown fraction may have left it at 0
    // to 0. The fraction is clamped before scaling: 0.4567 gives 457, and 1.2 gives 1000 rather
    // than a value beyond the range.
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(std::lround(std::clamp(*fraction, 0.0, 1.0) * 1000)));
    const QString percent = MenuBarFormatting::percentText(*fraction).value_or(QString());
    bar->setFormat(percent);
    bar->setTextVisible(true);
}

// A list row: a divider on top (shown above every row but the first) over `body`, padded
// by 12 points.
QWidget* listRow(QWidget*& divider, QBoxLayout* body)
{
    // `divider` is an output: the caller's pointer is set here so that refillLists can show or
    // hide the line later. `body` must not belong to another layout or widget yet, since the stack
    // takes it over, and margins set on it earlier are replaced.
    auto* row = new QWidget;
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    divider = FeaturePaneText::divider();
    stack->addWidget(divider);
    body->setContentsMargins(12, 12, 12, 12);
    stack->addLayout(body);
    return row;
}

} // namespace

// The order matters: the throttle exists before the signals that lead to it are connected, and the
// widgets exist before apply fills them. The first fill is done directly, without waiting for the
// throttle.
ModelDownloadSettingsView::ModelDownloadSettingsView(DictationMenuController& controller,
                                                     QWidget* parent)
    : QWidget(parent), controller_(controller)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(scroll_);

    throttle_ =
        new LiveUpdateThrottle([this] { apply(); }, LiveUpdateThrottle::defaultInterval, this);
    // The braces deduce a single type, so the signals listed here must share one signature; one
    // with other parameters needs its own connect. Several may fire for one change, which is
    // harmless because follow drops a snapshot equal to the last one.
    for (const auto signal :
         {&DictationMenuController::modelStateChanged, &DictationMenuController::settingsChanged,
          &DictationMenuController::resourceUsageChanged,
          &DictationMenuController::providerAPIKeyStateChanged,
          &DictationMenuController::menuStateChanged, &DictationMenuController::statusChanged})
        connect(&controller_, signal, this, &ModelDownloadSettingsView::follow);
    build();
    // apply draws requested_ and does not read the controller itself, so the snapshot has to be
    // taken first. With built_ still false, apply goes through the full refill even if the
    // snapshot equals a default one.
    requested_ = read();
    apply();
}

ModelDownloadSettingsView::~ModelDownloadSettingsView() = default;

// Gathers what the sheet shows from the controller into one comparable value. Something new on the
// sheet has to be read here as well: a change that is not part of the snapshot makes it equal to
// the previous one, and neither follow nor apply would act on it.
ModelDownloadSettingsView::Shown ModelDownloadSettingsView::read() const
{
    Shown shown;
    shown.state = controller_.modelDownloadState();
    shown.dictation = controller_.dictationModelSelection();
    shown.meeting = controller_.meetingModelSelection();
    shown.blockedByMissingModel = controller_.currentRecordingIsBlockedByMissingLocalModel();
    shown.backend = controller_.activeInferenceBackend();
    shown.backendWarning = controller_.inferenceBackendWarningMessage();
    shown.idleMemory = controller_.idleMemoryFootprintBytes();
    shown.peakMemory = controller_.peakTranscriptionMemoryFootprintBytes();
    shown.guardrailWarning = controller_.resourceGuardrailWarningMessage();
    shown.unloadWhenIdle = controller_.unloadModelWhenIdle();
    return shown;
}

// Compares with the last requested snapshot, not the drawn one, so repeated signals during a wait
// ask for nothing new. If a value changes and changes back before the throttle fires, both changes
// are requested, and apply then finds nothing to draw.
void ModelDownloadSettingsView::follow()
{
    Shown next = read();
    if (next == requested_)
        return;
    requested_ = std::move(next);
    // Putting the drawn state into a copy leaves the other fields to be compared by ==, while the
    // state gets its own looser test. The comparison is with shown_, so a pending larger change is
    // not lost: if a download starts and its first progress arrives before a redraw, the drawn
    // state still has no download and the request stays a full one.
    Shown withoutProgress = requested_;
    withoutProgress.state = shown_.state;
    const bool onlyProgress =
        built_ && withoutProgress == shown_ &&
        ModelDownloadState::differsOnlyInDownloadProgress(shown_.state, requested_.state);
    throttle_->request(onlyProgress);
}

// The kind of change is worked out again rather than remembered from follow, because requested_
// may have been replaced several times since the first request. What counts is the difference
// between the drawn snapshot and the latest one.
void ModelDownloadSettingsView::apply()
{
    if (built_ && requested_ == shown_)
        return;
    Shown withoutProgress = requested_;
    withoutProgress.state = shown_.state;
    const bool onlyProgress =
        built_ && withoutProgress == shown_ &&
        ModelDownloadState::differsOnlyInDownloadProgress(shown_.state, requested_.state);
    // Must come before the filling below: refreshProgress and refill read shown_, not requested_.
    // The comparison above needs the old value, so it cannot move up either.
    shown_ = requested_;
    built_ = true;
    if (onlyProgress)
        refreshProgress();
    else
        refill();
}

// Serves both the toggle's own signal and callers in code. After a click the button is already
// checked and setChecked changes nothing; after a call from code the blocker keeps setChecked from
// sending toggled back here. The early return covers a repeated value.
void ModelDownloadSettingsView::setAdvancedExpanded(bool expanded)
{
    if (expanded == isAdvancedExpanded_)
        return;
    isAdvancedExpanded_ = expanded;
    const QSignalBlocker quiet(advancedToggle_);
    advancedToggle_->setChecked(expanded);
    advancedToggle_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    advanced_->setVisible(expanded);
}

// Only the quality part gets a word added: "1 GB", "High" and "Fast" would give "1 GB · High
// quality · Fast". The descriptions should therefore not end in "quality" themselves.
QString ModelDownloadSettingsView::detailsLine(const DictationModelOption& model)
{
    return model.sizeDescription + QStringLiteral(" \u00B7 ") + model.qualityDescription +
           QStringLiteral(" quality \u00B7 ") + model.speedDescription;
}

// A selection counts as a use only if it is offline and its ID matches, so an online selection
// with the same ID gives no tag. Spaces around the selected ID are trimmed, those around `modelID`
// are not. The test for both uses has to come first, or a shared model would be tagged for
// dictation alone.
std::optional<QString>
ModelDownloadSettingsView::usageTag(const QString& modelID,
                                    const TranscriptionModelSelection& dictation,
                                    const TranscriptionModelSelection& meeting)
{
    const auto uses = [&modelID](const TranscriptionModelSelection& selection) {
        return selection.isOffline() && selection.modelID().trimmed() == modelID;
    };
    const bool byDictation = uses(dictation);
    const bool byMeeting = uses(meeting);
    if (byDictation && byMeeting)
        return QStringLiteral("Used by Dictation and Meeting");
    if (byDictation)
        return QStringLiteral("Used by Dictation");
    if (byMeeting)
        return QStringLiteral("Used by Meeting");
    return std::nullopt;
}

// Only the two listed conditions give a badge. An empty optional equals neither of them, so a
// model without a known health falls through to no badge, like the remaining values.
std::optional<QString>
ModelDownloadSettingsView::healthBadge(std::optional<DownloadedModelHealth> health)
{
    if (health == DownloadedModelHealth::corrupt)
        return QStringLiteral("Corrupt");
    if (health == DownloadedModelHealth::needsRedownload)
        return QStringLiteral("Needs re-download");
    return std::nullopt;
}

// The order decides: a model whose last download failed says "Retry" even if a record of it
// exists. "Re-download" is left for a model that has a record and no failure, which can stand in
// the available list because that list is split by downloadedModelIDs, not by records.
QString ModelDownloadSettingsView::availableActionTitle(const ModelDownloadState& state,
                                                        const QString& modelID)
{
    if (state.lastErrorModelID == modelID)
        return QStringLiteral("Retry");
    if (!state.downloadedModelRecord(modelID))
        return QStringLiteral("Download");
    return QStringLiteral("Re-download");
}

// A negative size counts as zero so that it cannot lower the sum: sizes of 500, -1 and 200 give
// 700. An empty list gives the text for 0 bytes, though refillAdvanced hides the line in that
// case.
QString
ModelDownloadSettingsView::storageDescription(const std::vector<DownloadedModelRecord>& records)
{
    qint64 total = 0;
    for (const DownloadedModelRecord& record : records)
        total += std::max<qint64>(record.size, 0);
    return formattedFileByteCount(total);
}

// A missing measurement is written as "Unavailable" and not as zero, and the target still follows
// it. peakMemoryLine keeps the same form with its own target.
QString ModelDownloadSettingsView::idleMemoryLine(std::optional<std::uint64_t> bytes)
{
    return QStringLiteral("Idle memory (model excluded): ") +
           (bytes ? MenuBarFormatting::formattedMemoryByteCount(*bytes)
                  : QStringLiteral("Unavailable")) +
           QStringLiteral(" / target ") +
           MenuBarFormatting::formattedMemoryByteCount(MenuBarFormatting::idleMemoryTargetBytes);
}

QString ModelDownloadSettingsView::peakMemoryLine(std::optional<std::uint64_t> bytes)
{
    return QStringLiteral("Peak transcription memory: ") +
           (bytes ? MenuBarFormatting::formattedMemoryByteCount(*bytes)
                  : QStringLiteral("Unavailable")) +
           QStringLiteral(" / target ") +
           MenuBarFormatting::formattedMemoryByteCount(MenuBarFormatting::peakMemoryTargetBytes);
}

QString ModelDownloadSettingsView::downloadTitle(const ModelDownloadState& state)
{
    return state.activeDownload ? QStringLiteral("Downloading ") +
                                      state.modelDisplayName(state.activeDownload->modelID)
                                : QString();
}

// Runs alone for a progress change and as the last step of the card's refill. It changes only the
// bars and the detail line, so anything else that depends on the download belongs in the refill
// methods.
void ModelDownloadSettingsView::refreshProgress()
{
    const auto& download = shown_.state.activeDownload;
    if (!download)
        return;
    showFraction(cardProgress_, download->progress.fractionCompleted);
    const auto detail = MenuBarFormatting::downloadDetailLine(*download);
    FeaturePaneText::setText(cardDetail_, detail.value_or(QString()));
    cardDetail_->setVisible(detail.has_value());
    // The model may have no row here: the card is filled before the lists, so at the first fill
    // the map is still empty, and refillAvailableRow then sets the new row's bar itself.
    if (const auto row = availableRowsByID_.find(download->modelID);
        row != availableRowsByID_.end()) {
        showFraction(row->second.progress, download->progress.fractionCompleted);
        // showFraction turns the percentage on for a known fraction; the thin bar in the row goes
        // without it, as the card already shows the figure.
        row->second.progress->setTextVisible(false);
    }
}

// The sheet's fixed frame, made once: every part that comes and goes is hidden while it has
// nothing to show, and the rows of the two lists are kept by model.
void ModelDownloadSettingsView::build()
{
    // Filled first and handed to the scroll area at the end, which then owns it along with the
    // widgets placed in its layouts.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(
        label(QStringLiteral("Local Models"), 17, QFont::DemiBold, Palette::textPrimary()), 0,
        Qt::AlignTop);
    header->addStretch(1);
    auto* close = new QToolButton;
    close->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
    close->setText(QStringLiteral("\u2715"));
    close->setToolButtonStyle(Qt::ToolButtonTextOnly);
    close->setFixedSize(28, 28);
    close->setAccessibleName(QStringLiteral("Close local models"));
    close->setToolTip(QStringLiteral("Close local models"));
    // onDismiss is looked at on each press, so it may be set after construction, and with none set
    // the button does nothing.
    connect(close, &QToolButton::clicked, this, [this] {
        if (onDismiss)
            onDismiss();
    });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    blockedNotice_ = label(QStringLiteral("Dictation is blocked until at least one model is "
                                          "downloaded."),
                           footnote, QFont::Normal, Palette::accentOrange());
    column->addWidget(blockedNotice_);

    auto* cardColumn = new QVBoxLayout;
    cardColumn->setContentsMargins(12, 12, 12, 12);
    cardColumn->setSpacing(8);
    cardTitle_ = label(QString(), footnote + 1, QFont::Medium, Palette::textPrimary());
    cardColumn->addWidget(cardTitle_);
    cardProgress_ = new QProgressBar;
    cardColumn->addWidget(cardProgress_);
    auto* cardRow = new QHBoxLayout;
    cardDetail_ = label(QString(), footnote, QFont::Normal, Palette::textSecondary());
    cardRow->addWidget(cardDetail_);
    cardRow->addStretch(1);
    cardCancel_ = downloadRowButton(QStringLiteral("Cancel"), QStringLiteral("Cancel"));
    connect(cardCancel_, &QPushButton::clicked, this,
            [this] { controller_.cancelActiveModelDownload(); });
    cardRow->addWidget(cardCancel_);
    cardColumn->addLayout(cardRow);
    card_ = sheetCard(cardColumn);
    column->addWidget(card_);

    // Makes the heading, card and row column of one list and writes them to the members passed by
    // reference. The column is left empty, and refillLists relies on that: it treats a position in
    // this layout as the model's position in the list, so nothing but rows may be added to it.
    const auto list = [column](const QString& heading, QLabel*& caption, QWidget*& card,
                               QVBoxLayout*& rows) {
        caption = label(heading.toUpper(), headline, QFont::DemiBold, Palette::textSecondary());
        caption->setContentsMargins(0, 4, 0, 0);
        column->addWidget(caption);
        rows = new QVBoxLayout;
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        card = sheetCard(rows);
        column->addWidget(card);
    };
    list(QStringLiteral("Downloaded"), downloadedCaption_, downloadedCard_, downloadedRows_);
    list(QStringLiteral("Available"), availableCaption_, availableCard_, availableRows_);

    generalError_ = label(QString(), footnote, QFont::Normal, FeaturePaneText::failureRed());
    generalError_->setObjectName(QStringLiteral("generalErrorLine"));
    column->addWidget(generalError_);

    column->addSpacing(4);
    column->addWidget(FeaturePaneText::divider());

    advancedToggle_ = new QToolButton;
    advancedToggle_->setText(QStringLiteral("Advanced"));
    advancedToggle_->setAccessibleName(QStringLiteral("Advanced"));
    advancedToggle_->setCheckable(true);
    advancedToggle_->setArrowType(Qt::RightArrow);
    advancedToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advancedToggle_->setAutoRaise(true);
    // The handler changes the arrow and the visibility through setAdvancedExpanded, so a click and
    // a call from code leave the section in the same state.
    connect(advancedToggle_, &QToolButton::toggled, this,
            [this](bool expanded) { setAdvancedExpanded(expanded); });
    column->addWidget(advancedToggle_, 0, Qt::AlignLeft);

    advanced_ = new QWidget;
    auto* facts = new QVBoxLayout(advanced_);
    facts->setContentsMargins(0, 8, 0, 0);
    facts->setSpacing(10);
    // Adds an empty label to the section and returns it for refillAdvanced to fill. The order of
    // the calls below is the order on the sheet.
    const auto line = [facts](const QColor& color) {
        QLabel* text = label(QString(), footnote, QFont::Normal, color);
        facts->addWidget(text);
        return text;
    };
    backendLine_ = line(Palette::textSecondary());
    idleMemoryLine_ = line(Palette::textSecondary());
    peakMemoryLine_ = line(Palette::textSecondary());
    storageLine_ = line(Palette::textSecondary());
    backendWarning_ = line(Palette::accentOrange());
    guardrailWarning_ = line(Palette::accentOrange());
    unload_ = new QCheckBox(QStringLiteral("Unload model when idle"));
    unload_->setAccessibleName(QStringLiteral("Unload model when idle"));
    // toggled fires for changes from code as well as for clicks, which is why refillAdvanced
    // blocks the box's signals while it sets the value.
    connect(unload_, &QCheckBox::toggled, this,
            [this](bool enabled) { controller_.setUnloadModelWhenIdle(enabled); });
    facts->addWidget(unload_);
    facts->addWidget(label(QStringLiteral("When enabled, rezuror unloads the active model after "
                                          "recording stops to reclaim memory."),
                           footnote, QFont::Normal, Palette::textSecondary()));
    // Matches the toggle, which starts unchecked with its arrow to the right.
    advanced_->setVisible(false);
    column->addWidget(advanced_);
    column->addStretch(1);
    scroll_->setWidget(content);
}

void ModelDownloadSettingsView::refill()
{
    blockedNotice_->setVisible(shown_.blockedByMissingModel);
    refillActiveDownloadCard();
    refillLists();
    const ModelDownloadState& state = shown_.state;
    // While a download runs, the message of an earlier failure is held back here, so a retry does
    // not stand beside the old error. It returns if the download ends with the message still in
    // the state.
    const bool showsError = state.lastErrorMessage && !state.activeDownload;
    FeaturePaneText::setText(generalError_, state.lastErrorMessage.value_or(QString()));
    generalError_->setVisible(showsError);
    refillAdvanced();
}

void ModelDownloadSettingsView::refillActiveDownloadCard()
{
    const ModelDownloadState& state = shown_.state;
    // Without a download the card is hidden and keeps its old texts. They are written again before
    // the event loop can paint the card for the next download.
    card_->setVisible(state.activeDownload.has_value());
    if (!state.activeDownload)
        return;
    const QString title = downloadTitle(state);
    FeaturePaneText::setText(cardTitle_, title);
    cardProgress_->setAccessibleName(title);
    cardCancel_->setAccessibleName(QStringLiteral("Cancel ") +
                                   state.modelDisplayName(state.activeDownload->modelID));
    refreshProgress();
}

// Splits the catalogue by downloadedModelIDs and brings both lists into line with it. A model that
// changes sides loses its row in one list and gets a new one in the other, as the two kinds of row
// hold different widgets.
void ModelDownloadSettingsView::refillLists()
{
    const ModelDownloadState& state = shown_.state;
    std::vector<DictationModelOption> downloaded;
    std::vector<DictationModelOption> available;
    for (const DictationModelOption& model : state.availableModels)
        (state.downloadedModelIDs.contains(model.id) ? downloaded : available).push_back(model);

    // Each list keeps the rows of the models still in it, makes rows for the ones that joined
    // and lets the others go once this event is over; the layout then holds them in
    // catalogue order, a divider above every row but the first.
    const auto refillList = [](auto& rowsByID, QVBoxLayout* layout,
                               const std::vector<DictationModelOption>& models, auto make,
                               auto refillRow) {
        // Used as a set of IDs; the bool carries no meaning.
        std::map<QString, bool> wanted;
        for (const DictationModelOption& model : models)
            wanted[model.id] = true;
        // The iterator moves on either by ++ or by the result of erase, never both, since erase
        // invalidates the one it is given.
        for (auto it = rowsByID.begin(); it != rowsByID.end();) {
            if (wanted.contains(it->first)) {
                ++it;
                continue;
            }
            // deleteLater leaves the widget alive for now, so it is taken out of the layout and
            // hidden at once. Deleting it directly could destroy a button whose click led here.
            // Dropping the map entry in the same step keeps refreshProgress from reaching a row
            // that is about to go.
            layout->removeWidget(it->second.row);
            it->second.row->hide();
            it->second.row->deleteLater();
            it = rowsByID.erase(it);
        }
        int index = 0;
        for (const DictationModelOption& model : models) {
            auto found = rowsByID.find(model.id);
            if (found == rowsByID.end())
                found = rowsByID.emplace(model.id, make(model)).first;
            auto& row = found->second;
            // indexOf gives -1 for a new row, so new and misplaced rows take the same path, while
            // a row already in place is not moved. With A and C laid out and A, B, C wanted, A
            // stays at 0, B is inserted at 1, and C, pushed to 2 by that, stays as well.
            if (layout->indexOf(row.row) != index) {
                layout->removeWidget(row.row);
                layout->insertWidget(index, row.row);
            }
            row.divider->setVisible(index > 0);
            refillRow(row, model);
            ++index;
        }
    };
    refillList(
        downloadedRowsByID_, downloadedRows_, downloaded,
        [this](const DictationModelOption& model) { return makeDownloadedRow(model); },
        [this](DownloadedRow& row, const DictationModelOption& model) {
            refillDownloadedRow(row, model);
        });
    refillList(
        availableRowsByID_, availableRows_, available,
        [this](const DictationModelOption& model) { return makeAvailableRow(model); },
        [this](AvailableRow& row, const DictationModelOption& model) {
            refillAvailableRow(row, model);
        });
    // The heading goes with its card, so an empty list leaves no trace on the sheet.
    downloadedCaption_->setVisible(!downloaded.empty());
    downloadedCard_->setVisible(!downloaded.empty());
    availableCaption_->setVisible(!available.empty());
    availableCard_->setVisible(!available.empty());
}

void ModelDownloadSettingsView::refillAdvanced()
{
    FeaturePaneText::setText(backendLine_,
                             QStringLiteral("Inference backend: ") +
                                 MenuBarFormatting::inferenceBackendName(shown_.backend));
    FeaturePaneText::setText(idleMemoryLine_, idleMemoryLine(shown_.idleMemory));
    FeaturePaneText::setText(peakMemoryLine_, peakMemoryLine(shown_.peakMemory));
    // The sum runs over the records, not over the downloaded list, so a record whose model stands
    // among the available ones counts too.
    const auto& records = shown_.state.downloadedModelRecords;
    std::vector<DownloadedModelRecord> values;
    for (const auto& [id, record] : records)
        values.push_back(record);
    FeaturePaneText::setText(storageLine_,
                             QStringLiteral("Storage used: ") + storageDescription(values));
    storageLine_->setVisible(!records.empty());
    FeaturePaneText::setText(backendWarning_, shown_.backendWarning.value_or(QString()));
    backendWarning_->setVisible(shown_.backendWarning.has_value());
    FeaturePaneText::setText(guardrailWarning_, shown_.guardrailWarning.value_or(QString()));
    guardrailWarning_->setVisible(shown_.guardrailWarning.has_value());
    // Without the blocker, setChecked would emit toggled and send the value just read straight
    // back to the controller as if the user had chosen it.
    const QSignalBlocker quiet(unload_);
    unload_->setChecked(shown_.unloadWhenIdle);
}

// Writes the parts that stay fixed for a model: its name, details line and delete button. The
// usage tag and health badge start empty and are filled by refillDownloadedRow right after; a
// value that can change under the same ID belongs there, because a kept row is not made again.
ModelDownloadSettingsView::DownloadedRow
ModelDownloadSettingsView::makeDownloadedRow(const DictationModelOption& model)
{
    DownloadedRow made;
    const auto [line, text] = SettingsCardRow::make(12, 4);
    made.row = listRow(made.divider, line);
    auto* names = new QHBoxLayout;
    names->setSpacing(8);
    made.name = label(model.displayName, headline, QFont::DemiBold, Palette::textPrimary(), false);
    names->addWidget(made.name);
    made.usage = label(QString(), footnote, QFont::DemiBold, Palette::accentBlue(), false);
    names->addWidget(made.usage);
    made.health = label(QString(), footnote, QFont::DemiBold, Palette::accentOrange(), false);
    names->addWidget(made.health);
    names->addStretch(1);
    text->addLayout(names);
    made.details = label(detailsLine(model), footnote, QFont::Normal, Palette::textSecondary());
    text->addWidget(made.details);
    made.remove = deleteButton(model);
    line->addWidget(made.remove, 0, Qt::AlignVCenter);
    return made;
}

void ModelDownloadSettingsView::refillDownloadedRow(DownloadedRow& row,
                                                    const DictationModelOption& model)
{
    const ModelDownloadState& state = shown_.state;
    const auto tag = usageTag(model.id, shown_.dictation, shown_.meeting);
    FeaturePaneText::setText(row.usage, tag.value_or(QString()));
    row.usage->setVisible(tag.has_value());
    const auto badge = healthBadge(state.downloadedModelHealth(model.id));
    FeaturePaneText::setText(row.health, badge.value_or(QString()));
    row.health->setVisible(badge.has_value());
    // Any running download blocks deletion, not only one of this model.
    row.remove->setEnabled(!state.activeDownload);
}

ModelDownloadSettingsView::AvailableRow
ModelDownloadSettingsView::makeAvailableRow(const DictationModelOption& model)
{
    AvailableRow made;
    // The click handler outlives `model`, which refers to an element of a list local to
    // refillLists, so it captures its own copy of the ID.
    const QString id = model.id;
    // The name and the buttons share one parent, so that "Download" stands beside the
    // model's name for a screen reader as on the screen.
    auto* body = new QVBoxLayout;
    made.row = listRow(made.divider, body);
    // listRow sets the margins of `body` but not its spacing, and it takes the layout while still
    // empty; the parts added below end up in the row all the same.
    body->setSpacing(8);
    const auto [line, text] = SettingsCardRow::make(12, 4);
    made.name = label(model.displayName, headline, QFont::DemiBold, Palette::textPrimary(), false);
    text->addWidget(made.name);
    made.details = label(detailsLine(model), footnote, QFont::Normal, Palette::textSecondary());
    text->addWidget(made.details);
    made.remove = deleteButton(model);
    line->addWidget(made.remove);
    made.action = downloadRowButton(QString(), QString());
    // Download, retry and re-download all make this same call; only the button's title differs.
    connect(made.action, &QPushButton::clicked, this,
            [this, id] { controller_.downloadModel(id); });
    line->addWidget(made.action);
    body->addLayout(line);
    made.progress = new QProgressBar;
    made.progress->setMaximumHeight(8);
    made.progress->setAccessibleName(QStringLiteral("Progress of ") + model.displayName);
    made.progress->setTextVisible(false);
    body->addWidget(made.progress);
    made.error = label(QString(), footnote, QFont::Normal, FeaturePaneText::failureRed());
    body->addWidget(made.error);
    return made;
}

void ModelDownloadSettingsView::refillAvailableRow(AvailableRow& row,
                                                   const DictationModelOption& model)
{
    const ModelDownloadState& state = shown_.state;
    const bool anyDownload = state.activeDownload.has_value();
    const bool downloading = anyDownload && state.activeDownload->modelID == model.id;
    const bool failed = state.lastErrorModelID == model.id;
    // Delete appears only if a record exists, the same condition that separates "Re-download" from
    // "Download" when there was no failure.
    row.remove->setVisible(state.downloadedModelRecord(model.id).has_value());
    row.remove->setEnabled(!anyDownload);
    const QString action = availableActionTitle(state, model.id);
    row.action->setText(action);
    // The accessible name follows the title, so it has to be set again whenever the title may have
    // changed, for example from "Download" to "Retry".
    row.action->setAccessibleName(action + QLatin1Char(' ') + model.displayName);
    row.action->setEnabled(!anyDownload);
    row.progress->setVisible(downloading);
    if (downloading) {
        showFraction(row.progress, state.activeDownload->progress.fractionCompleted);
        row.progress->setTextVisible(false);
    }
    // Both conditions are needed: the failure must belong to this model, and there must be a
    // message, which is dereferenced only then.
    const bool showsError = failed && state.lastErrorMessage.has_value();
    FeaturePaneText::setText(row.error, showsError ? *state.lastErrorMessage : QString());
    row.error->setVisible(showsError);
}

QPushButton* ModelDownloadSettingsView::deleteButton(const DictationModelOption& model)
{
    QPushButton* remove =
        downloadRowButton(QStringLiteral("Delete"), QStringLiteral("Delete ") + model.displayName);
    remove->setStyleSheet(QStringLiteral("color: #d7261e;"));
    // Copied for the handler, which runs long after the reference to `model` has ended. The press
    // leads to confirmDeletion and does not delete by itself.
    const QString id = model.id;
    connect(remove, &QPushButton::clicked, this, [this, id] { confirmDeletion(id); });
    return remove;
}

// Asks before deleting: the controller's deleteModel is called from the callback handed to the
// question, not from here. The callback holds its own copy of the ID, since the question outlasts
// this call. A press while a question is still visible is ignored, even if it is for another
// model.
void ModelDownloadSettingsView::confirmDeletion(const QString& modelID)
{
    // One question at a time; a closed one may wait for its deletion.
    if (deleteConfirmation_ && deleteConfirmation_->isVisible())
        return;
    // Taken from the drawn snapshot, so the question names the model as the sheet's current state
    // does.
    const QString name = shown_.state.modelDisplayName(modelID);
    // A model takes minutes to fetch again: one press does not delete it.
    deleteConfirmation_ = FeaturePaneText::confirmRemoval(
        this, QStringLiteral("Delete ") + name + QLatin1Char('?'),
        QStringLiteral("This deletes the downloaded model file from this computer. You can "
                       "download it again later."),
        [this, modelID] { controller_.deleteModel(modelID); }, QStringLiteral("Delete"));
}

} // namespace rezuror
