/*
 * Shows a running translation as two columns, the heard text on the left and its translation on
 * the right, between a header with the controls and a footer. The constructor builds the fixed
 * parts; after that setState is the way in, storing the state and the callbacks and calling
 * rebuildRows. The rows are derived from the stored state whenever they are needed, so the list
 * and the copied text come from the same source. Row widgets are reused by position, and a
 * floating close button depends on both the state and the mouse.
 */
#include "ui/recording/ClassicLiveTranslationWindowView.h"

#include "platform/pasteboard/Pasteboard.h"
#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanIcon.h"
#include "ui/recording/RecordingWindowColors.h"
#include "ui/recording/RecordingWindowFonts.h"
#include "ui/recording/RecordingWindowWidgets.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace rezuror {

namespace Colors = RecordingWindowColors;
namespace W = RecordingWindowWidgets;
using Fonts = RecordingWindowFonts;

namespace {

QColor translationAccent()
{
    return Colors::rgb(0.443, 0.367, 0.827);
}

// The inset sits in a holder around the line, so a layout without margins can still show a line
// that stops short of its edges. Line and holder are both fixed at one pixel.
QWidget* hairline(int leftInset = 0, int rightInset = 0)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(leftInset, 0, rightInset, 0);
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Colors::hairline());
    line->setPalette(palette);
    row->addWidget(line);
    holder->setFixedHeight(1);
    return holder;
}

// A height of 0 or less leaves the band free to grow, which the list and the area around it need;
// the header and footer pass a fixed one.
QWidget* whiteBand(int height)
{
    auto* band = new QWidget;
    band->setAutoFillBackground(true);
    QPalette palette = band->palette();
    palette.setColor(QPalette::Window, Colors::card());
    band->setPalette(palette);
    if (height > 0)
        band->setFixedHeight(height);
    return band;
}

// The vertical Minimum policy lets the label grow but not shrink below its size hint, so a layout
// cannot squeeze wrapped text.
QLabel* wrapping(const QString& text, const QFont& font, const QColor& colour)
{
    auto* label = W::label(text, font, colour);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return label;
}

// Three points above the chosen size, but at least 18: a size of 14 gives 18, and 20 gives 23.
double heardSize(double fontSize)
{
    return std::max(fontSize + 3, 18.0);
}

// Four points above the chosen size, but at least 19. Both floors stop mattering at a size of 15,
// so the translation is one point larger than the heard text at any setting: 19 against 18 for 14,
// and 24 against 23 for 20.
double translationSize(double fontSize)
{
    return std::max(fontSize + 4, 19.0);
}

} // namespace

// The pasteboard may be null; "Copy all" then does nothing. The closing rebuildRows relies on the
// clock label, the row layout and the close button, so these have to exist before it runs.
ClassicLiveTranslationWindowView::ClassicLiveTranslationWindowView(platform::Pasteboard* pasteboard,
                                                                   QWidget* parent)
    : QWidget(parent), pasteboard_(pasteboard)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Colors::card());
    setPalette(palette);
    setAccessibleName(QStringLiteral("Live translation window"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = whiteBand(84);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 0, 24, 0);
    headerRow->setSpacing(18);
    auto* tile = new RoundedSurface(
        13, Colors::themed(Colors::rgb(0.941, 0.929, 1.0), Colors::rgb(0.23, 0.20, 0.35)),
        Qt::transparent, 0);
    tile->setFixedSize(46, 46);
    // The icon is placed by hand, without a layout: 13 + 20 + 13 fills the tile's 46 pixels, which
    // centres it.
    W::icon(ZanIconName::globe, 20, QStringLiteral("applications-internet"), translationAccent(),
            tile)
        ->move(13, 13);
    headerRow->addWidget(tile);
    // Also hands back the clock label through elapsed_, which rebuildRows updates with the
    // recording time.
    auto* titles =
        W::titleOverClock(QStringLiteral("Live translation"), Fonts::system(18, QFont::Bold), 7, 7,
                          Fonts::monospaced(15, QFont::DemiBold), &elapsed_);
    headerRow->addLayout(titles);
    // The pair is fixed: the chip reads the same whatever languages are translated.
    auto* chip = new RoundedSurface(-1, Colors::chipFill(), Qt::transparent, 0);
    chip->setFixedHeight(42);
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(18, 0, 18, 0);
    chipRow->setSpacing(12);
    chipRow->addWidget(
        W::label(QStringLiteral("한국어"), Fonts::system(17, QFont::Bold), Colors::ink()));
    chipRow->addWidget(
        W::label(QStringLiteral("⇄"), Fonts::system(14, QFont::Bold), translationAccent()));
    chipRow->addWidget(
        W::label(QStringLiteral("English"), Fonts::system(17, QFont::Bold), Colors::ink()));
    headerRow->addWidget(chip);
    headerRow->addStretch(1);
    PlainCapsuleButton::Look copyLook;
    copyLook.font = Fonts::system(16, QFont::Bold);
    copyLook.text = Colors::ink();
    copyLook.fill = Colors::card();
    copyLook.stroke = Colors::hairline();
    copyLook.strokeWidth = 1;
    copyLook.radius = 10;
    copyLook.horizontalPadding = 15;
    copyLook.height = 42;
    auto* copyAll = new PlainCapsuleButton(QStringLiteral("Copy all"), copyLook);
    copyAll->setLeadingIcon(ZanIconName::copy, 15, QStringLiteral("edit-copy"));
    connect(copyAll, &QAbstractButton::clicked, this, [this] { copyAllText(); });
    headerRow->addWidget(copyAll);
    PlainCapsuleButton::Look stopLook;
    stopLook.font = Fonts::system(17, QFont::Bold);
    stopLook.text = Qt::white;
    stopLook.fill = translationAccent();
    stopLook.radius = 11;
    stopLook.horizontalPadding = 24;
    stopLook.height = 46;
    auto* stop = new PlainCapsuleButton(QStringLiteral("Stop"), stopLook);
    connect(stop, &QAbstractButton::clicked, this, [this] { stopPressed(); });
    headerRow->addWidget(stop);
    column->addWidget(header);
    column->addWidget(hairline());

    // List.
    auto* grid = whiteBand(0);
    auto* gridColumn = new QVBoxLayout(grid);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    gridColumn->setSpacing(0);
    auto* captions = new QHBoxLayout;
    captions->setContentsMargins(0, 20, 0, 12);
    captions->setSpacing(0);
    QFont captionFont = Fonts::system(14, QFont::Bold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.8);
    auto* heardCaption = W::label(QStringLiteral("HEARD · KOREAN"), captionFont, Colors::faint());
    auto* translationCaption =
        W::label(QStringLiteral("TRANSLATION · ENGLISH"), captionFont, translationAccent());
    for (QLabel* caption : {heardCaption, translationCaption}) {
        caption->setContentsMargins(24, 0, 24, 0);
        // Ignored drops the text's width from the calculation, so the equal stretch gives both
        // captions half of the row. The row cells use the same policy, stretch and 24-pixel
        // margins, which puts each caption over its column.
        caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        captions->addWidget(caption, 1);
    }
    gridColumn->addLayout(captions);
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    // The list takes the width of the viewport, which makes long texts wrap instead of running out
    // to the side, where there is no scroll bar.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = whiteBand(0);
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 24);
    rows_->setSpacing(0);
    scroll_->setWidget(list_);
    W::paintScrollAreaWith(scroll_, Colors::card());
    // The end of the list stays in view while it grows.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int maximum) { scroll_->verticalScrollBar()->setValue(maximum); });
    gridColumn->addWidget(scroll_, 1);
    column->addWidget(grid, 1);
    column->addWidget(hairline());

    // Footer.
    auto* footer = whiteBand(44);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(24, 0, 24, 0);
    footerRow->setSpacing(10);
    footerRow->addWidget(new Dot(8, translationAccent()));
    footerRow->addWidget(
        W::label(QStringLiteral("Translating speech in real time · Google Translation"),
                 Fonts::system(15, QFont::Medium), Colors::muted()));
    footerRow->addStretch(1);
    // A label only: nothing pauses.
    footerRow->addWidget(
        W::label(QStringLiteral("Pause"), Fonts::system(15, QFont::DemiBold), Colors::faint()));
    auto* keyCap = new RoundedSurface(7, Colors::card(), Colors::hairline(), 1);
    auto* keyRow = new QHBoxLayout(keyCap);
    keyRow->setContentsMargins(9, 4, 9, 4);
    auto* keys =
        W::label(QStringLiteral("Ctrl+Enter"), Fonts::monospaced(13, QFont::Bold), Colors::muted());
    // The return glyph comes from a fallback font with a tall line; the cap keeps the
    // height of its own text.
    keys->setFixedHeight(QFontMetrics(Fonts::monospaced(13, QFont::Bold)).height());
    keyRow->addWidget(keys);
    // Keeps the cap at the size of its text; otherwise the row could stretch it to the footer's
    // height.
    keyCap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    footerRow->addWidget(keyCap);
    column->addWidget(footer);

    // A direct child placed by coordinates and not part of the column, so it floats over the
    // header without taking room there.
    closeButton_ =
        new CloseCircleButton(24, 12, 7, QStringLiteral("Close translation window"), this);
    // The callback is looked up at the click, so the one from the latest setState is used.
    connect(closeButton_, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.onCloseRequested)
            callbacks_.onCloseRequested();
    });
    closeButton_->move(4, 4);
    closeButton_->hide();
    rebuildRows();
}

// Replaces the state and all callbacks together: one left unset in this call is gone, even if an
// earlier call had provided it.
void ClassicLiveTranslationWindowView::setState(const State& state, Callbacks callbacks)
{
    state_ = state;
    callbacks_ = std::move(callbacks);
    rebuildRows();
}

// Computed anew on each call and not cached, so the result matches the state as it is now.
std::vector<LiveTranslationWindowRow> ClassicLiveTranslationWindowView::translationRows() const
{
    return LiveTranslationWindowRows::translationRows(state_.segments, state_.originalText,
                                                      state_.translatedText, state_.phase);
}

// Copies from the rows' data rather than from the labels, so what is copied does not depend on
// what is scrolled into view.
void ClassicLiveTranslationWindowView::copyAllText()
{
    const auto rows = translationRows();
    // Nothing to copy: the user's own clipboard stays as it was.
    if (rows.empty() || !pasteboard_)
        return;
    pasteboard_->clearContents();
    pasteboard_->setString(LiveTranslationWindowRows::copyAllText(rows));
}

// Both conditions are needed: the state has to ask for the button, and the mouse has to be over
// the window.
bool ClassicLiveTranslationWindowView::isCloseButtonShown() const
{
    return state_.showsFloatingCloseButton && isHovering_;
}

// Without a stop callback the button acts as a close request. At most one of the two runs, and
// with neither set the press does nothing.
void ClassicLiveTranslationWindowView::stopPressed()
{
    if (callbacks_.onStopRequested)
        callbacks_.onStopRequested();
    else if (callbacks_.onCloseRequested)
        callbacks_.onCloseRequested();
}

// Builds an empty row: a separator above two cells, with the heard text and its time on the left
// and the translation and its status on the right. Texts and the fonts of the two wrapping labels
// are provisional, since rebuildRows sets them right after. The holder has no parent until it is
// inserted into the list.
ClassicLiveTranslationWindowView::ShownRow ClassicLiveTranslationWindowView::makeRow()
{
    ShownRow made;
    made.holder = new QWidget;
    auto* stack = new QVBoxLayout(made.holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    made.separator = hairline(24, 24);
    stack->addWidget(made.separator);
    auto* row = new QWidget;
    auto* cells = new QHBoxLayout(row);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(0);
    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(24, 22, 24, 22);
    leftColumn->setSpacing(12);
    made.original = wrapping(QString(), font(), Colors::muted());
    leftColumn->addWidget(made.original);
    made.timestamp =
        W::label(QString(), Fonts::monospaced(14, QFont::Bold), Colors::rgb(0.745, 0.741, 0.792));
    leftColumn->addWidget(made.timestamp);
    // The stretch takes up spare height, so in a row where the other cell is taller the text stays
    // at the top.
    leftColumn->addStretch(1);
    auto* right = new QWidget;
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(24, 22, 24, 22);
    rightColumn->setSpacing(8);
    made.translation = wrapping(QString(), font(), Colors::muted());
    rightColumn->addWidget(made.translation);
    made.status = W::label(QString(), Fonts::system(13, QFont::DemiBold), Colors::muted());
    rightColumn->addWidget(made.status);
    rightColumn->addStretch(1);
    for (QWidget* cell : {left, right}) {
        // With the width ignored, a long sentence on one side cannot push the other side narrower.
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
        cells->addWidget(cell, 1);
    }
    stack->addWidget(row);
    return made;
}

// Brings the whole view in line with state_. Existing labels are updated rather than made again,
// so frequent state changes do not rebuild the list.
void ClassicLiveTranslationWindowView::rebuildRows()
{
    W::setLabel(elapsed_, state_.feedback.elapsedDisplayString(), Colors::muted());
    const QFont heardFont = Fonts::system(heardSize(state_.fontSize), QFont::Medium);
    const QFont translationFont = Fonts::system(translationSize(state_.fontSize), QFont::Bold);
    const auto rows = translationRows();

    // The placeholder and the closing stretch are made once, on the first call, and stay in the
    // layout. The row positions used below depend on the placeholder being item 0.
    if (!emptyRow_) {
        emptyRow_ = new QWidget;
        auto* row = new QHBoxLayout(emptyRow_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        emptyHeard_ = wrapping(QString(), heardFont, Colors::faint());
        emptyTranslation_ = wrapping(QString(), heardFont, Colors::faint());
        for (QLabel* label : {emptyHeard_, emptyTranslation_}) {
            label->setContentsMargins(24, 28, 24, 28);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
            row->addWidget(label, 1);
        }
        rows_->addWidget(emptyRow_);
        rows_->addStretch(1);
    }
    // While transcribing, the placeholder speaks of finishing instead of listening; it is visible
    // only when there are no rows.
    const bool finishing = state_.phase == RecordingWindowPhase::transcribing;
    emptyHeard_->setFont(heardFont);
    W::setLabel(emptyHeard_,
                finishing ? QStringLiteral("Finalizing transcript...")
                          : QStringLiteral("Listening for speech..."),
                Colors::faint());
    emptyTranslation_->setFont(Fonts::system(heardSize(state_.fontSize), QFont::Bold));
    W::setLabel(emptyTranslation_,
                finishing ? QStringLiteral("Finishing translation...")
                          : QStringLiteral("Translation will appear here..."),
                Colors::faint());
    emptyRow_->setVisible(rows.empty());

    // Rows are made for new positions and go, after this event, for positions no longer
    // shown; the others take their new texts. They stand between the placeholder and the
    // closing stretch.
    while (shownRows_.size() > rows.size()) {
        retireWidget(shownRows_.back().holder);
        shownRows_.pop_back();
    }
    while (shownRows_.size() < rows.size()) {
        shownRows_.push_back(makeRow());
        // The size already counts the new row, so the first one goes to index 1, right after the
        // placeholder, and the second to index 2; the stretch moves down behind them.
        rows_->insertWidget(static_cast<int>(shownRows_.size()), shownRows_.back().holder);
    }
    separatorCount_ = 0;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const LiveTranslationWindowRow& data = rows[index];
        ShownRow& shown = shownRows_[index];
        // The separator belongs to the top of its row, so the first row hides its own: three rows
        // show two lines.
        shown.separator->setVisible(index > 0);
        if (index > 0)
            ++separatorCount_;
        shown.original->setFont(heardFont);
        W::setLabel(shown.original, data.original,
                    data.isOriginalPartial ? Colors::faint() : Colors::muted());
        W::setLabel(shown.timestamp, data.timestamp, Colors::rgb(0.745, 0.741, 0.792));
        shown.translation->setFont(translationFont);
        W::setLabel(shown.translation, data.translation, data.translationColor);
        W::setLabel(shown.status, data.statusText.value_or(QString()), data.statusColor);
        // A hidden label takes no space, so a row without a status does not keep an empty line for
        // it.
        shown.status->setVisible(data.statusText.has_value());
        shown.holder->setAccessibleName(data.original);
        // A widget added to a window that is already visible would otherwise be shown only later,
        // from the event loop.
        shown.holder->show();
    }
    // The new state may have switched the button on or off while the mouse stayed where it was,
    // without an enter or leave event.
    closeButton_->setVisible(isCloseButtonShown());
}

// Moving on to a child such as a button or a label sends the window no leave event, so hovering
// lasts until the mouse leaves the window as a whole.
void ClassicLiveTranslationWindowView::enterEvent(QEnterEvent*)
{
    isHovering_ = true;
    closeButton_->setVisible(isCloseButtonShown());
    // The header covers the same corner, so the button has to stand above it to be seen and
    // clicked.
    closeButton_->raise();
}

void ClassicLiveTranslationWindowView::leaveEvent(QEvent*)
{
    isHovering_ = false;
    closeButton_->setVisible(isCloseButtonShown());
}

// No layout manages the button, so its place in the top left corner is set here by hand.
void ClassicLiveTranslationWindowView::resizeEvent(QResizeEvent*)
{
    closeButton_->move(4, 4);
}

} // namespace rezuror
