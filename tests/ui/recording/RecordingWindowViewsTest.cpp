// The recording windows as real widgets, drawn off screen: the presenter's merging, sizes,
// chromes and places; what each window view shows and which callback its controls run.
#include "dictation/RecordingWindowSettingsStores.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/pasteboard/InMemoryPasteboard.h"
#include "support/EventLoopWait.h"
#include "ui/recording/ClassicLiveTranslationWindowView.h"
#include "ui/recording/ClassicMeetingRecordingWindowView.h"
#include "ui/recording/ClassicRecordingWindowView.h"
#include "ui/recording/FloatingStatusPanel.h"
#include "ui/recording/LiveRecordingFeedbackView.h"
#include "ui/recording/MiniRecordingWindowView.h"
#include "ui/recording/OverlayWaveformBarsView.h"
#include "ui/recording/RecordingWindowOverlayView.h"
#include "ui/recording/RecordingWindowOverlayViewModel.h"
#include "ui/recording/SystemRecordingWindowPresenter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using Style = RecordingWindowStyle;
using Phase = RecordingWindowPhase;

// Runs the event loop once around, so that a merged presentation is applied.
void nextTurn()
{
    // The second pass picks up work that the first one scheduled but left pending, such as a zero
    // timer. Objects waiting on deleteLater are not promised to be gone after this; tests that
    // need that send the DeferredDelete events themselves.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Finds a button by accessible name or by visible text, so that icon buttons without text can be
// reached too. It returns the first match, or null when nothing matches. Visibility is not
// checked, so a button that is hidden at the moment is still found and can be clicked from code.
QAbstractButton* buttonNamed(QWidget* root, const QString& name)
{
    for (auto* button : root->findChildren<QAbstractButton*>())
        if (button->accessibleName() == name || button->text() == name)
            return button;
    return nullptr;
}

// Collects the text of the labels that are not hidden themselves. isHidden is asked instead of
// isVisible because many views here are never shown: a child of an unshown view is not visible,
// yet it is not hidden either. A label inside a hidden parent still counts.
QStringList labelTexts(QWidget* root)
{
    QStringList texts;
    for (auto* label : root->findChildren<QLabel*>())
        if (!label->isHidden())
            texts << label->text();
    return texts;
}

// Gives each test its own presenter over in-memory stores, so that no saved place or clipboard
// text passes from one test to the next. The presenter gets the anchor store by reference and the
// pasteboard by pointer, and both must outlive it.
class PresenterTest : public testing::Test {
protected:
    platform::InMemoryUserDefaults defaults;
    // Built from defaults, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    UserDefaultsRecordingWindowAnchorStore anchors{defaults};
    platform::InMemoryPasteboard pasteboard;
    std::unique_ptr<SystemRecordingWindowPresenter> presenter;

    void SetUp() override
    {
        presenter = std::make_unique<SystemRecordingWindowPresenter>(anchors, &pasteboard);
        // Set before the first presentation, so the size and place checks on this presenter run
        // with reduced motion on. A presenter that a test builds for itself does not get this
        // setting.
        presenter->setReduceMotion(true);
    }
    // Destroys the presenter, and the panel it drives, before the store and the pasteboard it was
    // given.
    void TearDown() override { presenter.reset(); }

    void presentDictation(Style style = Style::classic, Phase phase = Phase::recording,
                          std::optional<QString> text = std::nullopt)
    {
        // The feedback stands for three seconds elapsed at level 0.4. This only hands the
        // presentation over; a test has to call nextTurn before it looks at the window.
        presenter->present(style, phase, {true, 3, 0.4}, RecordingWindowContent::dictation(text));
    }
    // The available geometry leaves out space reserved by docks and task bars, so it can be
    // smaller than the whole screen.
    QRect screen() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(PresenterTest, PresentationsOfOneTurnAreMergedAndTheLastWins)
{
    // The mini presentation in the middle must leave no trace: three calls count as one applied
    // presentation, and the window has the classic size.
    presentDictation(Style::classic);
    presentDictation(Style::mini);
    presentDictation(Style::classic);
    EXPECT_FALSE(presenter->isVisible()) << "applied before the turn ended";
    nextTurn();
    EXPECT_EQ(presenter->appliedPresentationCount(), 1);
    EXPECT_EQ(presenter->viewModel().style(), Style::classic);
    ASSERT_TRUE(presenter->isVisible());
    EXPECT_EQ(presenter->panel()->size(), QSize(700, 286));

    // The window is visible from the step before, so this shows that hiding also drops the
    // presentation still waiting. If that were applied later in the turn, the window would come
    // back.
    presentDictation();
    presenter->hide();
    nextTurn();
    EXPECT_FALSE(presenter->isVisible()) << "a hide after a present in one turn wins";

    presenter->hide();
    presentDictation();
    nextTurn();
    EXPECT_TRUE(presenter->isVisible()) << "a present after a hide in one turn wins";

    // Two cases that must not put a window on screen: no style at all, and the mini style while
    // merely ready. The window is still visible when the loop starts, so the first round also
    // checks that it is taken away.
    for (Style hidden : {Style::none, Style::mini}) {
        presentDictation(hidden, hidden == Style::mini ? Phase::ready : Phase::recording);
        nextTurn();
        EXPECT_FALSE(presenter->isVisible()) << toRawValue(hidden).toStdString();
    }
}

// The microphone hands over about a hundred buffers a second and every one used to redraw
// the whole panel; the screen needs no more than thirty frames of a moving level.
TEST_F(PresenterTest, LiveValuesAreDrawnAtMostAtFramePaceAndTheLastOneShows)
{
    // The same content is used for the whole run, so between two presentations only the elapsed
    // time and the level differ. That is what makes them live values that may wait for the next
    // frame.
    const auto content = RecordingWindowContent::dictation(std::nullopt);
    presenter->present(Style::classic, Phase::recording, {true, 0, 0.1}, content);
    nextTurn();
    ASSERT_EQ(presenter->appliedPresentationCount(), 1);

    QElapsedTimer clock;
    clock.start();
    double level = 0.1;
    int presented = 0;
    while (clock.elapsed() < 500) {
        // The level climbs from 0.1 in steps of 0.008 and starts again after a hundred
        // presentations, so its highest value is 0.1 + 0.8 * 0.99 = 0.892. Neighbouring
        // presentations thus differ in level.
        level = 0.1 + 0.8 * (presented % 100) / 100.0;
        presenter->present(Style::classic, Phase::recording,
                           {true, static_cast<double>(clock.elapsed()) / 1000.0, level}, content);
        ++presented;
        // qWait runs the event loop while it waits, so frames can be applied during the run. A
        // plain sleep would leave them all for the end and the pace would not be measured.
        QTest::qWait(2);
    }
    const qint64 span = clock.elapsed();
    // The last level may still be waiting for its frame when the loop ends, hence the wait.
    // Comparing doubles with == works because the level is expected to arrive unchanged, not
    // recalculated.
    ASSERT_TRUE(test::waitUntil([&] { return presenter->viewModel().feedback().level == level; },
                                2s))
        << "the last level never showed";
    // The first presentation was applied before the clock started, so it is taken off the count.
    const qint64 frames = presenter->appliedPresentationCount() - 1;
    const qint64 interval = SystemRecordingWindowPresenter::liveFrameInterval.count();
    // The bound is the elapsed time divided by the interval, rounded up, plus one frame for the
    // edges. With an interval of 33 ms and 500 ms elapsed, that is (500 + 32) / 33 = 16, plus 1,
    // so 17 frames. The clock is read again here because frames may also have been applied during
    // the wait above.
    EXPECT_LE(frames, (clock.elapsed() + interval - 1) / interval + 1)
        << presented << " presentations in " << span << " ms";
    EXPECT_GE(frames, 1);

    // What changes more than the level is not held back for the frame.
    presenter->present(Style::classic, Phase::transcribing, {}, content);
    // A single turn without waiting for a frame has to be enough, since the phase has changed.
    nextTurn();
    EXPECT_EQ(presenter->viewModel().phase(), Phase::transcribing);
    // The first of these two could wait for a frame as a mere level change, but the second brings
    // new text. The merged result has to be applied within this turn, with the text in it.
    presenter->present(Style::classic, Phase::recording, {true, 1, 0.5}, content);
    presenter->present(Style::classic, Phase::recording, {true, 1, 0.6},
                       RecordingWindowContent::dictation(QStringLiteral("live words")));
    nextTurn();
    EXPECT_EQ(presenter->viewModel().content(),
              RecordingWindowContent::dictation(QStringLiteral("live words")));
}

TEST_F(PresenterTest, ReportsWhenTheWindowComesAndGoes)
{
    QList<bool> reports;
    presenter->setOnVisibilityChanged([&](bool visible) { reports << visible; });
    presentDictation();
    nextTurn();
    // Presenting again while the window is visible is not a change of visibility.
    presentDictation(); // already shown: no second report
    nextTurn();
    // The reports are read without a turn in between, so hiding has to take effect, and be
    // reported, inside the call. The second hide finds the window already gone and adds no report.
    presenter->hide();
    presenter->hide();
    EXPECT_EQ(reports, (QList<bool>{true, false}));
    // A result is shown inside the call and does not wait for the turn to end, unlike present.
    presenter->showTranscriptionResult(QStringLiteral("Done."), QString(), Style::classic);
    EXPECT_EQ(reports.last(), true);
    EXPECT_TRUE(presenter->isVisible());
}

TEST_F(PresenterTest, ClassicOverlaySitsAtTheSavedAnchorAsABorderlessFloatingWindow)
{
    // The anchor is saved before the second presenter is built, and that one opens at the bottom
    // right. The fixture's presenter was built earlier and further down still opens at the top
    // centre, so a value written straight to the store does not move a presenter that already
    // exists.
    anchors.saveWindowAnchor({AnchorColumn::right, AnchorRow::bottom});
    SystemRecordingWindowPresenter reloaded(anchors, &pasteboard);
    reloaded.present(Style::classic, Phase::recording, {true, 1, 0},
                     RecordingWindowContent::dictation({}));
    nextTurn();
    FloatingStatusPanel* panel = reloaded.panel();
    ASSERT_TRUE(panel);
    // QRect::right and bottom give the last pixel inside, hence the + 1 to reach the edge. From
    // there the window's 700 by 286 and a margin of 28 are taken off. On an area 1920 wide that
    // starts at 0, x is 1919 + 1 - 700 - 28 = 1192.
    EXPECT_EQ(panel->pos(),
              QPoint(screen().right() + 1 - 700 - 28, screen().bottom() + 1 - 286 - 28));
    const Qt::WindowFlags flags = panel->windowFlags();
    // On X11 this flag keeps the window manager out, so the window gets no frame and stays where
    // the presenter puts it. The next flag keeps the keyboard focus in the window the user is
    // working in.
    EXPECT_TRUE(flags & Qt::X11BypassWindowManagerHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel->allowsDragging);
    EXPECT_FALSE(panel->allowsActivation);

    presentDictation();
    nextTurn();
    // 350 is half the window's width. QRect::center rounds down, so on an area 1920 wide that
    // starts at 0 it gives 959, and 959 + 1 - 350 = 610 leaves equal space on both sides.
    EXPECT_EQ(presenter->panel()->pos(), QPoint(screen().center().x() + 1 - 350, 28))
        << "top centre by default";
}

TEST_F(PresenterTest, LiveTranslationUsesATitledWindowThatTheUserThenOwns)
{
    // Set before the window exists, so its first size and its minimum size already follow this
    // font size.
    presenter->setLiveTranslationWindowFontSize(20);
    const auto translation = RecordingWindowContent::translation({}, std::nullopt, std::nullopt);
    presenter->present(Style::classic, Phase::recording, {true, 1, 0}, translation);
    nextTurn();
    FloatingStatusPanel* panel = presenter->panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->usesSystemWindowChrome());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Translation"));
    // A titled window needs the window manager to draw its frame and let the user move and resize
    // it, so the bypass flag of the classic overlay must be off.
    EXPECT_FALSE(panel->windowFlags() & Qt::X11BypassWindowManagerHint);
    EXPECT_EQ(panel->size(), QSize(1230, 710));
    EXPECT_EQ(panel->minimumSize(), QSize(960, 530));
    EXPECT_TRUE(presenter->viewModel().usesStandardWindowChrome());

    // Narrower than the next minimum but taller than it, so that the two directions can be told
    // apart below.
    panel->resize(1000, 600);
    presenter->setLiveTranslationWindowFontSize(24);
    // Going from 20 to 24 raises the minimum by 48 by 24, from 960 by 530 to 1008 by 554. The
    // width of 1000 is now too small and grows to 1008; the height of 600 is above 554 and stays.
    EXPECT_EQ(panel->minimumSize(), QSize(1008, 554));
    EXPECT_EQ(panel->size(), QSize(1008, 600)) << "grows to the minimum, never shrinks";

    panel->resize(1100, 700);
    panel->move(40, 50);
    presenter->present(Style::classic, Phase::recording, {true, 2, 0}, translation);
    nextTurn();
    EXPECT_EQ(panel->size(), QSize(1100, 700)) << "a second presentation resized the user's window";
    EXPECT_EQ(panel->pos(), QPoint(40, 50));

    // The same panel object is switched back to the overlay form. The size the user gave the
    // translation window does not carry over to the dictation window.
    presentDictation();
    nextTurn();
    EXPECT_FALSE(panel->usesSystemWindowChrome());
    EXPECT_EQ(panel->size(), QSize(700, 286));
    EXPECT_FALSE(presenter->viewModel().usesStandardWindowChrome());
}

// The result says under its text the way it took, readable by a screen reader; a result with
// nothing to say about its way shows no such line.
TEST_F(PresenterTest, TheResultSaysTheWayItsTextTook)
{
    const QString way =
        QStringLiteral("Left on the clipboard: you went to another window before the text was ready.");
    presenter->showTranscriptionResult(QStringLiteral("A short result."), way, Style::classic);
    nextTurn();
    ASSERT_TRUE(presenter->panel());
    // The label is looked up by its object name, which therefore has to stay as it is for this
    // test to find it.
    const auto* line = presenter->panel()->findChild<QLabel*>(QStringLiteral("recording.deliveryWay"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), way);
    EXPECT_EQ(line->accessibleName(), way);
    EXPECT_TRUE(line->isVisibleTo(presenter->panel()));
    // The extra line does not make the window taller for a short text: it still has its smallest
    // height.
    EXPECT_EQ(presenter->panel()->size(), QSize(700, 286));

    presenter->showTranscriptionResult(QStringLiteral("Another result."), QString(), Style::classic);
    nextTurn();
    // The pointer from the first result is used again, so the label has to be emptied and hidden,
    // not replaced by another widget.
    EXPECT_FALSE(line->isVisibleTo(presenter->panel()));
    EXPECT_TRUE(line->text().isEmpty());
}

TEST_F(PresenterTest, ResultHeightFollowsTheTextBetweenTheLimits)
{
    // No turn is run in this test: size, content and phase have to be right as soon as the call
    // returns.
    presenter->showTranscriptionResult(QStringLiteral("A short result."), QString(), Style::classic);
    ASSERT_TRUE(presenter->panel());
    EXPECT_EQ(presenter->panel()->size(), QSize(700, 286));
    // The content is a variant, and get_if gives null if it holds anything but a dictation. Both
    // the pointer and the optional text are checked before the text is read.
    const auto* dictation =
        std::get_if<RecordingWindowContent::Dictation>(&presenter->viewModel().content().value);
    ASSERT_TRUE(dictation && dictation->transcribedText);
    EXPECT_EQ(*dictation->transcribedText, QStringLiteral("A short result."));
    EXPECT_EQ(presenter->viewModel().phase(), Phase::transcribing);

    // Two thousand letters need far more room than the window may take, so the height stops at its
    // upper limit of 392. The short text above gave the lower one, 286.
    presenter->showTranscriptionResult(QString(2000, 'w'), QString(), Style::classic);
    EXPECT_EQ(presenter->panel()->height(), 392);

    presenter->showTranscriptionResult(QStringLiteral("mini"), QString(), Style::mini);
    EXPECT_EQ(presenter->panel()->size(), QSize(340, 38));
    EXPECT_EQ(presenter->panel()->pos().y(), screen().top() - 1);

    // The mini result has left the window visible. It is hidden first, so that the check below is
    // about whether a result with no style brings a window up.
    presenter->hide();
    presenter->showTranscriptionResult(QStringLiteral("nothing"), QString(), Style::none);
    EXPECT_FALSE(presenter->isVisible());
}

TEST_F(PresenterTest, MiniCapsuleHangsFromTheTopEdge)
{
    presentDictation(Style::mini, Phase::recording);
    nextTurn();
    ASSERT_TRUE(presenter->panel());
    // 190 is half of the capsule's width of 380, taken from the middle of the screen. The y of -1
    // places it one pixel above a screen that starts at 0. The middle comes from the whole screen
    // here, not from the available area that screen() gives.
    EXPECT_EQ(
        presenter->panel()->geometry(),
        QRect(QGuiApplication::primaryScreen()->geometry().center().x() + 1 - 190, -1, 380, 38));
    EXPECT_FALSE(presenter->panel()->allowsDragging) << "only the classic window moves";
}

// Changes one property of the model at a time and reads the selection straight after, with no turn
// of the event loop: the view has to follow its model at once. A fresh model begins with the
// classic style and a dictation.
TEST(RecordingWindowOverlayViewTest, ChoosesTheViewByStyleAndContentAndStartsAfresh)
{
    RecordingWindowOverlayViewModel model;
    platform::InMemoryPasteboard pasteboard;
    RecordingWindowOverlayView view(model, &pasteboard);
    using Selection = RecordingWindowOverlayView::Selection;
    EXPECT_EQ(view.selection(), Selection::classicDictation);
    model.setContent(RecordingWindowContent::meeting({}));
    EXPECT_EQ(view.selection(), Selection::classicMeeting);
    model.setContent(RecordingWindowContent::translation({}, std::nullopt, std::nullopt));
    EXPECT_EQ(view.selection(), Selection::classicTranslation);
    QWidget* translationView = view.currentView();
    model.setPhase(Phase::recording);
    EXPECT_EQ(view.currentView(), translationView) << "same selection keeps the view";
    model.setStyle(Style::mini);
    EXPECT_EQ(view.selection(), Selection::mini) << "mini shows for any content";
    model.setStyle(Style::none);
    EXPECT_EQ(view.selection(), Selection::nothing);
    // With nothing selected there is no view at all, so callers of currentView have to expect
    // null.
    EXPECT_EQ(view.currentView(), nullptr);
}

TEST(ClassicRecordingWindowViewTest, FooterButtonStopsWhileRecordingAndClosesOtherwise)
{
    ClassicRecordingWindowView view;
    view.resize(700, 286);
    int stops = 0;
    int closes = 0;
    view.setOnStopRequested([&] { ++stops; });
    view.setOnCloseRequested([&] { ++closes; });
    // The fraction of a second is cut off, not rounded: 75.9 seconds are one minute and 15
    // seconds, shown as 01:15, where rounding would give 01:16.
    view.setState({Phase::recording, {true, 75.9, 0.42}, std::nullopt});
    EXPECT_EQ(view.accessibleName(),
              QStringLiteral("Recording window, recording in progress, elapsed 01:15"));
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("01:15")));
    // The sign is U+2212, the real minus sign. A label written with a plain hyphen would not
    // match.
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("\u221242 dB")));
    auto* bars = view.findChild<OverlayWaveformBarsView*>();
    ASSERT_TRUE(bars);
    EXPECT_EQ(bars->level(), 0.42);
    // Asks Qt for the interface a screen reader would use, which checks more than the widget's own
    // getters. The level runs from 0 to 1 on the widget but is reported in percent, so 0.42
    // becomes 42.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(bars);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Microphone level"));
    ASSERT_TRUE(accessible->valueInterface());
    EXPECT_EQ(accessible->valueInterface()->currentValue().toDouble(), 42);

    QAbstractButton* footer = buttonNamed(&view, QStringLiteral("Stop"));
    ASSERT_TRUE(footer);
    footer->click();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(view.isCloseButtonShown()) << "always shown while recording";

    // The button still says Stop, but with no stop callback its click goes to the close callback
    // instead. The count of closes therefore goes from 0 to 1.
    view.setOnStopRequested(nullptr);
    view.setState({Phase::recording, {true, 76, 0.42}, std::nullopt});
    buttonNamed(&view, QStringLiteral("Stop"))->click();
    EXPECT_EQ(closes, 1) << "without a stop the button closes";

    // Outside recording the same footer position offers Close, and its click is the second close.
    // The captured text is shown along with its heading.
    view.setState({Phase::transcribing, {}, QStringLiteral("Done.")});
    ASSERT_TRUE(buttonNamed(&view, QStringLiteral("Close")));
    buttonNamed(&view, QStringLiteral("Close"))->click();
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("Done.")));
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("CAPTURED")));

    view.setState({Phase::ready, {}, std::nullopt});
    EXPECT_FALSE(view.isCloseButtonShown()) << "ready without hover";
    buttonNamed(&view, QStringLiteral("Close recording window"))->click();
}

// While the user speaks only the level moves: the card's rounded background was drawn whole
// a hundred times a second, with every icon and text on it.
TEST_F(PresenterTest, AMovingLevelRedrawsOnlyTheBarsAndTheLevelChip)
{
    // The content stays the same object throughout and the phase does not change, so the
    // presentations below differ from this one in elapsed time and level alone.
    const auto content = RecordingWindowContent::dictation(std::nullopt);
    presenter->present(Style::classic, Phase::recording, {true, 3, 0.2}, content);
    nextTurn();
    // Paint events reach a window once it is exposed, so nothing about drawing can be measured
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(presenter->panel()));
    auto* view = qobject_cast<ClassicRecordingWindowView*>(presenter->overlayView()->currentView());
    ASSERT_TRUE(view);
    auto* bars = view->findChild<OverlayWaveformBarsView*>();
    ASSERT_TRUE(bars);
    // Painted once whole.
    ASSERT_TRUE(test::waitUntil([&] { return view->backgroundDrawCount() == 1; }, 5s));
    // Lets paint work that is still pending finish before the recorder is installed; otherwise the
    // first full drawing could be counted as caused by the level.
    QCoreApplication::processEvents();

    // Adds up the region painted on the card over all the level changes and counts the paint
    // events of the bars. An event filter sees an event before its widget does; returning false
    // passes it on, so the drawing itself goes ahead as usual.
    struct PaintRecorder : QObject {
        QRegion painted;
        int barPaints = 0;
        QWidget* view = nullptr;
        QWidget* bars = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                const QRegion region = static_cast<QPaintEvent*>(event)->region();
                if (watched == view)
                    painted += region;
                if (watched == bars)
                    ++barPaints;
            }
            return false;
        }
    } recorder;
    recorder.view = view;
    recorder.bars = bars;
    view->installEventFilter(&recorder);
    bars->installEventFilter(&recorder);
    // The elapsed time goes from 3 to 3.2 seconds and then stands still. The clock shows whole
    // seconds, so its text does not change and gives no reason for a redraw outside the level.
    for (const double level : {0.3, 0.45, 0.6, 0.75}) {
        presenter->present(Style::classic, Phase::recording, {true, 3.2, level}, content);
        // Waits for the level to arrive, since it may be held back for a frame, and for painting
        // not to be in progress. The processEvents after it lets the repaint asked for by this
        // level happen before the next one is presented.
        ASSERT_TRUE(test::waitUntil(
            [&] { return bars->level() == level && !view->window()->testAttribute(Qt::WA_WState_InPaintEvent); },
            5s));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(test::waitUntil([&] { return recorder.barPaints >= 1; }, 5s))
        << "the bars were not redrawn";
    // What may be drawn: the level capsule and the level chip, with their surroundings.
    QRegion allowed;
    // The painted region was recorded in the card's coordinates, so the places of the capsule and
    // the chip are mapped into the same ones before they are subtracted. The parents are taken
    // because each of them surrounds the bars or the label.
    allowed += QRect(bars->parentWidget()->mapTo(view, QPoint(0, 0)), bars->parentWidget()->size());
    for (auto* label : view->findChildren<QLabel*>())
        if (label->text().endsWith(QStringLiteral(" dB")))
            allowed += QRect(label->parentWidget()->mapTo(view, QPoint(0, 0)),
                             label->parentWidget()->size());
    EXPECT_TRUE((recorder.painted - allowed).isEmpty())
        << "painted beyond the level: " << (recorder.painted - allowed).boundingRect().width()
        << "x" << (recorder.painted - allowed).boundingRect().height() << " of "
        << view->width() << "x" << view->height();
    // The rectangles of a QRegion do not overlap, so their areas can simply be added up. For a
    // card of 700 by 286 the limit is 200200 / 10 = 20020 pixels, and it holds for the four levels
    // together.
    int area = 0;
    for (const QRect& rect : recorder.painted)
        area += rect.width() * rect.height();
    EXPECT_LT(area, view->width() * view->height() / 10) << "a tenth of the card at most";
    EXPECT_EQ(view->backgroundDrawCount(), 1) << "the rounded background was drawn again";
}

// One row for each case the list has to tell apart: translated, failed without a translation, and
// still being heard. Tests pass parts of it to let the list grow from one row to three.
std::vector<LiveTranslationWindowSegment> threeSegments()
{
    using Status = LiveTranslationWindowSegmentStatus;
    return {{QStringLiteral("1"), QStringLiteral("안녕하세요"), QStringLiteral("Hello"),
             Status::translated},
            {QStringLiteral("2"), QStringLiteral("실패"), std::nullopt, Status::failed},
            {QStringLiteral("3"), QStringLiteral("지금"), std::nullopt, Status::interim}};
}

TEST(ClassicLiveTranslationWindowViewTest, StopFinishesWithAResultAndCopyAllTakesTheRows)
{
    platform::InMemoryPasteboard pasteboard;
    // Puts a known text on the clipboard, so that copying an empty list can be shown to leave it
    // as it was.
    pasteboard.simulateExternalCopy(QStringLiteral("the user's own copy"));
    ClassicLiveTranslationWindowView view(&pasteboard);
    view.resize(1120, 660);
    int stops = 0;
    int closes = 0;
    // The first callback is for stop, the second for close. They count separately because stopping
    // keeps the translation and closing gives it up.
    ClassicLiveTranslationWindowView::Callbacks callbacks{[&] { ++stops; },
                                                          [&] {
                                                              ++closes;
                                                          }};
    view.setState({Phase::recording, {true, 12, 0.3}, {}, std::nullopt, std::nullopt, 15, true},
                  callbacks);

    // No rows yet: the empty texts, and "Copy all" leaves the clipboard alone.
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("Listening for speech...")));
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("Translation will appear here...")));
    buttonNamed(&view, QStringLiteral("Copy all"))->click();
    EXPECT_EQ(pasteboard.string(), QStringLiteral("the user's own copy"));

    view.setState(
        {Phase::recording, {true, 13, 0.3}, threeSegments(), std::nullopt, std::nullopt, 15, true},
        callbacks);
    // Separators stand between rows, so three rows have two and an empty list has none.
    EXPECT_EQ(view.separatorCount(), 2);
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("Translation failed")));
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("Listening...")));
    buttonNamed(&view, QStringLiteral("Copy all"))->click();
    // A row is copied as the heard text and the translation on two lines, with a blank line
    // between rows. The failed row has no translation and repeats the heard text in its place; the
    // interim row leaves its second line empty, which is why the text ends with a line break.
    EXPECT_EQ(pasteboard.string(), QStringLiteral("안녕하세요\nHello\n\n실패\n실패\n\n지금\n"));

    buttonNamed(&view, QStringLiteral("Stop"))->click();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(closes, 0) << "Stop must not cancel the translation";

    // The rows are gone and there is no stop callback. The button keeps its name, but now its
    // click closes.
    view.setState({Phase::transcribing, {}, {}, std::nullopt, std::nullopt, 15, false},
                  {nullptr, [&] {
                       ++closes;
                   }});
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("Finalizing transcript...")));
    buttonNamed(&view, QStringLiteral("Stop"))->click();
    EXPECT_EQ(closes, 1) << "without a stop, Stop closes";
    EXPECT_EQ(view.separatorCount(), 0);
}

TEST(ClassicLiveTranslationWindowViewTest, FontSizeChangesOnlyTheListTexts)
{
    ClassicLiveTranslationWindowView view(nullptr);
    struct Case {
        double size;
        int heard;
        int translation;
    };
    // The expected sizes fit the font size plus 3 for the heard text and plus 4 for the
    // translation, with floors of 18 and 19. For 12 the sums 15 and 16 are below the floors; for
    // 16 they give 19 and 20, for 24 they give 27 and 28.
    for (const Case& c : {Case{12, 18, 19}, Case{16, 19, 20}, Case{24, 27, 28}}) {
        view.setState(
            {Phase::recording, {}, {threeSegments()[0]}, std::nullopt, std::nullopt, c.size, true},
            {});
        // The checks below sit inside conditions, so a list that showed neither text would pass
        // them without comparing anything. The two flags make sure that both labels were really
        // met.
        bool sawHeard = false;
        bool sawTranslation = false;
        for (auto* label : view.findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("안녕하세요")) {
                EXPECT_EQ(label->font().pixelSize(), c.heard) << c.size;
                sawHeard = true;
            }
            if (label->text() == QStringLiteral("Hello")) {
                EXPECT_EQ(label->font().pixelSize(), c.translation) << c.size;
                sawTranslation = true;
            }
            // The heading lies outside the list and keeps its 18 pixels for each of the three font
            // sizes.
            if (label->text() == QStringLiteral("Live translation")) {
                EXPECT_EQ(label->font().pixelSize(), 18);
            }
        }
        EXPECT_TRUE(sawHeard && sawTranslation) << c.size;
    }
}

// Makes a segment whose source follows its number: odd ones come from the system, even ones from
// the microphone. The number is also in the speaker and the text, so a row shows which segment it
// came from.
TranscriptSegment meetingSegment(int index)
{
    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.index = index;
    segment.source = index % 2 ? TranscriptAudioSource::system : TranscriptAudioSource::microphone;
    segment.speakerID = QStringLiteral("speaker_%1").arg(index);
    segment.text = QStringLiteral("segment %1").arg(index);
    return segment;
}

TEST(ClassicMeetingRecordingWindowViewTest,
     ShowsTheLastEightRowsAndTheWindowButtonOnlyWhileRecording)
{
    ClassicMeetingRecordingWindowView view;
    std::vector<TranscriptSegment> segments;
    // Nine segments are one more than fit, so the first has to drop out and the rows run from 2 to
    // 9. Segment 2 is even, so it comes from the microphone and is shown as You; segment 9 comes
    // from the system and is named after its speaker.
    for (int index = 1; index <= 9; ++index)
        segments.push_back(meetingSegment(index));
    int toggles = 0;
    view.setState(
        {Phase::recording, {true, 61, 0.2}, segments}, [&] { ++toggles; }, nullptr);
    const QStringList rows = view.shownRows();
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows.first(), QStringLiteral("You|MIC|segment 2"));
    EXPECT_EQ(rows.last(), QStringLiteral("Spk 9|SYSTEM|segment 9"));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Meeting recording window, recording"));
    EXPECT_TRUE(view.isWindowButtonShown());
    buttonNamed(&view, QStringLiteral("Show meeting window"))->click();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(view.cardGeometry().height(), 240);

    view.setState({Phase::recording, {true, 61, 0.2}, {}}, nullptr, nullptr);
    EXPECT_FALSE(view.isWindowButtonShown()) << "no callback, no button";
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("Waiting for audio...")));

    // The callback is given here, yet the button stays away: it takes both the recording phase and
    // a callback to show it. The card is also lower than its recording height of 240.
    view.setState(
        {Phase::transcribing, {true, 61, 0.2}, segments}, [&] { ++toggles; }, nullptr);
    EXPECT_FALSE(view.isWindowButtonShown());
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("Summarizing session...")));
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("01:01")));
    EXPECT_LT(view.cardGeometry().height(), 240);

    view.setState({Phase::ready, {}, {}}, nullptr, nullptr);
    EXPECT_TRUE(labelTexts(&view).contains(QStringLiteral("Ready to record a meeting.")));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Meeting recording window, transcribing"));
    EXPECT_FALSE(view.isCloseButtonShown());
}

TEST(MiniRecordingWindowViewTest, NotchFollowsThePhase)
{
    MiniRecordingWindowView view;
    // The size is that of the mini window while recording, and the notch is measured inside it.
    view.resize(380, 38);
    using Look = MiniRecordingWindowPresentation::Look;
    struct Case {
        const char* name;
        Phase phase;
        RecordingWindowContent content;
        Look look;
        QSize notch;
        QStringList texts;
    };
    // The surrounding blanks of a live text are trimmed away. Once recording is over, the text
    // decides the look: with words it counts as pasted, and the double space in "one two  three"
    // does not make a fourth word; a text of blanks counts as none and leaves the look at
    // transcribing.
    const Case cases[] = {
        {"ready",
         Phase::ready,
         RecordingWindowContent::dictation({}),
         Look::ready,
         {220, 40},
         {"Shortcut to talk"}},
        {"recording with bars",
         Phase::recording,
         RecordingWindowContent::dictation({}),
         Look::recording,
         {372, 38},
         {"01:15"}},
        {"recording with text",
         Phase::recording,
         RecordingWindowContent::dictation(QStringLiteral("  hi there \n")),
         Look::recording,
         {372, 38},
         {"01:15", "hi there"}},
        {"pasted",
         Phase::transcribing,
         RecordingWindowContent::dictation(QStringLiteral("one two  three")),
         Look::pasted,
         {312, 38},
         {"Pasted", "3 words"}},
        {"transcribing",
         Phase::transcribing,
         RecordingWindowContent::dictation(QStringLiteral("  ")),
         Look::transcribing,
         {292, 38},
         {"Transcribing"}},
    };
    // One view goes through the cases in turn, so the switch from each look to the next is tried
    // as well. The elapsed time is the same throughout, but the clock is expected only in the
    // recording looks.
    for (const Case& c : cases) {
        view.setState({c.phase, {true, 75.9, 0}, c.content});
        EXPECT_EQ(view.look(), c.look) << c.name;
        EXPECT_EQ(view.notchSize(), c.notch) << c.name;
        EXPECT_EQ(view.shownTexts(), c.texts) << c.name;
    }
    view.setState(
        {Phase::recording, {true, 1, 0}, RecordingWindowContent::dictation(QString(80, 'x'))});
    // The first text is the clock and the second the live words, so the size is checked before the
    // second is read.
    ASSERT_EQ(view.shownTexts().size(), 2);
    EXPECT_TRUE(view.shownTexts()[1].endsWith(QChar(0x2026))) << "a long live text is cut";
    // Without a live text the bars take its place again, which is why they can be looked up now.
    view.setState({Phase::recording, {true, 1, 0}, RecordingWindowContent::dictation({})});
    auto* bars = view.findChild<OverlayWaveformBarsView*>();
    ASSERT_TRUE(bars);
    EXPECT_EQ(bars->level(), 0.1) << "level 0 shows the floor";
}

TEST(MiniRecordingWindowViewTest, TheNotchStaysWhileItsLookHoldsAndTheOldOneGoesAfterTheEvent)
{
    MiniRecordingWindowView view;
    view.resize(380, 38);
    // Returns the direct child that is not hidden, which is the current notch while an old one may
    // still be waiting for its deletion. The QPointer turns null once its widget is destroyed, so
    // the test can watch that happen without touching a dead object.
    const auto notch = [&]() -> QPointer<QWidget> {
        for (QWidget* child : view.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isHidden())
                return child;
        return nullptr;
    };
    view.setState({Phase::recording, {true, 75.9, 0.2}, RecordingWindowContent::dictation({})});
    const QPointer<QWidget> recording = notch();
    ASSERT_FALSE(recording.isNull());
    // The clock and the level change many times a second: the notch is refilled.
    view.setState({Phase::recording, {true, 76.9, 0.7}, RecordingWindowContent::dictation({})});
    EXPECT_EQ(notch(), recording);
    EXPECT_EQ(view.shownTexts(), QStringList{QStringLiteral("01:16")});

    // Another look makes another notch; the old one goes once the event is over.
    view.setState(
        {Phase::transcribing, {}, RecordingWindowContent::dictation(QStringLiteral(" "))});
    EXPECT_NE(notch(), recording);
    // The old notch is hidden at once but still exists. Deleting it inside the change could
    // destroy a widget whose own event handler is still running.
    ASSERT_FALSE(recording.isNull());
    EXPECT_TRUE(recording->isHidden());
    // No event loop is running in the test, so the deletions asked for with deleteLater have to be
    // sent by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(recording.isNull());
    EXPECT_EQ(view.shownTexts(), QStringList{QStringLiteral("Transcribing")});
}

TEST(ClassicLiveTranslationWindowViewTest, RowsStayTheSameWidgetsAsTheTranslationGrows)
{
    ClassicLiveTranslationWindowView view(nullptr);
    view.resize(1120, 660);
    const auto segments = threeSegments();
    // isVisibleTo also takes hidden parents into account, and it works although the view itself is
    // never shown. A row waiting for its deletion is thus no longer found here, even if its label
    // was not hidden itself.
    const auto labelShowing = [&](const QString& text) -> QPointer<QLabel> {
        for (QLabel* label : view.findChildren<QLabel*>())
            if (label->text() == text && label->isVisibleTo(&view))
                return label;
        return nullptr;
    };
    view.setState({Phase::recording, {}, {segments[0]}, std::nullopt, std::nullopt, 15, true}, {});
    const QPointer<QLabel> first = labelShowing(QStringLiteral("안녕하세요"));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(view.separatorCount(), 0);

    view.setState({Phase::recording, {}, segments, std::nullopt, std::nullopt, 15, true}, {});
    // Comparing the pointers shows that the first row was kept while two more were added.
    // Comparing texts would not tell a refilled row from a newly built one.
    EXPECT_EQ(labelShowing(QStringLiteral("안녕하세요")), first) << "the first row was refilled";
    EXPECT_EQ(view.separatorCount(), 2);
    const QPointer<QLabel> last = labelShowing(QStringLiteral("지금"));
    ASSERT_FALSE(last.isNull());

    // Back to no rows: the placeholder shows, the rows go after the event.
    view.setState({Phase::recording, {}, {}, std::nullopt, std::nullopt, 15, true}, {});
    EXPECT_FALSE(labelShowing(QStringLiteral("Listening for speech...")).isNull());
    EXPECT_TRUE(labelShowing(QStringLiteral("지금")).isNull());
    EXPECT_FALSE(last.isNull()) << "not deleted inside the change";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(last.isNull());
    EXPECT_EQ(view.separatorCount(), 0);
}

TEST(LiveRecordingFeedbackViewTest, ClockAndBarsFollowTheFeedback)
{
    // Half the level lights half of the twelve bars. The clock drops the fraction of a second.
    LiveRecordingFeedbackView view({true, 75.9, 0.5}, 12);
    EXPECT_EQ(view.clockText(), QStringLiteral("Recording 01:15"));
    EXPECT_EQ(view.levelBars()->barCount(), 12);
    int lit = 0;
    for (int bar = 0; bar < 12; ++bar)
        lit += view.levelBars()->barColor(bar) == view.levelBars()->barColor(0) ? 1 : 0;
    EXPECT_EQ(lit, 6);
    // From one hour on, the clock adds the hours, without a leading zero. The spoken value follows
    // the level itself and says 0%, although one bar stays lit.
    view.setFeedback({true, 3600, 0});
    EXPECT_EQ(view.clockText(), QStringLiteral("Recording 1:00:00"));
    EXPECT_EQ(view.levelBars()->accessibleValueText(), QStringLiteral("0%"));
    EXPECT_NE(view.levelBars()->barColor(0), view.levelBars()->barColor(1))
        << "level 0 still lights one bar";
}

} // namespace
} // namespace rezuror
