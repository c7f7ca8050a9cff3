/*
 * Lays out the meeting window's content, a toolbar with clock, capture chips, buttons and status
 * pills over a splitter with transcript and notes, and keeps it current. The coordinator's change
 * signal leads to render(), which reads the coordinator and the live metadata callback afresh and
 * passes the results to the pills, chips and panes. A one-second timer moves only the clock
 * between those changes. The stop and hide buttons just call the callbacks given to the
 * constructor. The coordinator is held by reference and has to outlive the view.
 */
#include "ui/MeetingSessionWindowView.h"

#include "meetings/MeetingCapturePresentation.h"
#include "meetings/MeetingCaptureStatusSummary.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "meetings/MeetingTranscriptSyncPresentation.h"
#include "ui/MeetingCaptureStatusView.h"
#include "ui/MeetingNotesPane.h"
#include "ui/MeetingTranscriptPane.h"
#include "ui/MeetingWindowGlyph.h"
#include "ui/MeetingWindowPalette.h"
#include "ui/home/OneLineLabel.h"
#include "ui/recording/RecordingWindowFonts.h"
#include "ui/recording/RecordingWindowMotion.h"
#include "ui/recording/RecordingWindowWidgets.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace rezuror {

namespace {

namespace Palette = MeetingWindowPalette;
using RecordingWindowWidgets::label;

constexpr int pillMinimumWidth = 112;
constexpr int pillSpacing = 8;

// What a pill shows: the value is its visible text, the detail its tooltip and accessible
// description. Callers fill it by position, so the order of the two fields matters.
struct PillContent {
    QString value;
    QString detail;
};

// The toolbar: never lower than its wrapped pills need at its present width, so that the
// window's least size makes room for them rather than cutting them or the panes below.
class ToolbarHolder final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The height depends on the width, so it is worked out again on every resize. Setting it
        // may cause another resize, but the same width gives the same height and Qt ignores an
        // unchanged minimum, so this settles. The check covers a resize that comes before a layout
        // is installed.
        if (layout())
            setMinimumHeight(layout()->totalHeightForWidth(width()));
    }
};

} // namespace

// A status pill: the title in small capitals over the value, on a rounded tile; the detail is
// the hover text, and a screen reader reads title and value together. A value of words longer
// than the pill ("Capture target unavailable") wraps and the pill grows by a line; a value that
// is one long run (the Mode's model path) keeps to one line with its middle left out, the whole
// of it in the value's tooltip and the pill's name.
class MeetingSessionWindowView::StatusPill final : public RoundedSurface {
public:
    enum class Value { wraps, oneLine };

    StatusPill(const QString& title, Value kind, QWidget* parent)
        : RoundedSurface(9, Palette::pillFill(), Qt::transparent, 0, parent), title_(title)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 6, 10, 6);
        column->setSpacing(2);
        // Only the label is in capitals; title_ keeps the original spelling, so a pill is looked
        // up as "Target" and not as "TARGET".
        column->addWidget(label(title.toUpper(), RecordingWindowFonts::system(9, QFont::Bold),
                                Palette::textTertiary(), this));
        // oneLine_ and value_ point to the same label in this case. A null oneLine_ is what marks
        // a wrapping pill in display() and value().
        if (kind == Value::oneLine) {
            oneLine_ = new OneLineLabel(QString(), this);
            oneLine_->setElideMode(Qt::ElideMiddle);
            value_ = oneLine_;
            value_->setFont(RecordingWindowFonts::system(11, QFont::Bold));
            RecordingWindowWidgets::setLabel(value_, QString(), Palette::textPrimary());
        } else {
            value_ = label(QString(), RecordingWindowFonts::system(11, QFont::Bold),
                           Palette::textPrimary(), this);
            value_->setWordWrap(true);
        }
        // Ignoring the label's width hint keeps a long value from widening the pill and the window
        // with it. The new policy replaces the label's whole policy, so height-for-width has to be
        // set again for a label that wraps, or its extra lines would get no room.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(value_->wordWrap());
        value_->setSizePolicy(policy);
        column->addWidget(value_);
        setMinimumWidth(pillMinimumWidth);
        // Expanding pills share the width of their row; the minimum set above is what the one-row
        // test counts on.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    void display(const PillContent& content)
    {
        if (oneLine_)
            oneLine_->setFullText(content.value);
        else
            value_->setText(content.value);
        setToolTip(content.detail);
        // Comes after the value is written, because value() reads it back from the label. For the
        // one-line kind it returns the full text, so the accessible name is not shortened.
        setAccessibleName(title_ + QStringLiteral(": ") + value());
        setAccessibleDescription(content.detail);
    }
    const QString& title() const { return title_; }
    QString value() const { return oneLine_ ? oneLine_->fullText() : value_->text(); }
    QLabel* valueLabel() const { return value_; }

private:
    QString title_;
    QLabel* value_ = nullptr;
    OneLineLabel* oneLine_ = nullptr;
};

// The five pills in one row when they fit at their minimum widths, else three over two.
class MeetingSessionWindowView::LiveStatusStrip final : public QWidget {
public:
    explicit LiveStatusStrip(QWidget* parent) : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(pillSpacing);
        // A reference to the array slot, so the new layout is stored in rows_ and not in a loop
        // copy.
        for (QHBoxLayout*& row : rows_) {
            row = new QHBoxLayout;
            row->setSpacing(pillSpacing);
            column->addLayout(row);
        }
        int index = 0;
        for (const char* title : {"Target", "Sync", "Summary", "Audio"})
            pills_[index++] =
                new StatusPill(QString::fromLatin1(title), StatusPill::Value::wraps, this);
        // The loop has left index at 4, the last slot. Mode is the one pill that shortens its
        // value instead of wrapping it.
        pills_[index] = new StatusPill(QStringLiteral("Mode"), StatusPill::Value::oneLine, this);
        arrange(true);
        // As tall as its pills need at its width, so that a wrapped value is never cut.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // Matches the title exactly, case included, and gives null for an unknown one. render() uses
    // the result without a check, so the titles there have to stay the same as those in the
    // constructor.
    StatusPill* pill(const QString& title) const
    {
        for (StatusPill* pill : pills_)
            if (pill->title() == title)
                return pill;
        return nullptr;
    }
    bool isOneRow() const { return oneRow_; }
    // 5 * 112 + 4 * 8 = 592, so a strip 592 px wide holds one row and one of 591 px breaks into
    // two. A change in the number of pills has to be carried into both factors.
    static int oneRowWidth() { return 5 * pillMinimumWidth + 4 * pillSpacing; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        arrange(width() >= oneRowWidth());
    }

private:
    void arrange(bool oneRow)
    {
        // Skips the work when a resize does not cross the limit. The count lets the constructor's
        // first call through: oneRow_ already starts as true, but the rows are still empty.
        if (oneRow == oneRow_ && rows_[0]->count() > 0)
            return;
        oneRow_ = oneRow;
        // Each pill is taken out of both rows, since removing a widget from a layout that does not
        // hold it does nothing. No pill is left listed in two layouts.
        for (StatusPill* pill : pills_) {
            rows_[0]->removeWidget(pill);
            rows_[1]->removeWidget(pill);
        }
        // The condition groups as (oneRow || index < 3). In two rows, indexes 0 to 2 (Target,
        // Sync, Summary) go on top and 3 and 4 (Audio, Mode) below.
        for (std::size_t index = 0; index < pills_.size(); ++index)
            rows_[oneRow || index < 3 ? 0 : 1]->addWidget(pills_[index]);
    }

    std::array<StatusPill*, 5> pills_{};
    std::array<QHBoxLayout*, 2> rows_{};
    bool oneRow_ = true;
};

MeetingSessionWindowView::MeetingSessionWindowView(MeetingSessionCoordinator& coordinator,
                                                   std::function<void()> onStopRecordingRequested,
                                                   std::function<void()> onHideWindowRequested,
                                                   LiveMetadata liveMetadata, QWidget* parent)
    : QWidget(parent), coordinator_(coordinator),
      onStopRecordingRequested_(std::move(onStopRecordingRequested)),
      onHideWindowRequested_(std::move(onHideWindowRequested)),
      liveMetadata_(std::move(liveMetadata))
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Palette::background());
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The toolbar: its row over the status strip, as tall as they are at the window's width.
    auto* toolbar = new ToolbarHolder(this);
    auto* toolbarColumn = new QVBoxLayout(toolbar);
    toolbarColumn->setContentsMargins(18, 14, 18, 14);
    toolbarColumn->setSpacing(10);
    toolbarColumn->setAlignment(Qt::AlignVCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(18);

    auto* modeIcon = new RoundedSurface(13, Palette::modeTileFill(), Qt::transparent, 0, toolbar);
    modeIcon->setFixedSize(42, 42);
    auto* modeLayout = new QHBoxLayout(modeIcon);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->addWidget(new MeetingWindowGlyph(MeetingWindowGlyph::Symbol::peopleWithWave, 18,
                                                 Palette::modeGlyph(), modeIcon),
                          0, Qt::AlignCenter);
    row->addWidget(modeIcon, 0, Qt::AlignVCenter);

    // Also sets clock_, which tick() writes to, so this has to come before the render() call at
    // the end of the constructor.
    QVBoxLayout* titleBlock = RecordingWindowWidgets::titleOverClock(
        QStringLiteral("Meeting recording"), RecordingWindowFonts::system(17, QFont::Bold), 7, 6,
        RecordingWindowFonts::monospaced(14, QFont::DemiBold), &clock_);
    titleBlock->setSpacing(3);
    auto* titleHolder = new QWidget(toolbar);
    titleHolder->setLayout(titleBlock);
    titleHolder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(titleHolder, 0, Qt::AlignVCenter);

    // Starts with an empty summary; the render() call below replaces it before the constructor
    // returns.
    captureStatus_ = new MeetingCaptureStatusView({}, toolbar);
    captureStatus_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(captureStatus_, 0, Qt::AlignVCenter);
    // Takes up the spare width, which pushes the two buttons to the right edge, as the title and
    // the chips have a fixed width policy.
    row->addSpacerItem(new QSpacerItem(12, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    PlainCapsuleButton::Look stopLook;
    stopLook.font = RecordingWindowFonts::system(15, QFont::Bold);
    stopLook.text = Qt::white;
    stopLook.fill = Palette::accentBlue();
    stopLook.radius = 10;
    stopLook.horizontalPadding = 22;
    stopLook.height = 42;
    auto* stop = new PlainCapsuleButton(QStringLiteral("Stop recording"), stopLook, toolbar);
    auto* shadow = new QGraphicsDropShadowEffect(stop);
    QColor shadowColour = Palette::accentBlue();
    shadowColour.setAlphaF(0.18f);
    shadow->setColor(shadowColour);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 6);
    stop->setGraphicsEffect(shadow);
    // The callback may be empty, and calling an empty std::function throws, hence the test here
    // and in the hide handler.
    connect(stop, &QAbstractButton::clicked, this, [this] {
        if (onStopRecordingRequested_)
            onStopRecordingRequested_();
    });
    row->addWidget(stop, 0, Qt::AlignVCenter);

    PlainCapsuleButton::Look hideLook;
    hideLook.font = RecordingWindowFonts::system(15, QFont::Bold);
    hideLook.text = Palette::textPrimary();
    hideLook.fill = Palette::background();
    hideLook.stroke = Palette::divider();
    hideLook.strokeWidth = 1;
    hideLook.radius = 10;
    hideLook.horizontalPadding = 16;
    hideLook.height = 42;
    auto* hide = new PlainCapsuleButton(QStringLiteral("Hide"), hideLook, toolbar);
    connect(hide, &QAbstractButton::clicked, this, [this] {
        if (onHideWindowRequested_)
            onHideWindowRequested_();
    });
    row->addWidget(hide, 0, Qt::AlignVCenter);
    toolbarColumn->addLayout(row);

    strip_ = new LiveStatusStrip(toolbar);
    toolbarColumn->addWidget(strip_);
    column->addWidget(toolbar);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, Palette::divider());
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    split_ = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle cannot fold a pane away; it stops at the minimum widths set below. With
    // the 1 px handle the panes ask for 520 + 1 + 420 = 941 px.
    split_->setChildrenCollapsible(false);
    split_->setHandleWidth(1);
    split_->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: %1; }").arg(Palette::divider().name()));
    // Hands the pane a way to read the coordinator's current segments instead of a snapshot.
    // Without the explicit reference return type the lambda would return a copy of the whole
    // vector.
    transcriptPane_ = new MeetingTranscriptPane(
        [&coordinator]() -> const std::vector<TranscriptSegment>& {
            return coordinator.transcriptBuffer().segments();
        },
        RecordingWindowMotion::reduceMotion(), split_);
    transcriptPane_->setMinimumWidth(520);
    notesPane_ = new MeetingNotesPane(coordinator, split_);
    notesPane_->setMinimumWidth(420);
    split_->addWidget(transcriptPane_);
    split_->addWidget(notesPane_);
    // Equal factors share extra width evenly between the panes when the window grows.
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 1);
    column->addWidget(split_, 1);

    // The view is the receiver, so Qt drops the connection when the view is destroyed. Any change
    // redraws everything; there is no record of which part changed.
    connect(&coordinator_, &MeetingSessionCoordinator::changed, this,
            &MeetingSessionWindowView::render);
    clockTimer_ = new QTimer(this);
    clockTimer_->setInterval(1000);
    connect(clockTimer_, &QTimer::timeout, this, &MeetingSessionWindowView::tick);
    clockTimer_->start();
    render();
}

// Formats the time since the start as MM:SS below an hour and H:MM:SS from then on. 3,599 seconds
// give "59:59", 3,600 give "1:00:00" and 3,725 give "1:02:05". Hours are not padded or capped.
// Without a start time the result is "00:00".
QString
MeetingSessionWindowView::elapsedDisplayString(const std::optional<QDateTime>& sessionStartedAt,
                                               const QDateTime& now)
{
    if (!sessionStartedAt)
        return QStringLiteral("00:00");
    const qint64 milliseconds = sessionStartedAt->msecsTo(now);
    // Part seconds are dropped, and a start later than now, as after a change of the system clock,
    // counts as zero instead of giving negative fields.
    const qint64 seconds = milliseconds > 0 ? milliseconds / 1000 : 0;
    if (seconds < 3600)
        return QString::asprintf("%02d:%02d", static_cast<int>(seconds / 60),
                                 static_cast<int>(seconds % 60));
    return QString::asprintf("%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                             static_cast<int>((seconds % 3600) / 60),
                             static_cast<int>(seconds % 60));
}

QString MeetingSessionWindowView::elapsedDisplayString(const QDateTime& now) const
{
    return elapsedDisplayString(coordinator_.sessionStartedAt(), now);
}

// Works the time out from the session's start at each call instead of counting ticks, so late or
// missed timer events add no drift. msecsTo() compares moments, so the UTC time here also fits a
// start time held in another zone.
void MeetingSessionWindowView::tick()
{
    RecordingWindowWidgets::setLabel(clock_, elapsedDisplayString(QDateTime::currentDateTimeUtc()),
                                     Palette::textSecondary());
}

// Runs once from the constructor and then on each coordinator change, so it has to cope with a
// session that has not started. With no metadata callback, default metadata fills the pills.
void MeetingSessionWindowView::render()
{
    // A reference into the coordinator's buffer, used only during this call and not kept.
    const auto& segments = coordinator_.transcriptBuffer().segments();
    const MeetingLiveSessionMetadata statusMetadata =
        liveMetadata_ ? liveMetadata_() : MeetingLiveSessionMetadata{};
    captureStatus_->setSummary(
        MeetingCaptureStatusSummary::summarize(segments, statusMetadata.includesMicrophone, 8));

    const MeetingLiveSessionMetadata metadata =
        liveMetadata_ ? liveMetadata_() : MeetingLiveSessionMetadata{};
    const auto& sync = coordinator_.latestTranscriptSyncState();
    const bool retained = metadata.isMeetingAudioRetentionEnabled;
    strip_->pill(QStringLiteral("Target"))
        ->display({MeetingCaptureTargetPresentation::title(metadata.captureTarget),
                   MeetingCaptureTargetPresentation::detail(metadata.captureTarget)});
    strip_->pill(QStringLiteral("Sync"))
        ->display({MeetingTranscriptSyncPresentation::title(sync),
                   MeetingTranscriptSyncPresentation::detail(sync)});
    strip_->pill(QStringLiteral("Summary"))
        ->display({MeetingSummaryStatusPresentation::title(metadata.summaryStatus),
                   MeetingSummaryStatusPresentation::detail(metadata.summaryStatus)});
    strip_->pill(QStringLiteral("Audio"))
        ->display({retained ? QStringLiteral("Meeting audio retention on")
                            : QStringLiteral("Meeting audio retention off"),
                   retained
                       ? QStringLiteral("Meeting audio files are kept locally for review.")
                       : QStringLiteral("Meeting audio files are discarded after processing.")});
    strip_->pill(QStringLiteral("Mode"))
        ->display({metadata.transcriptionModeTitle, QStringLiteral("Meeting transcription mode.")});

    transcriptPane_->render();
    notesPane_->render();
    // Refreshes the clock with the rest, so a new start time shows at once and not at the next
    // timer event.
    tick();
}

// The text as tick() last wrote it, not a fresh calculation.
QString MeetingSessionWindowView::elapsedText() const
{
    return clock_->text();
}

// StatusPill is defined in this file, so callers get it as a plain QWidget. The strip still owns
// it, and an unknown title gives null.
QWidget* MeetingSessionWindowView::pill(const QString& title) const
{
    return strip_->pill(title);
}

QString MeetingSessionWindowView::pillValue(const QString& title) const
{
    const StatusPill* found = strip_->pill(title);
    // An unknown title gives a null string, which isEmpty() does not tell apart from a pill
    // without a value.
    return found ? found->value() : QString();
}

QString MeetingSessionWindowView::pillDetail(const QString& title) const
{
    const StatusPill* found = strip_->pill(title);
    // The tooltip is where display() put the detail, so the pill keeps no second copy.
    return found ? found->toolTip() : QString();
}

QLabel* MeetingSessionWindowView::pillValueLabel(const QString& title) const
{
    const StatusPill* found = strip_->pill(title);
    return found ? found->valueLabel() : nullptr;
}

bool MeetingSessionWindowView::showsStatusPillsInOneRow() const
{
    // Reports the last arrangement made, which is one row until a resize says otherwise.
    return strip_->isOneRow();
}

} // namespace rezuror
