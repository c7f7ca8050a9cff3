#include "ui/featurepanes/ModelDownloadSettingsView.h"

#include "app/ZanCalmCard.h"
#include "app/ZanCalmDesign.h"
#include "dictation/DictationMenuController.h"
#include "storage/ByteCountFormatting.h"
#include "ui/LiveUpdateThrottle.h"
#include "ui/MenuBarFormatting.h"
#include "ui/featurepanes/FeaturePaneText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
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

constexpr qreal footnote = 11;
constexpr qreal headline = 13;

// The sheet's own card: 10-point corners on the control background, no shadow.
QWidget* sheetCard(QLayout* content)
{
    auto* card = new ZanCalmCard(10, Palette::surfaceStrong(), Palette::stroke(), 0.5,
                                 Qt::transparent);
    card->setLayout(content);
    return card;
}

QPushButton* smallButton(const QString& title, const QString& accessibleName)
{
    auto* button = new QPushButton(title);
    button->setAccessibleName(accessibleName);
    return button;
}

// A bar over 0...1 in thousandths, or moving without end when the fraction is unknown.
void showFraction(QProgressBar* bar, const std::optional<double>& fraction)
{
    if (!fraction) {
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        return;
    }
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(std::lround(std::clamp(*fraction, 0.0, 1.0) * 1000)));
    const QString percent = MenuBarFormatting::percentText(*fraction).value_or(QString());
    bar->setFormat(percent);
    bar->setTextVisible(true);
}

} // namespace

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

    throttle_ = new LiveUpdateThrottle([this] { apply(); }, LiveUpdateThrottle::defaultInterval,
                                       this);
    for (const auto signal :
         {&DictationMenuController::modelStateChanged, &DictationMenuController::settingsChanged,
          &DictationMenuController::resourceUsageChanged,
          &DictationMenuController::providerAPIKeyStateChanged,
          &DictationMenuController::menuStateChanged, &DictationMenuController::statusChanged})
        connect(&controller_, signal, this, &ModelDownloadSettingsView::follow);
    requested_ = read();
    apply();
}

ModelDownloadSettingsView::~ModelDownloadSettingsView() = default;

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

void ModelDownloadSettingsView::follow()
{
    Shown next = read();
    if (next == requested_)
        return;
    requested_ = std::move(next);
    Shown withoutProgress = requested_;
    withoutProgress.state = shown_.state;
    const bool onlyProgress =
        built_ && withoutProgress == shown_ &&
        ModelDownloadState::differsOnlyInDownloadProgress(shown_.state, requested_.state);
    throttle_->request(onlyProgress);
}

void ModelDownloadSettingsView::apply()
{
    if (built_ && requested_ == shown_)
        return;
    Shown withoutProgress = requested_;
    withoutProgress.state = shown_.state;
    const bool onlyProgress =
        built_ && withoutProgress == shown_ &&
        ModelDownloadState::differsOnlyInDownloadProgress(shown_.state, requested_.state);
    shown_ = requested_;
    if (onlyProgress)
        refreshProgress();
    else
        rebuild();
}

void ModelDownloadSettingsView::setAdvancedExpanded(bool expanded)
{
    if (expanded == isAdvancedExpanded_)
        return;
    isAdvancedExpanded_ = expanded;
    rebuild();
}

QString ModelDownloadSettingsView::detailsLine(const DictationModelOption& model)
{
    return model.sizeDescription + QStringLiteral(" \u00B7 ") + model.qualityDescription +
           QStringLiteral(" quality \u00B7 ") + model.speedDescription;
}

std::optional<QString> ModelDownloadSettingsView::usageTag(
    const QString& modelID, const TranscriptionModelSelection& dictation,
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

std::optional<QString> ModelDownloadSettingsView::healthBadge(
    std::optional<DownloadedModelHealth> health)
{
    if (health == DownloadedModelHealth::corrupt)
        return QStringLiteral("Corrupt");
    if (health == DownloadedModelHealth::needsRedownload)
        return QStringLiteral("Needs re-download");
    return std::nullopt;
}

QString ModelDownloadSettingsView::availableActionTitle(const ModelDownloadState& state,
                                                        const QString& modelID)
{
    if (state.lastErrorModelID == modelID)
        return QStringLiteral("Retry");
    if (!state.downloadedModelRecord(modelID))
        return QStringLiteral("Download");
    return QStringLiteral("Re-download");
}

QString ModelDownloadSettingsView::storageDescription(
    const std::vector<DownloadedModelRecord>& records)
{
    qint64 total = 0;
    for (const DownloadedModelRecord& record : records)
        total += std::max<qint64>(record.size, 0);
    return formattedFileByteCount(total);
}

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
    return state.activeDownload
               ? QStringLiteral("Downloading ") +
                     state.modelDisplayName(state.activeDownload->modelID)
               : QString();
}

void ModelDownloadSettingsView::refreshProgress()
{
    const auto& download = shown_.state.activeDownload;
    if (!download)
        return;
    if (cardProgress_)
        showFraction(cardProgress_, download->progress.fractionCompleted);
    if (rowProgress_)
        showFraction(rowProgress_, download->progress.fractionCompleted);
    if (cardDetail_) {
        const auto detail = MenuBarFormatting::downloadDetailLine(*download);
        FeaturePaneText::setText(cardDetail_, detail.value_or(QString()));
        cardDetail_->setVisible(detail.has_value());
    }
}

void ModelDownloadSettingsView::rebuild()
{
    built_ = true;
    cardProgress_ = nullptr;
    cardTitle_ = nullptr;
    cardDetail_ = nullptr;
    rowProgress_ = nullptr;
    const ModelDownloadState& state = shown_.state;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* title = label(QStringLiteral("Local Models"), 17, QFont::DemiBold, Palette::textPrimary());
    header->addWidget(title, 0, Qt::AlignTop);
    header->addStretch(1);
    auto* close = new QToolButton;
    close->setIcon(QIcon::fromTheme(QStringLiteral("window-close")));
    close->setText(QStringLiteral("\u2715"));
    close->setToolButtonStyle(Qt::ToolButtonTextOnly);
    close->setFixedSize(28, 28);
    close->setAccessibleName(QStringLiteral("Close local models"));
    close->setToolTip(QStringLiteral("Close local models"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (onDismiss)
            onDismiss();
    });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    if (shown_.blockedByMissingModel)
        column->addWidget(label(QStringLiteral("Dictation is blocked until at least one model is "
                                               "downloaded."),
                                footnote, QFont::Normal, Palette::accentOrange()));

    if (state.activeDownload)
        column->addWidget(makeActiveDownloadCard());

    std::vector<DictationModelOption> downloaded;
    std::vector<DictationModelOption> available;
    for (const DictationModelOption& model : state.availableModels)
        (state.downloadedModelIDs.contains(model.id) ? downloaded : available).push_back(model);

    const auto section = [&](const QString& heading, const std::vector<DictationModelOption>& models,
                             bool isDownloaded) {
        if (models.empty())
            return;
        auto* caption = label(heading.toUpper(), headline, QFont::DemiBold, Palette::textSecondary());
        caption->setContentsMargins(0, 4, 0, 0);
        column->addWidget(caption);
        auto* rows = new QVBoxLayout;
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (std::size_t index = 0; index < models.size(); ++index) {
            if (index > 0)
                rows->addWidget(FeaturePaneText::divider());
            rows->addWidget(isDownloaded ? makeDownloadedRow(models[index])
                                         : makeAvailableRow(models[index]));
        }
        column->addWidget(sheetCard(rows));
    };
    section(QStringLiteral("Downloaded"), downloaded, true);
    section(QStringLiteral("Available"), available, false);

    if (state.lastErrorMessage && !state.activeDownload) {
        auto* error = label(*state.lastErrorMessage, footnote, QFont::Normal,
                            FeaturePaneText::failureRed());
        error->setObjectName(QStringLiteral("generalErrorLine"));
        column->addWidget(error);
    }

    column->addSpacing(4);
    column->addWidget(FeaturePaneText::divider());

    auto* advanced = new QToolButton;
    advanced->setText(QStringLiteral("Advanced"));
    advanced->setAccessibleName(QStringLiteral("Advanced"));
    advanced->setCheckable(true);
    advanced->setChecked(isAdvancedExpanded_);
    advanced->setArrowType(isAdvancedExpanded_ ? Qt::DownArrow : Qt::RightArrow);
    advanced->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advanced->setAutoRaise(true);
    connect(advanced, &QToolButton::toggled, this,
            [this](bool expanded) { setAdvancedExpanded(expanded); });
    column->addWidget(advanced, 0, Qt::AlignLeft);
    if (isAdvancedExpanded_)
        column->addWidget(makeAdvanced());
    column->addStretch(1);

    // The scroll position holds across the redraw.
    const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    // Deleted later: a button of the old content may be the one whose press got here.
    if (QWidget* old = scroll_->takeWidget())
        old->deleteLater();
    scroll_->setWidget(content);
    scroll_->verticalScrollBar()->setValue(scrolled);
}

QWidget* ModelDownloadSettingsView::makeActiveDownloadCard()
{
    const ModelDownloadState& state = shown_.state;
    const auto& download = *state.activeDownload;
    auto* column = new QVBoxLayout;
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    const QString title = downloadTitle(state);
    cardTitle_ = label(title, footnote + 1, QFont::Medium, Palette::textPrimary());
    column->addWidget(cardTitle_);
    cardProgress_ = new QProgressBar;
    cardProgress_->setAccessibleName(title);
    showFraction(cardProgress_, download.progress.fractionCompleted);
    column->addWidget(cardProgress_);
    auto* row = new QHBoxLayout;
    const auto detail = MenuBarFormatting::downloadDetailLine(download);
    cardDetail_ = label(detail.value_or(QString()), footnote, QFont::Normal, Palette::textSecondary());
    cardDetail_->setVisible(detail.has_value());
    row->addWidget(cardDetail_);
    row->addStretch(1);
    auto* cancel = smallButton(QStringLiteral("Cancel"),
                               QStringLiteral("Cancel ") + state.modelDisplayName(download.modelID));
    connect(cancel, &QPushButton::clicked, this, [this] { controller_.cancelActiveModelDownload(); });
    row->addWidget(cancel);
    column->addLayout(row);
    return sheetCard(column);
}

QWidget* ModelDownloadSettingsView::makeDownloadedRow(const DictationModelOption& model)
{
    const ModelDownloadState& state = shown_.state;
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 12, 12, 12);
    line->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* names = new QHBoxLayout;
    names->setSpacing(8);
    names->addWidget(label(model.displayName, headline, QFont::DemiBold, Palette::textPrimary(),
                           false));
    if (const auto tag = usageTag(model.id, shown_.dictation, shown_.meeting))
        names->addWidget(label(*tag, footnote, QFont::DemiBold, Palette::accentBlue(), false));
    if (const auto badge = healthBadge(state.downloadedModelHealth(model.id)))
        names->addWidget(label(*badge, footnote, QFont::DemiBold, Palette::accentOrange(), false));
    names->addStretch(1);
    text->addLayout(names);
    text->addWidget(label(detailsLine(model), footnote, QFont::Normal, Palette::textSecondary()));
    line->addLayout(text, 1);
    auto* remove = smallButton(QStringLiteral("Delete"),
                               QStringLiteral("Delete ") + model.displayName);
    remove->setStyleSheet(QStringLiteral("color: #d7261e;"));
    remove->setEnabled(!state.activeDownload);
    const QString id = model.id;
    connect(remove, &QPushButton::clicked, this, [this, id] { controller_.deleteModel(id); });
    line->addWidget(remove, 0, Qt::AlignVCenter);
    return row;
}

QWidget* ModelDownloadSettingsView::makeAvailableRow(const DictationModelOption& model)
{
    const ModelDownloadState& state = shown_.state;
    const bool anyDownload = state.activeDownload.has_value();
    const bool downloading = anyDownload && state.activeDownload->modelID == model.id;
    const bool failed = state.lastErrorModelID == model.id;
    const QString id = model.id;

    // The name and the buttons share one parent, so that "Download" stands beside the
    // model's name for a screen reader as on the screen.
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(label(model.displayName, headline, QFont::DemiBold, Palette::textPrimary(),
                          false));
    text->addWidget(label(detailsLine(model), footnote, QFont::Normal, Palette::textSecondary()));
    line->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (state.downloadedModelRecord(model.id)) {
        auto* remove = smallButton(QStringLiteral("Delete"),
                                   QStringLiteral("Delete ") + model.displayName);
        remove->setStyleSheet(QStringLiteral("color: #d7261e;"));
        remove->setEnabled(!anyDownload);
        connect(remove, &QPushButton::clicked, this, [this, id] { controller_.deleteModel(id); });
        buttons->addWidget(remove);
    }
    const QString action = availableActionTitle(state, model.id);
    auto* download = smallButton(action, action + QLatin1Char(' ') + model.displayName);
    download->setEnabled(!anyDownload);
    connect(download, &QPushButton::clicked, this, [this, id] { controller_.downloadModel(id); });
    buttons->addWidget(download);
    line->addLayout(buttons);
    column->addLayout(line);
    if (downloading) {
        rowProgress_ = new QProgressBar;
        rowProgress_->setMaximumHeight(8);
        rowProgress_->setAccessibleName(QStringLiteral("Progress of ") + model.displayName);
        showFraction(rowProgress_, state.activeDownload->progress.fractionCompleted);
        rowProgress_->setTextVisible(false);
        column->addWidget(rowProgress_);
    }
    if (failed && state.lastErrorMessage)
        column->addWidget(label(*state.lastErrorMessage, footnote, QFont::Normal,
                                FeaturePaneText::failureRed()));
    return row;
}

QWidget* ModelDownloadSettingsView::makeAdvanced()
{
    auto* advanced = new QWidget;
    auto* column = new QVBoxLayout(advanced);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(10);
    const auto line = [column](const QString& text, const QColor& color) {
        column->addWidget(label(text, footnote, QFont::Normal, color));
    };
    line(QStringLiteral("Inference backend: ") +
             MenuBarFormatting::inferenceBackendName(shown_.backend),
         Palette::textSecondary());
    line(idleMemoryLine(shown_.idleMemory), Palette::textSecondary());
    line(peakMemoryLine(shown_.peakMemory), Palette::textSecondary());
    const auto& records = shown_.state.downloadedModelRecords;
    if (!records.empty()) {
        std::vector<DownloadedModelRecord> values;
        for (const auto& [id, record] : records)
            values.push_back(record);
        line(QStringLiteral("Storage used: ") + storageDescription(values), Palette::textSecondary());
    }
    if (shown_.backendWarning)
        line(*shown_.backendWarning, Palette::accentOrange());
    if (shown_.guardrailWarning)
        line(*shown_.guardrailWarning, Palette::accentOrange());
    auto* unload = new QCheckBox(QStringLiteral("Unload model when idle"));
    unload->setAccessibleName(QStringLiteral("Unload model when idle"));
    unload->setChecked(shown_.unloadWhenIdle);
    connect(unload, &QCheckBox::toggled, this,
            [this](bool enabled) { controller_.setUnloadModelWhenIdle(enabled); });
    column->addWidget(unload);
    line(QStringLiteral("When enabled, rezuror unloads the active model after recording stops to "
                        "reclaim memory."),
         Palette::textSecondary());
    return advanced;
}

} // namespace rezuror
