/*
 * Builds a small fixed-size card for a meeting recording and redraws it from the state it is
 * handed. The constructor makes the lasting parts: the header with its clock and window button, a
 * hairline, a host layout for the body, and the close button. Each setState call stores the state
 * and callbacks, then rebuildContent retires the old body and puts in a new one: a sentence, a
 * spinner, a waiting notice or a list of rows. After that layoutCard sizes the card to the body,
 * and paintEvent draws the rounded background from the card's geometry, so layout has to come
 * before painting.
 */
#include "ui/recording/ClassicMeetingRecordingWindowView.h"

#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanIcon.h"
#include "ui/recording/RecordingWindowColors.h"
#include "ui/recording/RecordingWindowFonts.h"
#include "ui/recording/RecordingWindowTextRules.h"
#include "ui/recording/RecordingWindowWidgets.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace rezuror {

namespace Colors = RecordingWindowColors;
namespace W = RecordingWindowWidgets;
using Fonts = RecordingWindowFonts;

namespace {

constexpr int frameWidth = 360;
constexpr int frameHeight = 240;
constexpr double cardRadius = 12;

// The capsule is returned without a parent; the row layout it is added to hands it to the list
// widget, which then owns it.
QWidget* badge(TranscriptAudioSource source)
{
    const bool system = source == TranscriptAudioSource::system;
    auto* capsule = new RoundedSurface(
        -1, system ? Colors::systemBadgeFill() : Colors::microphoneBadgeFill(), Qt::transparent, 0);
    auto* row = new QHBoxLayout(capsule);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(W::label(MeetingRecordingWindowPresentation::sourceBadge(source),
                            Fonts::system(9, QFont::Bold),
                            system ? Colors::blue() : Colors::microphoneBadgeText()));
    return capsule;
}

} // namespace

// The order matters at the end: rebuildContent writes to elapsed_, windowButton_, contentHost_ and
// closeButton_, so all of them must exist before it runs. It leaves the view with a complete body
// for the default ready state, even if setState is never called.
ClassicMeetingRecordingWindowView::ClassicMeetingRecordingWindowView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    card_ = new QWidget(this);
    card_->setAttribute(Qt::WA_TranslucentBackground);
    // The card is a plain QWidget, so its enter and leave events are picked up through eventFilter
    // instead of through a subclass.
    card_->installEventFilter(this);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 14, 10);
    header->setSpacing(8);
    auto* tile = new RoundedSurface(9, Colors::blueTileFill(), Qt::transparent, 0);
    tile->setFixedSize(30, 30);
    auto* tileIcon =
        W::icon(ZanIconName::video, 15, QStringLiteral("camera-video"), Colors::blue(), tile);
    // The icon sits in no layout and is placed by hand: a 15-pixel icon in a 30-pixel tile leaves
    // 7.5 on each side, taken as 7.
    tileIcon->move(7, 7);
    header->addWidget(tile);
    // elapsed_ is passed by address so that rebuildContent can later write the running time into
    // the clock label.
    auto* titles =
        W::titleOverClock(QStringLiteral("Meeting recording"), Fonts::system(13, QFont::Bold), 6, 5,
                          Fonts::monospaced(12, QFont::DemiBold), &elapsed_);
    header->addLayout(titles);
    header->addStretch(1);
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolTip(QStringLiteral("Show meeting window"));
    button->setAccessibleName(QStringLiteral("Show meeting window"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(11, 11));
    button->setFixedSize(23, 23);
    button->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px; }")
            .arg(Colors::chipFill().name()));
    auto* buttonIcon =
        W::icon(ZanIconName::macWindow, 11, QStringLiteral("window-new"), Colors::muted(), button);
    // Mouse events pass through the icon to the button under it, so the whole 23-pixel square acts
    // as one target.
    buttonIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    buttonIcon->move(6, 6);
    // The member is read at the time of the click, so a later setState can swap the callback
    // without a new connection. The test is needed because calling an empty std::function throws.
    connect(button, &QToolButton::clicked, this, [this] {
        if (onMeetingWindowToggleRequested_)
            onMeetingWindowToggleRequested_();
    });
    windowButton_ = button;
    header->addWidget(button);
    column->addLayout(header);

    auto* hairline = new QWidget;
    hairline->setFixedHeight(1);
    // A plain QWidget paints its palette's Window colour only with this switched on; without it
    // the line would not show.
    hairline->setAutoFillBackground(true);
    QPalette linePalette = hairline->palette();
    linePalette.setColor(QPalette::Window, Colors::hairline());
    hairline->setPalette(linePalette);
    column->addWidget(hairline);

    contentHost_ = new QVBoxLayout;
    contentHost_->setContentsMargins(14, 12, 14, 12);
    column->addLayout(contentHost_, 1);

    // The close button is a child of the view and not part of the card's layout, so layoutCard has
    // to place it whenever the card moves.
    closeButton_ =
        new CloseCircleButton(24, 12, 7, QStringLiteral("Close meeting recording window"), this);
    connect(closeButton_, &QAbstractButton::clicked, this, [this] {
        if (onCloseRequested_)
            onCloseRequested_();
    });
    closeButton_->hide();
    setFixedSize(frameWidth, frameHeight);
    rebuildContent();
}

// Both callbacks are replaced on every call, and passing an empty one switches that action off.
// They must be stored before rebuildContent, which shows the window button only if there is a
// toggle callback to run.
void ClassicMeetingRecordingWindowView::setState(
    const State& state, std::function<void()> onMeetingWindowToggleRequested,
    std::function<void()> onCloseRequested)
{
    state_ = state;
    onMeetingWindowToggleRequested_ = std::move(onMeetingWindowToggleRequested);
    onCloseRequested_ = std::move(onCloseRequested);
    rebuildContent();
}

// Refilled on each rebuild, and empty whenever the body is something other than the list of rows.
QStringList ClassicMeetingRecordingWindowView::shownRows() const
{
    return shownRows_;
}

// isHidden tells whether the button itself was hidden, so the answer also holds while the whole
// window is not on screen; isVisible would then be false in either case.
bool ClassicMeetingRecordingWindowView::isWindowButtonShown() const
{
    return !windowButton_->isHidden();
}

QRect ClassicMeetingRecordingWindowView::cardGeometry() const
{
    return card_->geometry();
}

void ClassicMeetingRecordingWindowView::rebuildContent()
{
    W::setLabel(elapsed_, state_.feedback.elapsedDisplayString(), Colors::muted());
    windowButton_->setVisible(state_.phase == RecordingWindowPhase::recording &&
                              static_cast<bool>(onMeetingWindowToggleRequested_));
    // The content holds no control, but a screen reader may be reading its texts: it goes
    // once this event is over.
    retireWidget(content_);
    // The old body is no longer this view's concern from here on; one of the branches below sets a
    // new one before the pointer is used again.
    content_ = nullptr;
    shownRows_.clear();
    const auto visible = MeetingRecordingWindowPresentation::visibleSegments(state_.segments);
    // The phase is tested before the segments, so a state that carries segments still gets the
    // plain sentence when ready and the spinner when transcribing. Rows and the waiting notice
    // belong to the recording phase.
    if (state_.phase == RecordingWindowPhase::ready) {
        content_ = W::label(QStringLiteral("Ready to record a meeting."),
                            Fonts::system(12, QFont::Medium), Colors::muted());
    } else if (state_.phase == RecordingWindowPhase::transcribing) {
        content_ = new QWidget;
        auto* row = new QHBoxLayout(content_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new Spinner(16, Colors::muted()));
        row->addWidget(W::label(QStringLiteral("Summarizing session..."),
                                Fonts::system(12, QFont::Medium), Colors::muted()));
        row->addStretch(1);
    } else if (visible.empty()) {
        content_ = new QWidget;
        // The card shrinks to its content, so this minimum is what gives the notice its room: 126
        // plus the host's margins of 12 above and below makes at least 150 pixels under the
        // hairline. The stretches at both ends keep the texts centred in it.
        content_->setMinimumHeight(126);
        auto* stack = new QVBoxLayout(content_);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        stack->addStretch(1);
        auto* mic = W::icon(ZanIconName::mic, 18, QStringLiteral("audio-input-microphone"),
                            Colors::faint());
        stack->addWidget(mic, 0, Qt::AlignHCenter);
        auto* waiting = W::label(QStringLiteral("Waiting for audio..."),
                                 Fonts::system(12, QFont::Bold), Colors::muted());
        waiting->setAlignment(Qt::AlignHCenter);
        stack->addWidget(waiting);
        auto* hint = W::label(QStringLiteral("Speech appears when mic or system audio connects."),
                              Fonts::system(11, QFont::Medium), Colors::faint());
        hint->setAlignment(Qt::AlignHCenter);
        hint->setWordWrap(true);
        stack->addWidget(hint);
        stack->addStretch(1);
    } else {
        auto* area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The list takes the viewport's width, which makes long segment texts wrap instead of
        // running out of sight, as there is no horizontal scroll bar.
        area->setWidgetResizable(true);
        auto* list = new QWidget;
        list->setAttribute(Qt::WA_TranslucentBackground);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(12);
        for (const TranscriptSegment& segment : visible) {
            auto* row = new QVBoxLayout;
            row->setSpacing(4);
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            const QString speaker = MeetingRecordingWindowPresentation::speakerLabel(segment);
            line->addWidget(W::label(speaker, Fonts::system(11, QFont::Bold), Colors::ink()));
            line->addWidget(badge(segment.source));
            line->addStretch(1);
            row->addLayout(line);
            auto* text = W::label(segment.text, Fonts::system(12, QFont::Medium), Colors::ink());
            text->setWordWrap(true);
            row->addWidget(text);
            rows->addLayout(row);
            shownRows_ << speaker + QLatin1Char('|') +
                              MeetingRecordingWindowPresentation::sourceBadge(segment.source) +
                              QLatin1Char('|') + segment.text;
        }
        // The list is also stretched to the viewport's height; this takes up the spare room so
        // that a few rows stay together at the top.
        rows->addStretch(1);
        // The area takes ownership of the list. The list's layout has to be set before this call,
        // or its contents would not show.
        area->setWidget(list);
        W::paintScrollAreaWith(area, Colors::card());
        // layoutCard recognises the list of rows by its being a QScrollArea; another kind of body
        // put in a scroll area would also make the card fill the frame.
        content_ = area;
    }
    // The body has no parent until here, where the card adopts it. This must come before
    // layoutCard, which measures the card with the body in it.
    contentHost_->addWidget(content_, 1);
    setAccessibleName(MeetingRecordingWindowPresentation::accessibilityLabel(state_.phase));
    layoutCard();
    // The border depends on the phase and the outline on the card's geometry, so a repaint is
    // needed even if the size stayed the same.
    update();
}

void ClassicMeetingRecordingWindowView::layoutCard()
{
    // With rows the card fills the frame; otherwise it is as tall as its content, centred.
    const bool fills = dynamic_cast<QScrollArea*>(content_) != nullptr;
    // Makes the layout take in the new body at once; otherwise the size hint could still be that
    // of the previous one until the event loop runs.
    card_->layout()->activate();
    const int height =
        fills ? frameHeight : std::min(frameHeight, card_->layout()->sizeHint().height());
    // A content height of 200 gives y = (240 - 200) / 2 = 20 and puts the close button at (4, 24).
    // Content taller than 240 is held to the frame.
    card_->setGeometry(0, (frameHeight - height) / 2, frameWidth, height);
    closeButton_->move(card_->x() + 4, card_->y() + 4);
    closeButton_->raise();
}

void ClassicMeetingRecordingWindowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel pen on whole pixels: a card at y 20 with height 200
    // gets an outline from 20.5 to 219.5, so its edge is neither blurred nor cut off by the
    // window.
    path.addRoundedRect(QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), cardRadius,
                        cardRadius);
    painter.fillPath(path, Colors::card());
    const QColor border = state_.phase == RecordingWindowPhase::recording
                              ? Colors::rgb(0.25, 0.416, 0.827, 0.32)
                              : Colors::hairline();
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

// The one place that changes the flag, so that isCloseButtonShown and the button stay in step.
// Rebuilding the content leaves both alone.
void ClassicMeetingRecordingWindowView::setHovering(bool hovering)
{
    isHovering_ = hovering;
    closeButton_->setVisible(hovering);
}

bool ClassicMeetingRecordingWindowView::eventFilter(QObject* watched, QEvent* event)
{
    // Only the card counts, not the empty frame around a shorter card; moving onto one of
    // its children is no leaving.
    if (watched == card_ && event->type() == QEvent::Enter)
        setHovering(true);
    else if (watched == card_ && event->type() == QEvent::Leave)
        setHovering(false);
    // The events are only observed here, not consumed, so the card still handles them itself.
    return QWidget::eventFilter(watched, event);
}

void ClassicMeetingRecordingWindowView::resizeEvent(QResizeEvent*)
{
    layoutCard();
}

} // namespace rezuror
