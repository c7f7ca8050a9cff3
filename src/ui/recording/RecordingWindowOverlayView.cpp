/*
 * Keeps one child widget that matches the view model's style and content, and hands it the model's
 * whole state after every change. The changed signal leads to refresh, which asks selectionFor
 * which kind is wanted, swaps the child if needed and then pushes the state into it. A change of
 * look goes through remake, which forces a swap. selection_ and current_ must change together,
 * because refresh casts current_ to a concrete class on the word of selection_ alone.
 */
#include "ui/recording/RecordingWindowOverlayView.h"

#include "ui/kit/WidgetRetirement.h"
#include "ui/kit/ZanCalmAppearance.h"
#include "ui/recording/ClassicLiveTranslationWindowView.h"
#include "ui/recording/ClassicMeetingRecordingWindowView.h"
#include "ui/recording/ClassicRecordingWindowView.h"
#include "ui/recording/MiniRecordingWindowView.h"
#include "ui/recording/RecordingWindowOverlayViewModel.h"

#include <QResizeEvent>

namespace rezuror {

namespace {

// Style comes before content: mini returns at once, so a mini window keeps its view when the
// content turns from a dictation into a meeting, while a classic one swaps.
RecordingWindowOverlayView::Selection selectionFor(const RecordingWindowOverlayViewModel& model)
{
    using Selection = RecordingWindowOverlayView::Selection;
    switch (model.style()) {
    case RecordingWindowStyle::none:
        return Selection::nothing;
    case RecordingWindowStyle::mini:
        return Selection::mini;
    case RecordingWindowStyle::classic:
        break;
    }
    if (std::holds_alternative<RecordingWindowContent::Translation>(model.content().value))
        return Selection::classicTranslation;
    if (std::holds_alternative<RecordingWindowContent::Meeting>(model.content().value))
        return Selection::classicMeeting;
    // Whatever is neither translation nor meeting counts as a dictation. refresh then calls
    // std::get for Dictation, which throws on any other alternative, so a new kind of content
    // needs its own case here first.
    return Selection::classicDictation;
}

} // namespace

RecordingWindowOverlayView::RecordingWindowOverlayView(RecordingWindowOverlayViewModel& viewModel,
                                                       platform::Pasteboard* pasteboard,
                                                       QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), pasteboard_(pasteboard)
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&viewModel_, &RecordingWindowOverlayViewModel::changed, this,
            &RecordingWindowOverlayView::refresh);
    connect(&ZanCalmAppearance::shared(), &ZanCalmAppearance::lookChanged, this,
            &RecordingWindowOverlayView::remake);
    // The model emits only from its setters, so the state it already holds has to be drawn by hand
    // once.
    refresh();
}

void RecordingWindowOverlayView::remake()
{
    // The window views take their colours and fonts when they are made: the one shown goes
    // (once this event is over, like any retired view) for one made in the new look.
    retireWidget(current_);
    // Clearing both fields makes refresh build a view even though the wanted kind is the same as
    // before.
    current_ = nullptr;
    selection_ = Selection::nothing;
    refresh();
}

void RecordingWindowOverlayView::refresh()
{
    const Selection wanted = selectionFor(viewModel_);
    // A swap is due when the kind changes, or when a view is wanted and none exists. On the first
    // build and after remake, retireWidget receives a null pointer, so it has to accept one.
    if (wanted != selection_ || (wanted != Selection::nothing && !current_)) {
        // The view of the old look goes once this event is over (its own button's press may
        // be what changed the look, and a screen reader may be reading it).
        retireWidget(current_);
        current_ = nullptr;
        selection_ = wanted;
        switch (wanted) {
        case Selection::nothing:
            break;
        case Selection::classicDictation:
            current_ = new ClassicRecordingWindowView(this);
            break;
        case Selection::classicTranslation:
            current_ = new ClassicLiveTranslationWindowView(pasteboard_, this);
            break;
        case Selection::classicMeeting:
            current_ = new ClassicMeetingRecordingWindowView(this);
            break;
        case Selection::mini:
            current_ = new MiniRecordingWindowView(this);
            break;
        }
        // A child added to a parent that is already visible stays hidden until show is called;
        // placing it first means it appears at its final size.
        if (current_) {
            placeCurrent();
            current_->show();
        }
    }
    const auto& model = viewModel_;
    // Runs after a swap as well as on plain changes, so a new view gets its state in the same
    // call. The casts and std::get hold because selection_ was worked out from this same content a
    // moment ago.
    switch (selection_) {
    case Selection::nothing:
        break;
    case Selection::classicDictation: {
        auto* view = static_cast<ClassicRecordingWindowView*>(current_);
        const auto& dictation = std::get<RecordingWindowContent::Dictation>(model.content().value);
        view->setOnCloseRequested(model.onCloseRequested);
        view->setOnStopRequested(model.onStopRequested);
        view->setState(
            {model.phase(), model.feedback(), dictation.transcribedText, dictation.deliveryWay});
        break;
    }
    case Selection::classicTranslation: {
        auto* view = static_cast<ClassicLiveTranslationWindowView*>(current_);
        const auto& translation =
            std::get<RecordingWindowContent::Translation>(model.content().value);
        // The chrome flag is passed inverted: the model's default of false reaches the view as
        // true.
        view->setState({model.phase(), model.feedback(), translation.segments,
                        translation.originalText, translation.translatedText,
                        model.liveTranslationWindowFontSize(), !model.usesStandardWindowChrome()},
                       {model.onStopRequested, model.onCloseRequested});
        break;
    }
    case Selection::classicMeeting: {
        auto* view = static_cast<ClassicMeetingRecordingWindowView*>(current_);
        const auto& meeting = std::get<RecordingWindowContent::Meeting>(model.content().value);
        view->setState({model.phase(), model.feedback(), meeting.segments},
                       model.onMeetingWindowToggleRequested, model.onCloseRequested);
        break;
    }
    // Mini takes the whole content instead of one alternative, since selectionFor picks it
    // whatever the content holds.
    case Selection::mini:
        static_cast<MiniRecordingWindowView*>(current_)->setState(
            {model.phase(), model.feedback(), model.content()});
        break;
    }
    // The panel speaks with the voice of the window it shows.
    if (current_)
        setAccessibleName(current_->accessibleName());
}

void RecordingWindowOverlayView::resizeEvent(QResizeEvent*)
{
    // No layout manages the child, so it has to be placed again on each resize.
    placeCurrent();
}

// For example, an overlay of 700 × 286 puts the 360 × 240 meeting card at (170, 23); the other
// views fill the overlay.
void RecordingWindowOverlayView::placeCurrent()
{
    if (!current_)
        return;
    // The meeting card keeps its own 360 × 240 frame, centred.
    if (selection_ == Selection::classicMeeting)
        current_->move((width() - current_->width()) / 2, (height() - current_->height()) / 2);
    else
        current_->setGeometry(rect());
}

} // namespace rezuror
