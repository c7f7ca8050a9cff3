/*
 * Builds the widgets of the dictation card once, in the constructor, and from then on only refills
 * them. A new presentation comes in through setState, is kept in state_, and apply carries it to
 * the labels, bars, chips and buttons. The rounded background is painted separately from a cached
 * drawing that is renewed when the border colour changes. Hovering touches nothing but the close
 * button's visibility. Clicks leave through the two callbacks, and the phase held in state_
 * decides which one the footer button calls.
 */
#include "ui/recording/ClassicRecordingWindowView.h"

#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanIcon.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/recording/OverlayWaveformBarsView.h"
#include "ui/recording/RecordingWindowColors.h"
#include "ui/recording/RecordingWindowFonts.h"
#include "ui/recording/RecordingWindowWidgets.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace rezuror {

namespace Palette = ZanCalmDesign::Palette;
namespace W = RecordingWindowWidgets;
using Fonts = RecordingWindowFonts;

namespace {

// Used as it stands, whereas the sizes in the layout go through Fonts::length.
constexpr double cornerRadius = 28;

// A chip: icon and one line of text on a small capsule. Returns the capsule; the label and
// the icon come back through the pointers.
QWidget* chip(ZanIconName name, const QString& title, QLabel** label, ZanIcon** iconOut = nullptr)
{
    // Created without a parent: the layout the caller adds it to gives it one, as the row below
    // does for the icon and the label.
    auto* capsule = new RoundedSurface(-1, Palette::surfaceStrong(), Palette::strokeStrong(), 0.8);
    auto* row = new QHBoxLayout(capsule);
    row->setContentsMargins(Fonts::margins(8, 4, 8, 4));
    row->setSpacing(Fonts::length(5));
    auto* icon =
        W::icon(name, Fonts::length(11), QStringLiteral("media-record"), Palette::textSecondary());
    row->addWidget(icon);
    *label = W::label(title, Fonts::system(10, QFont::DemiBold), Palette::textSecondary());
    row->addWidget(*label);
    // Asked for only by the third chip, whose icon apply may have to replace.
    if (iconOut)
        *iconOut = icon;
    return capsule;
}

// White on red with an invisible outline while recording, the neutral capsule otherwise. Font,
// padding and stroke width are the same in both.
PlainCapsuleButton::Look footerLook(bool recording)
{
    PlainCapsuleButton::Look look;
    look.font = Fonts::system(13, QFont::Bold);
    look.text = recording ? QColor(Qt::white) : Palette::textPrimary();
    look.fill = recording ? RecordingWindowColors::rgb(0.95, 0.25, 0.25) : Palette::surfaceStrong();
    look.stroke = recording ? QColor(Qt::transparent) : Palette::strokeStrong();
    look.strokeWidth = 0.8;
    look.horizontalPadding = Fonts::length(14);
    return look;
}

} // namespace

ClassicRecordingWindowView::ClassicRecordingWindowView(QWidget* parent) : QWidget(parent)
{
    // paintEvent fills only the rounded shape, so the corners outside it let the desktop show
    // through.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    // The room between and around the elements, and their fixed sizes, grow with the
    // desktop's font as the texts do.
    column->setContentsMargins(Fonts::margins(18, 16, 18, 16));
    column->setSpacing(Fonts::length(14));

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(Fonts::length(14));
    // The 28 on the right adds to the column's 18 and keeps the elapsed time clear of the close
    // button, which floats over that corner outside the layout.
    header->setContentsMargins(Fonts::margins(0, 0, 28, 0));
    statusDot_ = new Dot(Fonts::length(9), Palette::textTertiary());
    header->addWidget(statusDot_);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(Fonts::length(2));
    title_ = W::label(QString(), Fonts::system(18, QFont::Bold), Palette::textPrimary());
    subtitle_ = W::label(QString(), Fonts::system(14, QFont::Medium), Palette::textSecondary());
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    header->addLayout(titles);
    header->addStretch(1);
    auto* capsule = new RoundedSurface(-1, Palette::surfaceStrong(), Palette::strokeStrong(), 0.8);
    auto* capsuleRow = new QHBoxLayout(capsule);
    capsuleRow->setContentsMargins(Fonts::margins(18, 8, 18, 8));
    bars_ = new OverlayWaveformBarsView(18, Palette::textPrimary(),
                                        RecordingWindowColors::rgb(0.149, 0.141, 0.18, 0.18));
    bars_->setFixedSize(Fonts::size(190, 36));
    capsuleRow->addWidget(bars_);
    header->addWidget(capsule);
    elapsed_ =
        W::label(QString(), Fonts::monospaced(18, QFont::DemiBold), Palette::textSecondary());
    header->addWidget(elapsed_);
    column->addLayout(header);

    // Draft card.
    auto* card =
        new RoundedSurface(Fonts::length(15), Palette::shell(), Palette::strokeStrong(), 1);
    card->setMinimumHeight(Fonts::length(148));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(Fonts::margins(20, 18, 20, 18));
    cardColumn->setSpacing(Fonts::length(10));
    auto* eyebrowRow = new QHBoxLayout;
    eyebrowRow->setSpacing(Fonts::length(8));
    QFont eyebrowFont = Fonts::system(12, QFont::Bold);
    eyebrowFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    eyebrow_ = W::label(QString(), eyebrowFont, RecordingWindowColors::blue());
    draftStatus_ = W::label(QString(), Fonts::system(14, QFont::Medium), Palette::textTertiary());
    eyebrowRow->addWidget(eyebrow_);
    eyebrowRow->addWidget(draftStatus_);
    eyebrowRow->addStretch(1);
    cardColumn->addLayout(eyebrowRow);
    text_ = W::label(QString(), Fonts::system(25), Palette::textTertiary());
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The result is printed larger than the panel's height was measured for; what does not
    // fit scrolls instead of being cut off.
    auto* textArea = new QScrollArea;
    textArea->setFrameShape(QFrame::NoFrame);
    textArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The label takes the width of the viewport, so its word wrap has a width to wrap at. With the
    // horizontal bar off, a wider label would have text nobody could reach.
    textArea->setWidgetResizable(true);
    textArea->setWidget(text_);
    W::paintScrollAreaWith(textArea, Palette::shell());
    cardColumn->addWidget(textArea, 1);
    // The wording never changes; apply only shows or hides it.
    closeHint_ = W::label(closeWhileTranscribingText, Fonts::system(11, QFont::Medium),
                          Palette::textSecondary());
    closeHint_->setWordWrap(true);
    cardColumn->addWidget(closeHint_);
    // Where the result went, in the place of the closing hint, which a result does not show.
    deliveryWay_ = W::label(QString(), Fonts::system(11, QFont::Medium), Palette::textSecondary());
    deliveryWay_->setWordWrap(true);
    deliveryWay_->setObjectName(QStringLiteral("recording.deliveryWay"));
    cardColumn->addWidget(deliveryWay_);
    // The card takes all spare height; header and footer keep their own.
    column->addWidget(card, 1);

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(Fonts::length(8));
    // chip writes the label through this pointer unchecked, so one must be passed, though this
    // text is never changed afterwards.
    QLabel* microphone = nullptr;
    footer->addWidget(chip(ZanIconName::mic, QStringLiteral("Microphone"), &microphone));
    footer->addWidget(chip(ZanIconName::waveform, QString(), &levelChip_));
    footer->addStretch(1);
    // The box is kept as well as its parts, because swapping the icon goes through the box's
    // layout.
    thirdChipBox_ = chip(ZanIconName::keyboard, QString(), &thirdChip_, &thirdChipIcon_);
    footer->addWidget(thirdChipBox_);
    // Title and look are placeholders that apply sets again at the end of the constructor.
    footerButton_ = new PlainCapsuleButton(QStringLiteral("Close"), footerLook(false));
    connect(footerButton_, &QAbstractButton::clicked, this, [this] { footerButtonPressed(); });
    footer->addWidget(footerButton_);
    column->addLayout(footer);

    // A direct child in no layout: resizeEvent places it, and apply raises it above its siblings.
    closeButton_ = new CloseCircleButton(Fonts::length(22), Fonts::length(22), Fonts::length(8),
                                         QStringLiteral("Close recording window"), this);
    // The callback is looked up at the click, so it may be set or exchanged at any time after
    // construction.
    connect(closeButton_, &QAbstractButton::clicked, this, [this] {
        if (onCloseRequested_)
            onCloseRequested_();
    });
    // Must stay last: apply uses the widget pointers without checking them, so a widget it fills
    // has to be created above.
    apply();
}

// In the ready phase the button appears only under the pointer; in any other phase it is there
// without hovering.
bool ClassicRecordingWindowView::isCloseButtonShown() const
{
    return isHovering_ || state_.phase != RecordingWindowPhase::ready;
}

// Does not compare the old state with the new one; sparing needless redraws is left to the steps
// of apply and the widgets it calls.
void ClassicRecordingWindowView::setState(const ClassicRecordingWindowPresentation& state)
{
    state_ = state;
    apply();
}

// Brings every widget in line with state_. It runs for each change, level changes while speaking
// included, so costly steps compare first and act only on a difference.
void ClassicRecordingWindowView::apply()
{
    const auto& s = state_;
    const bool recording = s.phase == RecordingWindowPhase::recording;
    statusDot_->setColour(s.statusColor());
    statusDot_->setGlow(recording ? 8 : 2, 0.7);
    W::setLabel(title_, s.headerTitle(), Palette::textPrimary());
    W::setLabel(subtitle_, s.headerSubtitle(), Palette::textSecondary());
    bars_->setLevel(s.barsLevel());
    W::setLabel(elapsed_, s.feedback.elapsedDisplayString(), Palette::textSecondary());
    W::setLabel(eyebrow_, s.draftEyebrow(), RecordingWindowColors::blue());
    W::setLabel(draftStatus_, s.draftStatus(), Palette::textTertiary());
    // The text is heavier while transcribing. Setting a font makes the label lay itself out again,
    // hence the comparison before it.
    const QFont textFont = Fonts::system(
        25, s.phase == RecordingWindowPhase::transcribing ? QFont::DemiBold : QFont::Normal);
    if (text_->font() != textFont)
        text_->setFont(textFont);
    W::setLabel(text_, s.displayText(), s.displayTextColor());
    // Closing hides the window and leaves the transcription to finish; the user is told so
    // while it runs, since the text then lands without the window.
    closeHint_->setVisible(s.phase == RecordingWindowPhase::transcribing && !s.transcribedText);
    // Needs a final text: a delivery way without one stays unsaid. A text that is present but
    // empty counts here, unlike in hasText. The closing hint needs the text to be absent, so the
    // two are never shown together.
    const QString way = s.transcribedText ? s.deliveryWay.value_or(QString()) : QString();
    W::setLabel(deliveryWay_, way, Palette::textSecondary());
    if (deliveryWay_->accessibleName() != way)
        deliveryWay_->setAccessibleName(way);
    // A hidden label takes no room in the card, so an empty way leaves no gap under the text.
    deliveryWay_->setVisible(!way.isEmpty());
    W::setLabel(levelChip_, s.audioLevelText(), Palette::textSecondary());
    W::setLabel(thirdChip_, s.thirdChipTitle(), Palette::textSecondary());
    // The icon is chosen at construction; a new one replaces it when the look changes.
    if (thirdChipIcon_->name() != s.thirdChipIcon()) {
        auto* replacement = W::icon(s.thirdChipIcon(), Fonts::length(11), QStringLiteral("media-record"),
                                    Palette::textSecondary());
        thirdChipBox_->layout()->replaceWidget(thirdChipIcon_, replacement);
        // replaceWidget takes the old icon out of the layout but leaves it a child of the chip, so
        // it is disposed of separately, before the only pointer to it is overwritten.
        retireWidget(thirdChipIcon_);
        thirdChipIcon_ = replacement;
    }
    footerButton_->setTitle(s.footerButtonTitle(), footerLook(recording));
    // The phase may have changed without the pointer moving, so the hover handlers alone would not
    // keep this right.
    closeButton_->setVisible(isCloseButtonShown());
    closeButton_->raise();
    if (accessibleName() != s.accessibilityLabel())
        setAccessibleName(s.accessibilityLabel());
    // shownBorder_ starts as an invalid colour, so the first valid one counts as a change. The
    // cached background holds the border, and update alone would paint the old one again.
    if (s.cardBorderColor() != shownBorder_) {
        shownBorder_ = s.cardBorderColor();
        background_.invalidate();
        update();
    }
}

// While recording the button stops and does not also close. Without a stop callback it falls
// through to closing, as it does in every other phase.
void ClassicRecordingWindowView::footerButtonPressed()
{
    if (state_.phase == RecordingWindowPhase::recording && onStopRequested_) {
        onStopRequested_();
        return;
    }
    if (onCloseRequested_)
        onCloseRequested_();
}

void ClassicRecordingWindowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The border is captured by value, and the drawing runs only when the cache needs renewing,
    // not at each repaint.
    background_.paint(painter, *this, [border = shownBorder_](QPainter& canvas, const QRectF& area) {
        // The pen is 1 wide and centred on the path. In an area 700 wide the path runs from 0.5 to
        // 699.5, so the stroke fills 0 to 1 and 699 to 700 and is not cut off at the edge.
        const QRectF card = area.adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(card, cornerRadius, cornerRadius);
        canvas.fillPath(path, Palette::surface());
        canvas.setPen(QPen(border, 1));
        canvas.drawPath(path);
    });
}

// Keeps the button in the top right corner. With unscaled lengths, a view 700 wide and a button 22
// wide, x is 700 - 9 - 22 = 669.
void ClassicRecordingWindowView::resizeEvent(QResizeEvent*)
{
    closeButton_->move(width() - Fonts::length(9) - closeButton_->width(), Fonts::length(9));
}

void ClassicRecordingWindowView::enterEvent(QEnterEvent*)
{
    isHovering_ = true;
    closeButton_->setVisible(isCloseButtonShown());
}

// Qt sends no leave event when the pointer moves onto a child widget, so the button does not
// vanish as the pointer reaches it.
void ClassicRecordingWindowView::leaveEvent(QEvent*)
{
    isHovering_ = false;
    closeButton_->setVisible(isCloseButtonShown());
}

} // namespace rezuror
