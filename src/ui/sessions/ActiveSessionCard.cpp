/*
 * Builds the two faces of the card once, a live one and a summarizing one, and afterwards only
 * switches and refills them. phase() derives the state from the panel and its controller,
 * refresh() applies it to the widgets, and refreshLiveFeedback() is the shorter path for values
 * that change constantly during recording. Input travels the other way: the follow, jump and
 * source controls change state in the panel, and the stop button calls the controller. The card
 * keeps no copy of that state, so a change made elsewhere appears at the next refresh().
 */
#include "ui/sessions/ActiveSessionCard.h"

#include "ui/kit/ZanIcon.h"
#include "dictation/DictationMenuController.h"
#include "meetings/MeetingCaptureStatusSummary.h"
#include "ui/MeetingCaptureStatusView.h"
#include "ui/sessions/LiveSessionTranscriptPreview.h"
#include "ui/sessions/SessionLevelMeter.h"
#include "ui/sessions/SessionsLook.h"
#include "ui/sessions/SessionsPanel.h"
#include "ui/sessions/SessionsSegmentedPicker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace rezuror {

using namespace SessionsLook;

// One labelled metric: the label, the value in bold and the detail below it.
class ActiveSessionCard::SummaryTileView final : public QWidget {
public:
    // The labels start empty; show() supplies their texts and the value's colour, which depend on
    // the session.
    explicit SummaryTileView(QWidget* parent) : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(2);
        label_ = SessionsLook::label(QString(), 10, QFont::DemiBold, textSecondary(), this);
        value_ = SessionsLook::label(QString(), 14, QFont::Bold, textPrimary(), this);
        detail_ = SessionsLook::label(QString(), 10, QFont::Normal, textSecondary(), this);
        column->addWidget(label_);
        column->addWidget(value_);
        column->addWidget(detail_);
    }

    // This overload hides QWidget::show() for callers that hold a SummaryTileView pointer. It only
    // fills the labels; whether the tile is visible follows from liveCard_, its parent.
    void show(const SummaryTile& tile)
    {
        label_->setText(tile.label);
        value_->setText(tile.value);
        detail_->setText(tile.detail);
        setColour(value_, tile.accent);
        // Joins the three labels into one phrase for screen readers, for example "Capture: System
        // + Mic, 4 live segments".
        setAccessibleName(tile.label + QStringLiteral(": ") + tile.value + QStringLiteral(", ") + tile.detail);
    }

    QLabel* label_ = nullptr;
    QLabel* value_ = nullptr;
    QLabel* detail_ = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(stroke(), 0.8));
        painter.setBrush(cardBackgroundStrong());
        // The 0.8 wide pen reaches 0.4 outside the path, so an inset of 0.5 keeps the outline from
        // being clipped at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The panel is held by reference and must outlive the card. The closing refresh() already reads
// the panel's controller and live-preview state, so both must be usable when the card is
// constructed.
ActiveSessionCard::ActiveSessionCard(SessionsPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel)
{
    // One phase shows at a time; the other is hidden, so the card takes the shown one's height.
    auto* phases = new QVBoxLayout(this);
    phases->setContentsMargins(16, 16, 16, 16);

    // The live card.
    liveCard_ = new QWidget(this);
    auto* live = new QVBoxLayout(liveCard_);
    live->setContentsMargins(0, 0, 0, 0);
    live->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    // Both icons share the header's first position; refresh() shows the globe for a translation
    // session and the microphone otherwise.
    globeIcon_ = new ZanIcon(ZanIconName::globe, 14, QStringLiteral("character.bubble.fill"), true, liveCard_);
    meetingIcon_ = new ZanIcon(ZanIconName::waveformMic, 14, QStringLiteral("waveform.badge.mic"), true, liveCard_);
    setColour(globeIcon_, accentGreen());
    setColour(meetingIcon_, accentBlue());
    header->addWidget(globeIcon_, 0, Qt::AlignVCenter);
    header->addWidget(meetingIcon_, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = SessionsLook::label(QString(), 13, QFont::DemiBold, textPrimary(), liveCard_);
    elapsed_ = SessionsLook::label(QString(), 11, QFont::Normal, textSecondary(), liveCard_);
    // Digits of one width, so that the line does not shift as the seconds change.
    QFont digits = elapsed_->font();
    digits.setFamilies({QStringLiteral("monospace")});
    digits.setStyleHint(QFont::Monospace);
    elapsed_->setFont(digits);
    titles->addWidget(title_);
    titles->addWidget(elapsed_);
    header->addLayout(titles);
    header->addStretch(1);
    stop_ = smallButton(QStringLiteral("Stop Recording"), liveCard_);
    stop_->setDefault(true);
    connect(stop_, &QPushButton::clicked, this, &ActiveSessionCard::stopRecording);
    header->addWidget(stop_, 0, Qt::AlignVCenter);
    live->addLayout(header);

    meter_ = new SessionLevelMeter(0, 16, liveCard_);
    live->addWidget(meter_, 0, Qt::AlignLeft);

    // A plain QBoxLayout rather than a QHBoxLayout in name and intent: resizeEvent() changes its
    // direction at run time.
    tilesArrangement_ = new QBoxLayout(QBoxLayout::LeftToRight);
    tilesArrangement_->setSpacing(10);
    for (auto& tile : tiles_) {
        tile = new SummaryTileView(liveCard_);
        tilesArrangement_->addWidget(tile, 1);
    }
    live->addLayout(tilesArrangement_);

    // Starts with an empty summary; refresh() sets the real one while a session is active.
    captureStatus_ = new MeetingCaptureStatusView({}, liveCard_);
    live->addWidget(captureStatus_, 0, Qt::AlignLeft);

    auto* transcript = new QVBoxLayout;
    transcript->setSpacing(8);
    auto* transcriptHeader = new QHBoxLayout;
    transcriptHeader->setSpacing(10);
    transcriptHeader->addWidget(SessionsLook::label(QStringLiteral("Live transcript preview"), 11, QFont::DemiBold,
                                      textSecondary(), liveCard_));
    transcriptHeader->addStretch(1);
    followLive_ = new QCheckBox(QStringLiteral("Follow live"), liveCard_);
    followLive_->setAccessibleName(QStringLiteral("Follow live"));
    followLive_->setFont(SessionsLook::font(11));
    // toggled also fires when refresh() changes the box with setChecked(). The value then came
    // from the panel, so this call only hands back what the panel already reported.
    connect(followLive_, &QCheckBox::toggled, this, [this](bool on) { panel_.setFollowsLivePreview(on); });
    transcriptHeader->addWidget(followLive_);
    jumpToLatest_ = smallButton(QStringLiteral("Jump to latest"), liveCard_);
    connect(jumpToLatest_, &QPushButton::clicked, this, [this] { panel_.jumpToLatestLiveSegment(); });
    transcriptHeader->addWidget(jumpToLatest_);
    // The picker's options follow the order of allMeetingTranscriptSourceFilters. Both the chosen
    // handler below and refresh() convert between index and filter by that order, so labels must
    // not be sorted or left out here.
    QStringList sourceLabels;
    for (const MeetingTranscriptSourceFilter filter : allMeetingTranscriptSourceFilters)
        sourceLabels << toRawValue(filter);
    sourceFilter_ = new SessionsSegmentedPicker(QStringLiteral("Live Transcript Source"), sourceLabels, false,
                                                liveCard_);
    sourceFilter_->setMaximumWidth(220);
    connect(sourceFilter_, &SessionsSegmentedPicker::chosen, this, [this](int index) {
        // at() checks the range: an index outside the array, including a negative one that the
        // cast turns into a huge number, throws instead of reading past the end.
        panel_.setLiveTranscriptSourceFilter(allMeetingTranscriptSourceFilters.at(static_cast<std::size_t>(index)));
    });
    transcriptHeader->addWidget(sourceFilter_);
    transcript->addLayout(transcriptHeader);
    // Passing the panel's current jump token keeps an earlier jump request from being replayed,
    // because setJumpToken() ignores a token equal to the one it holds.
    preview_ = new LiveSessionTranscriptPreview({}, panel_.followsLivePreview(), panel_.livePreviewJumpToken(),
                                                liveCard_);
    // With a fixed height the card does not grow with the transcript; longer text scrolls inside
    // the preview.
    preview_->setFixedHeight(160);
    // The explicit hide matters: showing liveCard_ would otherwise show this child too, next to
    // the waiting label, before any segment exists.
    preview_->hide();
    transcript->addWidget(preview_);
    waiting_ = SessionsLook::label(QStringLiteral("Waiting for first transcribed segments…"), 11, QFont::Normal, textSecondary(),
                     liveCard_);
    waiting_->setContentsMargins(0, 8, 0, 8);
    transcript->addWidget(waiting_);
    live->addLayout(transcript);
    phases->addWidget(liveCard_);

    // The summarizing card.
    summarizingCard_ = new QWidget(this);
    auto* summarizing = new QVBoxLayout(summarizingCard_);
    summarizing->setContentsMargins(0, 0, 0, 0);
    summarizing->setSpacing(8);
    summarizing->addWidget(SessionsLook::label(QStringLiteral("Summarizing session…"), 13, QFont::DemiBold, textPrimary(),
                                 summarizingCard_));
    summarizing->addWidget(SessionsLook::label(QStringLiteral("Preparing notes and saving this session."), 11, QFont::Normal,
                                 textSecondary(), summarizingCard_));
    auto* progress = new QProgressBar(summarizingCard_);
    // An empty range from 0 to 0 makes QProgressBar a busy indicator, as no measure of progress is
    // available here.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(220);
    progress->setFixedHeight(6);
    progress->setStyleSheet(QStringLiteral("QProgressBar { background: #ecebe6; border: none; border-radius: 3px; }"
                                           "QProgressBar::chunk { background: %1; border-radius: 3px; }")
                                .arg(accentBlue().name()));
    summarizing->addSpacing(4);
    summarizing->addWidget(progress);
    phases->addWidget(summarizingCard_);

    // Sets the first visibility and texts; without it both phase cards could appear together.
    refresh();
}

// The order of the tests decides when both conditions hold: a running session wins over a summary
// still in progress.
ActiveSessionCard::Phase ActiveSessionCard::phase() const
{
    if (panel_.isSessionActive())
        return Phase::active;
    if (panel_.menuController().isSessionSummaryInProgress())
        return Phase::summarizing;
    return Phase::none;
}

QString ActiveSessionCard::languagePairText() const
{
    const LiveTranslationMode& mode = panel_.menuController().liveTranslationMode();
    // The text is also requested while translation is off, by refreshLiveFeedback(), but the tile
    // builder uses it only in its translation variant.
    if (!mode.isEnabled)
        return QStringLiteral("Off");
    return displayName(mode.sourceLanguage) + QStringLiteral(" → ") + displayName(mode.targetLanguage);
}

// Depends on its arguments alone. With isTranslation false, includesMicrophone true and 7
// segments, the second tile reads "System + Mic" with "7 live segments" and the third "Notes
// pending". The order of the result is the order of tiles_, since refreshLiveFeedback() pairs them
// by index.
std::array<ActiveSessionCard::SummaryTile, 3>
ActiveSessionCard::activeSessionSummaryTiles(bool isTranslation, const QString& elapsedText, bool includesMicrophone,
                                             int liveSegmentCount, const QString& languagePair)
{
    return {
        SummaryTile{QStringLiteral("Elapsed"), elapsedText, QStringLiteral("Still recording"), QStringLiteral("timer"),
                    systemGreen()},
        SummaryTile{QStringLiteral("Capture"),
                    includesMicrophone ? QStringLiteral("System + Mic") : QStringLiteral("System audio"),
                    QString::number(liveSegmentCount) + QStringLiteral(" live segments"),
                    QStringLiteral("waveform.badge.mic"), accentBlue()},
        isTranslation ? SummaryTile{QStringLiteral("Output"), QStringLiteral("Translation"), languagePair,
                                    QStringLiteral("character.bubble"), accentGreen()}
                      : SummaryTile{QStringLiteral("Output"), QStringLiteral("Notes pending"),
                                    QStringLiteral("Summary after stop"), QStringLiteral("doc.text"), accentBlue()},
    };
}

void ActiveSessionCard::refresh()
{
    // The phase is read once so that the three visibility calls below agree with each other.
    const Phase current = phase();
    setVisible(current != Phase::none);
    summarizingCard_->setVisible(current == Phase::summarizing);
    liveCard_->setVisible(current == Phase::active);
    // Outside the active phase the live widgets keep their last values, which is harmless to the
    // display because liveCard_ is hidden.
    if (current != Phase::active)
        return;
    const DictationMenuController& controller = panel_.menuController();
    const bool isTranslation = controller.liveTranslationMode().isEnabled;
    globeIcon_->setVisible(isTranslation);
    meetingIcon_->setVisible(!isTranslation);
    title_->setText(isTranslation ? QStringLiteral("Translating · ") + languagePairText()
                                  : QStringLiteral("Active Session"));
    const std::vector<TranscriptSegment>& segments = controller.sessionLiveTranscriptPreviewSegments();
    // The capture status is computed from the unfiltered segments, so choosing a source in the
    // picker changes the preview but not this status.
    captureStatus_->setSummary(MeetingCaptureStatusSummary::summarize(
        segments, controller.meetingCaptureSettings().includesMicrophone, 8));
    const std::vector<TranscriptSegment> shown = filteredSegments(panel_.liveTranscriptSourceFilter(), segments);
    followLive_->setChecked(panel_.followsLivePreview());
    // Jumping is offered only when it can do something: following is off and at least one segment
    // passes the filter.
    jumpToLatest_->setVisible(!panel_.followsLivePreview() && !shown.empty());
    const auto& filters = allMeetingTranscriptSourceFilters;
    // Turns the filter into its position in the array. This relies on the panel's filter being one
    // of the array's entries; otherwise the index would equal the array's size.
    sourceFilter_->setCurrentIndex(static_cast<int>(
        std::find(filters.begin(), filters.end(), panel_.liveTranscriptSourceFilter()) - filters.begin()));
    // An empty result can mean no segments yet or none from the chosen source; both show the
    // waiting label. The test below uses isHidden(), the preview's own flag, because isVisible()
    // is also false whenever an ancestor is hidden.
    if (shown.empty()) {
        // The preview is emptied and hidden while there is nothing to show; the first segment
        // shows it again, scrolled to its last row.
        if (!preview_->isHidden()) {
            // Emptying the preview resets its hasAppeared_ flag, which makes the next show event
            // scroll to the end even when following is off.
            preview_->setSegments({});
            preview_->hide();
        }
        waiting_->show();
    } else {
        waiting_->hide();
        // Set before the segments, because setSegments() consults the follow mode to decide
        // whether new rows scroll into view.
        preview_->setFollowsLatest(panel_.followsLivePreview());
        preview_->setJumpToken(panel_.livePreviewJumpToken());
        preview_->setSegments(shown);
        // Comes after setSegments(): the first show event scrolls to the last row and counts as
        // the first appearance, so the rows must already be there.
        preview_->show();
    }
    refreshLiveFeedback();
}

void ActiveSessionCard::refreshLiveFeedback()
{
    // Checked again because this method is also called on its own, possibly after the session has
    // ended.
    if (phase() != Phase::active)
        return;
    const DictationMenuController& controller = panel_.menuController();
    const QString elapsedText = controller.liveFeedback().elapsedDisplayString();
    elapsed_->setText(QStringLiteral("Elapsed ") + elapsedText);
    meter_->setLevel(controller.liveFeedback().level);
    // The count covers all live segments, whatever source the preview is filtered to.
    const auto tiles = activeSessionSummaryTiles(
        controller.liveTranslationMode().isEnabled, elapsedText, controller.meetingCaptureSettings().includesMicrophone,
        static_cast<int>(controller.sessionLiveTranscriptPreviewSegments().size()), languagePairText());
    for (std::size_t index = 0; index < tiles.size(); ++index)
        tiles_[index]->show(tiles[index]);
}

void ActiveSessionCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The tiles stand side by side when all three fit at their natural widths, else one
    // above the other, centred.
    int needed = tilesArrangement_->spacing() * static_cast<int>(tiles_.size() - 1);
    for (const SummaryTileView* tile : tiles_)
        needed += tile->sizeHint().width();
    // 32 is the sum of the left and right margins of 16 set on the outer layout in the
    // constructor, and must change with them. For needed = 470 the tiles stand in a row from a
    // card width of 502.
    const bool fits = event->size().width() - 32 >= needed;
    tilesArrangement_->setDirection(fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // In a row the empty alignment lets each tile fill its share of the width; in a column
    // AlignHCenter keeps it at its natural width.
    for (SummaryTileView* tile : tiles_)
        tilesArrangement_->setAlignment(tile, fits ? Qt::Alignment() : Qt::AlignHCenter);
}

// Reports the direction last chosen by resizeEvent(); before the first resize it is true, as the
// constructor starts with a row.
bool ActiveSessionCard::tilesStandSideBySide() const
{
    return tilesArrangement_->direction() == QBoxLayout::LeftToRight;
}

// A click may arrive when the state has already moved on, so anything but a meeting capture that
// is recording right now is ignored. Nothing on the card changes here; the new phase shows at the
// next refresh().
void ActiveSessionCard::stopRecording()
{
    DictationMenuController& controller = panel_.menuController();
    if (controller.activeCaptureKind() != ActiveCaptureKind::meeting ||
        controller.menuState().recordingState != DictationRecordingState::recording)
        return;
    controller.stopDictation(false, false, true);
}

void ActiveSessionCard::paintEvent(QPaintEvent*)
{
    // The standard card, emphasized: a blue outline at low opacity.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 leaves room for the half of the 1 wide pen that falls outside the path.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(SessionsLook::withOpacity(accentBlue(), 0.22), 1));
    painter.setBrush(cardBackground());
    painter.drawRoundedRect(card, 18, 18);
}

} // namespace rezuror
