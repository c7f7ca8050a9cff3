/*
 * Turns a stream of presentation requests into the state of one floating panel. A request is
 * stored as pending, then applied on a later turn of the event loop or on the next live frame;
 * applying it fills the view model that the overlay view draws from, then sets the panel's chrome,
 * mouse handling, size and place. Hiding and showing a result act at once and drop whatever was
 * pending. The presentation last applied is remembered, because comparing with it decides whether
 * an update may take the short path that leaves the window's frame alone.
 */
#include "ui/recording/SystemRecordingWindowPresenter.h"

#include "dictation/RecordingWindowSettingsStores.h"
#include "ui/kit/ZanCalmAppearance.h"
#include "ui/recording/ClassicRecordingResultLayout.h"
#include "ui/recording/FloatingStatusPanel.h"
#include "ui/recording/RecordingWindowFonts.h"
#include "ui/recording/RecordingWindowGeometry.h"
#include "ui/recording/RecordingWindowMotion.h"
#include "ui/recording/RecordingWindowOverlayView.h"
#include "ui/recording/RecordingWindowOverlayViewModel.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>
#include <limits>

namespace rezuror {

namespace {

// A size of the windows' own measure on this desktop: scaled with its font, whole pixels.
QSize roundedSize(QSizeF size)
{
    // Scaling comes before rounding, and rounding goes up so that no fraction of a pixel is cut
    // from the content: 700 by 286 at a scale of 1.25 is 875 by 357.5 and becomes 875 by 358.
    size *= RecordingWindowFonts::scale();
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

// The window system's y of the primary screen's bottom edge: anchors measure up from it.
double flipLine()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 0;
    const QRect geometry = primary->geometry();
    // The sum is used because QRect::bottom() lies one pixel higher: for y 0 and height 1080 it
    // gives 1079, while the edge is at 1080.
    return geometry.y() + geometry.height();
}

} // namespace

// The saved anchor is read once, here; afterwards currentAnchor_ is the working copy, and a
// completed drag updates both it and the store. No panel exists yet: it is made by the first
// presentation or result that needs one.
SystemRecordingWindowPresenter::SystemRecordingWindowPresenter(
    RecordingWindowAnchorStoring& anchorStore, platform::Pasteboard* pasteboard, QObject* parent)
    : QObject(parent), anchorStore_(anchorStore), pasteboard_(pasteboard),
      viewModel_(std::make_unique<RecordingWindowOverlayViewModel>()),
      currentAnchor_(anchorStore.loadWindowAnchor())
{
    // The program's services outlive the application object; the window must go while the
    // display connection is still there.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { destroyPanel(); });
    // The view remakes itself in the new colours and fonts; the window takes the size they
    // need.
    connect(&ZanCalmAppearance::shared(), &ZanCalmAppearance::lookChanged, this,
            &SystemRecordingWindowPresenter::followLook);
}

SystemRecordingWindowPresenter::~SystemRecordingWindowPresenter()
{
    // Without an application object the window system is gone, and the window with it.
    onVisibilityChanged_ = nullptr; // its owner may be gone already
    if (QCoreApplication::instance())
        destroyPanel();
}

// Deleting the panel empties its QPointer by itself, but overlay_ is a plain pointer to a child
// that dies with the panel, so it is cleared by hand. The chrome is forgotten too, so that a panel
// made later gets its chrome set afresh. Visibility is reported last, when isVisible() already
// answers false.
void SystemRecordingWindowPresenter::destroyPanel()
{
    if (snapAnimation_)
        snapAnimation_->stop();
    delete panel_;
    overlay_ = nullptr;
    activeWindowChrome_.reset();
    reportVisibility();
}

void SystemRecordingWindowPresenter::setOnCloseRequested(std::function<void()> callback)
{
    // The callback is kept here as well as handed out, because the panel may not exist yet:
    // createPanelIfNeeded and configureChrome give it to the panel later.
    onCloseRequested_ = callback;
    viewModel_->onCloseRequested = callback;
    if (panel_)
        panel_->onCloseRequested = callback;
}

void SystemRecordingWindowPresenter::setOnStopRequested(std::function<void()> callback)
{
    onStopRequested_ = callback;
    viewModel_->onStopRequested = std::move(callback);
}

void SystemRecordingWindowPresenter::setOnMeetingWindowToggleRequested(
    std::function<void()> callback)
{
    onMeetingWindowToggleRequested_ = callback;
    viewModel_->onMeetingWindowToggleRequested = std::move(callback);
}

void SystemRecordingWindowPresenter::setOnVisibilityChanged(std::function<void(bool)> callback)
{
    onVisibilityChanged_ = std::move(callback);
}

FloatingStatusPanel* SystemRecordingWindowPresenter::panel() const
{
    return panel_;
}

bool SystemRecordingWindowPresenter::isVisible() const
{
    return panel_ && panel_->isVisible();
}

// Calls the visibility callback on changes only, so callers may use it freely after any show or
// hide. The new value is stored before the call; a callback that shows or hides the window again
// is therefore compared with the current state and not with the old one.
void SystemRecordingWindowPresenter::reportVisibility()
{
    const bool visible = isVisible();
    if (visible == reportedVisible_)
        return;
    reportedVisible_ = visible;
    if (onVisibilityChanged_)
        onVisibilityChanged_(visible);
}

void SystemRecordingWindowPresenter::present(RecordingWindowStyle style, RecordingWindowPhase phase,
                                             const RecordingLiveFeedbackState& feedback,
                                             const RecordingWindowContent& content)
{
    // Read before the pending state is replaced below: it tells whether that older state was
    // waiting for the live frame timer. If so and the new state changes, say, the phase, the timer
    // is stopped and the flag cleared, so that the new state is queued at once. If a call is
    // already queued, replacing the pending state is enough.
    const bool wasLiveFrameOnly =
        pendingPresentation_ && liveFrameTimer_ && liveFrameTimer_->isActive();
    pendingPresentation_ =
        withTranscriptionClock(PresentationState{style, phase, feedback, content});
    // A presentation that changes more than the live values does not wait for the frame.
    if (wasLiveFrameOnly && !changesOnlyLiveValues(*pendingPresentation_)) {
        liveFrameTimer_->stop();
        isPresentationScheduled_ = false;
    }
    if (isPresentationScheduled_)
        return;
    schedulePendingPresentation();
}

// Every presentation passes through here. While a transcription without text runs, outside a
// meeting, the elapsed time is replaced by the time since the first such presentation; further
// ones do not restart the count. Any other state stops the clock and passes unchanged.
SystemRecordingWindowPresenter::PresentationState
SystemRecordingWindowPresenter::withTranscriptionClock(PresentationState state)
{
    const auto* dictation = std::get_if<RecordingWindowContent::Dictation>(&state.content.value);
    const bool transcribing =
        state.phase == RecordingWindowPhase::transcribing &&
        !(dictation && dictation->transcribedText) &&
        !std::holds_alternative<RecordingWindowContent::Meeting>(state.content.value);
    if (!transcribing) {
        stopTranscriptionClock();
        return state;
    }
    if (!transcribingSince_.isValid())
        transcribingSince_.start();
    // Kept for the timer, which presents it again on each tick. That call comes back through this
    // method, which works out the new elapsed time and starts the single-shot timer again: at 2300
    // ms the next tick is due in 700 ms.
    transcribingPresentation_ = state;
    state.feedback.elapsedSeconds = double(transcribingSince_.elapsed()) / 1000.0;
    if (!transcriptionClock_) {
        transcriptionClock_ = new QTimer(this);
        transcriptionClock_->setSingleShot(true);
        connect(transcriptionClock_, &QTimer::timeout, this, [this] {
            // A copy is taken because present() reaches the assignment to
            // transcribingPresentation_ above while it still uses references to these fields.
            if (const auto shown = transcribingPresentation_)
                present(shown->style, shown->phase, shown->feedback, shown->content);
        });
    }
    // The next tick lands on the next whole second of the clock.
    transcriptionClock_->start(int(1000 - transcribingSince_.elapsed() % 1000));
    return state;
}

void SystemRecordingWindowPresenter::stopTranscriptionClock()
{
    // An invalid timer is what makes the next transcription count from zero again.
    transcribingSince_.invalidate();
    transcribingPresentation_.reset();
    if (transcriptionClock_)
        transcriptionClock_->stop();
}

// True when the state differs from the shown one in nothing but feedback values other than
// isVisible. It is false when nothing is recorded as shown or the panel is hidden, so the first
// presentation after a hide or a result is applied whole.
bool SystemRecordingWindowPresenter::changesOnlyLiveValues(const PresentationState& state) const
{
    return shownPresentation_ && isVisible() && shownPresentation_->style == state.style &&
           shownPresentation_->phase == state.phase &&
           shownPresentation_->content == state.content &&
           shownPresentation_->feedback.isVisible == state.feedback.isVisible;
}

void SystemRecordingWindowPresenter::schedulePendingPresentation()
{
    isPresentationScheduled_ = true;
    // Before the first applied presentation there is no time to measure from, so a full interval
    // is taken as passed and nothing waits. Later, a live update that comes 12 ms after the last
    // applied presentation waits the remaining 21 ms.
    const auto sinceFrame = std::chrono::milliseconds(sinceShownPresentation_.isValid()
                                                          ? sinceShownPresentation_.elapsed()
                                                          : liveFrameInterval.count());
    if (changesOnlyLiveValues(*pendingPresentation_) && sinceFrame < liveFrameInterval) {
        if (!liveFrameTimer_) {
            liveFrameTimer_ = new QTimer(this);
            liveFrameTimer_->setSingleShot(true);
            liveFrameTimer_->setTimerType(Qt::PreciseTimer);
            connect(liveFrameTimer_, &QTimer::timeout, this,
                    &SystemRecordingWindowPresenter::applyPendingPresentation);
        }
        liveFrameTimer_->start(liveFrameInterval - sinceFrame);
        return;
    }
    // The queued call runs after the current code has returned to the event loop, so presentations
    // made until then only replace the pending state, and the newest is the one applied.
    QPointer<SystemRecordingWindowPresenter> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->applyPendingPresentation();
        },
        Qt::QueuedConnection);
}

void SystemRecordingWindowPresenter::applyPendingPresentation()
{
    // A queued call that a hide emptied, or that an earlier call has served.
    if (!isPresentationScheduled_)
        return;
    // The flag is cleared before the state is applied, so that a presentation made from within
    // apply(), for example by the visibility callback, is scheduled anew and not lost.
    isPresentationScheduled_ = false;
    // Moving from an optional leaves it holding a moved-from value, so the reset that follows is
    // what really empties it.
    std::optional<PresentationState> state = std::move(pendingPresentation_);
    pendingPresentation_.reset();
    if (state)
        apply(*state);
}

void SystemRecordingWindowPresenter::apply(const PresentationState& state)
{
    // Style none has no window, and the mini style has none while merely ready. Both end in
    // hide(), and neither counts as applied.
    if (state.style == RecordingWindowStyle::none ||
        (state.style == RecordingWindowStyle::mini && state.phase == RecordingWindowPhase::ready)) {
        hide();
        return;
    }
    ++appliedPresentationCount_;
    // Must be worked out before shownPresentation_ is overwritten: afterwards the state would be
    // compared with itself, and a visible window would never be resized or restyled.
    const bool liveValuesOnly = changesOnlyLiveValues(state);
    shownPresentation_ = state;
    sinceShownPresentation_.start();
    if (liveValuesOnly) {
        // The window stays as it is, where it is: only the level and the clock move.
        viewModel_->setFeedback(state.feedback);
        nameAfterOverlay();
        return;
    }
    createPanelIfNeeded();
    {
        // One redraw for the four fields: the view never sees a half-written state.
        const QSignalBlocker quiet(viewModel_.get());
        viewModel_->setStyle(state.style);
        viewModel_->setPhase(state.phase);
        viewModel_->setFeedback(state.feedback);
    }
    // Set after the blocker has gone, so that a signal sent from here reaches the view with the
    // style, phase and feedback already in place.
    viewModel_->setContent(state.content);

    const bool isTranslation =
        state.style == RecordingWindowStyle::classic &&
        std::holds_alternative<RecordingWindowContent::Translation>(state.content.value);
    const Chrome chrome = isTranslation ? Chrome::liveTranslation : Chrome::floatingOverlay;
    // Read before configureChrome overwrites it; the difference shows below whether the
    // translation window is only now being entered.
    const std::optional<Chrome> previousChrome = activeWindowChrome_;
    configureChrome(chrome);

    const bool interactive = state.phase != RecordingWindowPhase::ready;
    // In the ready phase the panel lets the mouse through to whatever lies beneath it. In the
    // other phases it takes clicks, and the classic style can also be dragged.
    panel_->allowsContentInteraction = interactive;
    panel_->setIgnoresMouseEvents(!interactive);
    panel_->allowsDragging = state.style == RecordingWindowStyle::classic && interactive;
    if (panel_->allowsDragging) {
        QPointer<SystemRecordingWindowPresenter> self(this);
        panel_->onDragCompleted = [self](QPoint origin) {
            if (self)
                self->handleDragCompleted(origin);
        };
    } else {
        panel_->onDragCompleted = nullptr;
    }

    const QSize size = sizeFor(state.style, state.phase, state.content);
    if (chrome == Chrome::liveTranslation) {
        // Later presentations leave the ordinary window's frame to the user.
        if (previousChrome != Chrome::liveTranslation) {
            // The origin is computed from the size the panel really took, since the minimum set by
            // configureChrome can hold it above the size asked for.
            panel_->resize(size);
            if (const auto origin = targetOrigin(panel_->size()))
                panel_->move(*origin);
        }
    } else {
        if (panel_->size() != size)
            panel_->resize(size);
        // The live level keeps presenting while the user drags: the panel stays under the
        // pointer until the drop snaps it.
        if (const auto origin = targetOrigin(panel_->size()); origin && !panel_->isDragging())
            panel_->move(*origin);
    }
    orderFront();
}

void SystemRecordingWindowPresenter::createPanelIfNeeded()
{
    if (panel_)
        return;
    // The panel has no parent, so the presenter owns it and destroyPanel() must delete it. The
    // layout and the overlay belong to the panel.
    panel_ = new FloatingStatusPanel;
    // Only a starting size: both callers set the real one before the panel is shown.
    panel_->resize(700, 286);
    panel_->onCloseRequested = onCloseRequested_;
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 0, 0, 0);
    overlay_ = new RecordingWindowOverlayView(*viewModel_, pasteboard_, panel_);
    layout->addWidget(overlay_);
    QPointer<SystemRecordingWindowPresenter> self(this);
    panel_->onDragCompleted = [self](QPoint origin) {
        if (self)
            self->handleDragCompleted(origin);
    };
}

// Also called when the chrome stays the same, to renew the minimum size after a change of font or
// look. Switching the window's system chrome is therefore guarded by a comparison, while the other
// settings are simply written again.
void SystemRecordingWindowPresenter::configureChrome(Chrome chrome)
{
    const bool standard = chrome == Chrome::liveTranslation;
    viewModel_->setUsesStandardWindowChrome(standard);
    panel_->allowsActivation = standard;
    panel_->onCloseRequested = onCloseRequested_;
    if (activeWindowChrome_ != chrome)
        panel_->setUsesSystemWindowChrome(standard,
                                          standard ? QStringLiteral("Translation") : QString());
    // The translation window can be resized by the user, so it needs a lower limit. The overlay
    // has to drop that limit, or it could not shrink to its own smaller size after a translation.
    if (standard)
        panel_->setMinimumSize(roundedSize(RecordingWindowGeometry::liveTranslationMinimumSize(
            viewModel_->liveTranslationWindowFontSize())));
    else
        panel_->setMinimumSize(0, 0);
    panel_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Stored last, because the comparison above needs the earlier value.
    activeWindowChrome_ = chrome;
}

QSize SystemRecordingWindowPresenter::sizeFor(RecordingWindowStyle style,
                                              RecordingWindowPhase phase,
                                              const RecordingWindowContent& content) const
{
    return roundedSize(RecordingWindowGeometry::panelSize(
        style, phase, content, viewModel_->liveTranslationWindowFontSize()));
}

// The panel's own screen comes first, so a window dragged to another monitor is anchored there.
// The result is null only when there is no screen at all, and callers then leave the panel where
// it is.
QScreen* SystemRecordingWindowPresenter::screen() const
{
    if (panel_ && panel_->screen())
        return panel_->screen();
    if (QScreen* primary = QGuiApplication::primaryScreen())
        return primary;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.front();
}

// Gives the panel's top left corner in the window system's coordinates. The style is taken from
// the view model, so it must be set there before this is called. The mini style is placed within
// the whole screen, the others by the anchor within the area that docks and task bars leave free.
std::optional<QPoint> SystemRecordingWindowPresenter::targetOrigin(QSize frameSize) const
{
    QScreen* target = screen();
    if (!target)
        return std::nullopt;
    const double flip = flipLine();
    const QSizeF size(frameSize);
    QPointF origin;
    if (viewModel_->style() == RecordingWindowStyle::mini) {
        origin = RecordingWindowGeometry::miniOrigin(
            size, RecordingWindowGeometry::toScreenRect(QRectF(target->geometry()), flip));
    } else {
        origin = currentAnchor_.screenPoint(
            size, RecordingWindowGeometry::toScreenRect(QRectF(target->availableGeometry()), flip),
            RecordingWindowGeometry::edgeInset);
    }
    const QRectF placed = RecordingWindowGeometry::toWindowSystemRect(QRectF(origin, size), flip);
    // Rounded to the nearest pixel and not cut off, since coordinates can be negative on a screen
    // left of or above the primary one: -0.6 becomes -1, where a plain cast would give 0.
    return QPoint(static_cast<int>(std::lround(placed.x())),
                  static_cast<int>(std::lround(placed.y())));
}

// Visibility is reported last, so that the callback finds the panel already shown, raised and
// named.
void SystemRecordingWindowPresenter::orderFront()
{
    panel_->show();
    panel_->raise();
    nameAfterOverlay();
    reportVisibility();
}

void SystemRecordingWindowPresenter::nameAfterOverlay()
{
    // Every new name is announced to screen readers: only a changed one is set.
    if (panel_->accessibleName() != overlay_->accessibleName())
        panel_->setAccessibleName(overlay_->accessibleName());
}

void SystemRecordingWindowPresenter::hide()
{
    stopTranscriptionClock();
    pendingPresentation_.reset();
    // A call already in the event queue cannot be taken back; with this flag cleared it returns
    // without doing anything.
    isPresentationScheduled_ = false;
    shownPresentation_.reset();
    if (liveFrameTimer_)
        liveFrameTimer_->stop();
    if (panel_)
        panel_->hide();
    reportVisibility();
}

// Shows the result at once, without the event queue. Dropping the pending state and stopping both
// timers keeps a late level or clock update from replacing the text. With style none it returns
// first and leaves everything as it is.
void SystemRecordingWindowPresenter::showTranscriptionResult(const QString& text,
                                                             const QString& deliveryWay,
                                                             RecordingWindowStyle style)
{
    if (style == RecordingWindowStyle::none)
        return;
    stopTranscriptionClock();
    pendingPresentation_.reset();
    isPresentationScheduled_ = false;
    // The result is no presentation: the next one is drawn whole.
    shownPresentation_.reset();
    if (liveFrameTimer_)
        liveFrameTimer_->stop();
    createPanelIfNeeded();
    const QString displayText = ClassicRecordingResultLayout::displayText(text);
    {
        const QSignalBlocker quiet(viewModel_.get());
        viewModel_->setContent(RecordingWindowContent::dictationResult(
            displayText,
            deliveryWay.isEmpty() ? std::nullopt : std::optional<QString>(deliveryWay)));
        viewModel_->setStyle(style);
        // The phase stays at transcribing; it is the text in the content that marks the work as
        // finished, and withTranscriptionClock checks for the same text.
        viewModel_->setPhase(RecordingWindowPhase::transcribing);
    }
    viewModel_->setFeedback({});
    configureChrome(Chrome::floatingOverlay);
    panel_->allowsContentInteraction = true;
    panel_->setIgnoresMouseEvents(false);
    panel_->allowsDragging = style == RecordingWindowStyle::classic;
    const QSize size = resultSize(style, displayText);
    if (panel_->size() != size)
        panel_->resize(size);
    if (const auto origin = targetOrigin(panel_->size()))
        panel_->move(*origin);
    orderFront();
}

// The mini result has a fixed size. The classic one has a fixed width and a height that follows
// the text, which must be the display text, not the raw one.
QSize SystemRecordingWindowPresenter::resultSize(RecordingWindowStyle style,
                                                 const QString& displayText)
{
    if (style == RecordingWindowStyle::mini)
        return roundedSize(RecordingWindowGeometry::miniResultSize());
    return roundedSize(QSizeF(RecordingWindowGeometry::classicDictationSize().width(),
                              ClassicRecordingResultLayout::panelHeight(displayText)));
}

void SystemRecordingWindowPresenter::followLook()
{
    // A hidden panel takes its size from the next presentation.
    if (!panel_ || !panel_->isVisible())
        return;
    if (activeWindowChrome_ == Chrome::liveTranslation) {
        // The user's frame stays, grown to the new minimum if it is smaller.
        configureChrome(Chrome::liveTranslation);
        // Each side grows on its own: with a minimum of 520 by 300, a window of 500 by 400 becomes
        // 520 by 400.
        const QSize minimum = panel_->minimumSize();
        if (panel_->width() < minimum.width() || panel_->height() < minimum.height())
            panel_->resize(std::max(minimum.width(), panel_->width()),
                           std::max(minimum.height(), panel_->height()));
        return;
    }
    QSize size;
    // The panel is visible here, and of the ways to show it only a result leaves no shown
    // presentation, so an empty value identifies one.
    if (shownPresentation_) {
        size = sizeFor(viewModel_->style(), viewModel_->phase(), viewModel_->content());
    } else {
        // A result is shown: its text sets the height.
        const auto* dictation =
            std::get_if<RecordingWindowContent::Dictation>(&viewModel_->content().value);
        size = resultSize(viewModel_->style(), dictation && dictation->transcribedText
                                                   ? *dictation->transcribedText
                                                   : QString());
    }
    if (panel_->size() != size)
        panel_->resize(size);
    if (const auto origin = targetOrigin(panel_->size()); origin && !panel_->isDragging())
        panel_->move(*origin);
}

void SystemRecordingWindowPresenter::setLiveTranslationWindowFontSize(double size)
{
    // The comparison uses the clamped value, so two requests beyond the same limit count as one
    // and the second does nothing. Without a panel the new size just waits in the view model,
    // where configureChrome and sizeFor read it.
    const double clamped = LiveTranslationWindowSettings::clampedFontSize(size);
    if (clamped == viewModel_->liveTranslationWindowFontSize())
        return;
    viewModel_->setLiveTranslationWindowFontSize(clamped);
    if (!panel_)
        return;
    if (activeWindowChrome_ == Chrome::liveTranslation) {
        configureChrome(Chrome::liveTranslation);
        const QSize minimum = panel_->minimumSize();
        // The window grows to its new minimum and never shrinks.
        if (panel_->width() < minimum.width() || panel_->height() < minimum.height())
            panel_->resize(std::max(minimum.width(), panel_->width()),
                           std::max(minimum.height(), panel_->height()));
        return;
    }
    const QSize wanted = sizeFor(viewModel_->style(), viewModel_->phase(), viewModel_->content());
    if (wanted != panel_->size()) {
        panel_->resize(wanted);
        if (const auto origin = targetOrigin(panel_->size()))
            panel_->move(*origin);
    }
}

// Takes the dropped corner into the anchors' coordinates, picks the nearest anchor there, and
// converts that anchor's point back for the window system. Both directions use the same flip line
// and panel size, so they cancel out exactly.
void SystemRecordingWindowPresenter::handleDragCompleted(QPoint droppedOrigin)
{
    QScreen* target = screen();
    if (!panel_ || !target)
        return;
    const double flip = flipLine();
    const QSizeF size(panel_->size());
    const QRectF visible =
        RecordingWindowGeometry::toScreenRect(QRectF(target->availableGeometry()), flip);
    const QPointF dropped =
        RecordingWindowGeometry::toScreenRect(QRectF(QPointF(droppedOrigin), size), flip).topLeft();
    const WindowAnchor anchor =
        WindowAnchor::nearest(dropped, size, visible, RecordingWindowGeometry::edgeInset);
    const QPointF snapped = anchor.screenPoint(size, visible, RecordingWindowGeometry::edgeInset);
    const QRectF placed = RecordingWindowGeometry::toWindowSystemRect(QRectF(snapped, size), flip);
    const QPoint destination(static_cast<int>(std::lround(placed.x())),
                             static_cast<int>(std::lround(placed.y())));
    // Two animations running at once would both write the panel's position, so an earlier snap is
    // ended first.
    if (snapAnimation_)
        snapAnimation_->stop();
    if (reduceMotion_.value_or(RecordingWindowMotion::reduceMotion())) {
        panel_->move(destination);
    } else {
        // With no start value the animation begins wherever the panel is now. It is a child of the
        // panel and deletes itself when it stops; snapAnimation_ is a QPointer and becomes null in
        // either case.
        auto* animation = new QPropertyAnimation(panel_, "pos", panel_);
        animation->setDuration(250);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setEndValue(destination);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        snapAnimation_ = animation;
    }
    // From here on targetOrigin() leads to the new anchor, so the next presentation keeps the
    // panel there.
    currentAnchor_ = anchor;
    // Saved now: the next launch finds it even if the animation never ends.
    anchorStore_.saveWindowAnchor(anchor);
}

} // namespace rezuror
