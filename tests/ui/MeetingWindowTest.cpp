// The meeting window on the live session's real coordinator and notes drafts: its presenter,
// the toolbar and pills, the transcript pane's filter, following and jumping, and the notes.
#include "meetings/FileSystemSessionNotesDraftStore.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "support/EventLoopWait.h"
#include "ui/MeetingNotesPane.h"
#include "ui/MeetingSessionWindowView.h"
#include "ui/MeetingTranscriptPane.h"
#include "ui/SystemMeetingWindowPresenter.h"
#include "ui/UnlinkedWorkspaces.h"
#include "ui/kit/ZanCalmAppearance.h"
#include "ui/kit/ZanCalmDesign.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::UnlinkedWorkspaces;

// Builds a segment with a fresh ID. The index is the offset without its fraction, so 65.9 gives
// 65; tests that need distinct indexes must use offsets at least a second apart.
TranscriptSegment segment(TranscriptAudioSource source, double offset, const QString& text,
                          std::optional<QString> speakerID = std::nullopt)
{
    TranscriptSegment s;
    s.id = QUuid::createUuid();
    s.index = static_cast<int>(offset);
    s.offsetSeconds = offset;
    s.timestamp = QDateTime::currentDateTimeUtc();
    s.source = source;
    s.speakerID = std::move(speakerID);
    s.text = text;
    return s;
}

// Whether the row's whole height lies inside the list's visible area.
bool rowIsFullyVisible(const MeetingTranscriptPane& pane, const QUuid& id)
{
    // A segment hidden by the filter has no row, so null counts as not visible.
    const QWidget* row = pane.rowFor(id);
    if (!row || !row->isVisible())
        return false;
    const QWidget* viewport = pane.transcriptScrollArea()->viewport();
    // The row's position is taken relative to the viewport, so scrolling changes it: a row above
    // the visible part has a negative y and one below reaches past the bottom. In either case
    // contains() fails, even if part of the row shows.
    const QRect inViewport(row->mapTo(viewport, QPoint(0, 0)), row->size());
    return viewport->rect().contains(inViewport);
}

// Looks at the text and the accessible name, so buttons that show only an icon are found too. The
// first match in the widget tree wins, and null means that there is none; callers assert on that
// before clicking.
QAbstractButton* buttonNamed(const QWidget& root, const QString& name)
{
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>())
        if (button->text() == name || button->accessibleName() == name)
            return button;
    return nullptr;
}

// Holds a coordinator and the real window presenter over a temporary drafts folder and in-memory
// defaults. The order of the members matters: the coordinator uses the folder and the workspaces,
// and the presenter takes a reference to the coordinator, so each is built after what it needs and
// destroyed before it.
class MeetingWindowTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(drafts.isValid()); }

    QTemporaryDir drafts;
    UnlinkedWorkspaces workspaces;
    // Outlives the coordinator, which holds the presenter that writes the frame into it.
    platform::InMemoryUserDefaults defaults;
    int stopRequests = 0;
    // Starts with a presenter that does nothing, because the real one can only be built once the
    // coordinator exists.
    MeetingSessionCoordinator coordinator{
        std::make_shared<FileSystemSessionNotesDraftStore>(drafts.path()),
        std::make_shared<NoOpMeetingWindowPresenter>(), workspaces, 50ms};
    // Counts stop requests in the fixture and does not end the session, so a test sees what the
    // button itself does. The metadata is default-made, which is why the pills show their fallback
    // texts.
    std::shared_ptr<SystemMeetingWindowPresenter> presenter =
        std::make_shared<SystemMeetingWindowPresenter>(
            coordinator, [this] { ++stopRequests; }, [] { return MeetingLiveSessionMetadata{}; },
            defaults);

    // Puts the real presenter in place before the session starts. It does not open the window;
    // tests call showWindow() for that.
    void startSession()
    {
        coordinator.setWindowPresenter(presenter);
        coordinator.startSession(QUuid::createUuid());
    }
    // Asks the presenter anew on each call, since every present() and every change of look
    // replaces the content. A reference kept across such a change would dangle. There is no
    // content before the first present, so the window must be shown before this is used.
    MeetingSessionWindowView& view() { return *presenter->contentView(); }
    MeetingTranscriptPane& transcript() { return *view().transcriptPane(); }
    // Lets the window lay out and paint what changed.
    static void settle()
    {
        // Handling one event can post another, such as a layout request followed by a paint, so
        // one round is not enough. No time is waited for, so an animation may still be running
        // afterwards.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
};

// Checks the first present and then a second one on a window already open: the window object
// stays, its content is replaced, and the coordinator's visible flag causes no further signal.
TEST_F(MeetingWindowTest, TheFirstPresentMakesTheTitledWindowOfThePartsSizeAndLaterOnesReuseIt)
{
    startSession();
    coordinator.showWindow();
    QWidget* window = presenter->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Meeting"));
    EXPECT_EQ(window->size(), QSize(980, 640));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(coordinator.isMeetingWindowVisible());
    // Used only to compare addresses; the view it points to is deleted in the course of the test.
    const MeetingSessionWindowView* firstContent = presenter->contentView();

    int visibilityReports = 0;
    presenter->onVisibilityChanged = [&](bool visible) {
        // The uneven weights let one number check two things: a total of 1 means one report of
        // visible and none of hidden, since a single hidden report would pull the sum down by 100.
        visibilityReports += visible ? 1 : -100;
    };
    int changes = 0;
    QObject::connect(&coordinator, &MeetingSessionCoordinator::changed, [&] { ++changes; });
    presenter->present();
    EXPECT_EQ(presenter->window(), window) << "the same window";
    EXPECT_NE(presenter->contentView(), firstContent) << "with new content";
    // The old content is off the screen at once and goes once the event is over.
    const auto shownViews = [window] {
        qsizetype shown = 0;
        for (const MeetingSessionWindowView* view :
             window->findChildren<MeetingSessionWindowView*>())
            shown += view->isVisible() ? 1 : 0;
        return shown;
    };
    // The old view may still exist as a child of the window at this point, so only the visible
    // ones are counted.
    EXPECT_EQ(shownViews(), 1);
    // Deferred deletions wait for control to return to the event loop, which does not happen
    // inside a test body, so they are sent by hand before the children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChildren<MeetingSessionWindowView*>().size(), 1);
    EXPECT_EQ(changes, 0) << "already visible: the flag is left alone";
    EXPECT_EQ(visibilityReports, 1);
}

// Closing through the window itself, as a user does, has to end in the same state as hiding
// through the coordinator: flag cleared and callback told.
TEST_F(MeetingWindowTest, ClosingClearsTheFlagAndTheNextPresentShowsTheSameWindowWithFreshState)
{
    startSession();
    coordinator.showWindow();
    QWidget* window = presenter->window();
    // Both settings are moved off their initial values, so the checks after reopening can tell
    // fresh content from content that was kept.
    transcript().setSelectedTranscriptFilter(MeetingTranscriptSourceFilter::system);
    transcript().setFollowsTranscript(false);
    // An optional tells a callback that never ran from one that reported false.
    std::optional<bool> reported;
    presenter->onVisibilityChanged = [&](bool visible) {
        reported = visible;
    };

    ASSERT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(coordinator.isMeetingWindowVisible());
    EXPECT_EQ(reported, false);

    coordinator.showWindow();
    EXPECT_EQ(presenter->window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(coordinator.isMeetingWindowVisible());
    // These calls reach the new content's pane. The initial state is the filter on all, following
    // on and no jump made so far.
    EXPECT_EQ(transcript().selectedTranscriptFilter(), MeetingTranscriptSourceFilter::all);
    EXPECT_TRUE(transcript().followsTranscript());
    EXPECT_EQ(transcript().transcriptJumpToken(), 0);
}

// Calls the presenter directly, with no session and no window. Hiding must not create a window
// just to hide it, and the coordinator's flag was already false, so no change is signalled; the
// callback still hears false.
TEST_F(MeetingWindowTest, HideBeforeAnyPresentOnlyReportsHidden)
{
    std::optional<bool> reported;
    presenter->onVisibilityChanged = [&](bool visible) {
        reported = visible;
    };
    int changes = 0;
    QObject::connect(&coordinator, &MeetingSessionCoordinator::changed, [&] { ++changes; });
    presenter->hide();
    EXPECT_EQ(presenter->window(), nullptr);
    EXPECT_FALSE(coordinator.isMeetingWindowVisible());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(reported, false);
}

TEST_F(MeetingWindowTest, TheHideAndStopButtonsCallTheirActions)
{
    startSession();
    coordinator.showWindow();
    QAbstractButton* stop = buttonNamed(view(), QStringLiteral("Stop recording"));
    ASSERT_NE(stop, nullptr);
    // Both clicks get through: the view neither disables the button nor swallows the second
    // request.
    stop->click();
    stop->click();
    EXPECT_EQ(stopRequests, 2) << "guarding a second stop is the receiver's business";
    EXPECT_TRUE(presenter->window()->isVisible()) << "Stop changes nothing in the window";

    QAbstractButton* hide = buttonNamed(view(), QStringLiteral("Hide"));
    ASSERT_NE(hide, nullptr);
    hide->click();
    // Hide, unlike Stop, acts on the window at once and clears the coordinator's flag as well.
    EXPECT_FALSE(presenter->window()->isVisible());
    EXPECT_FALSE(coordinator.isMeetingWindowVisible());
}

// The frame travels from the first presenter to the second through the shared defaults alone; the
// second has its own coordinator and its own window.
TEST_F(MeetingWindowTest, AFrameTheUserLeftIsKeptAndANewPresenterRestoresIt)
{
    startSession();
    coordinator.showWindow();
    QWidget* window = presenter->window();
    // The window has to be on the screen first, since a window manager may still place or size it
    // while it is being mapped.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QString key = QString::fromLatin1(SystemMeetingWindowPresenter::frameAutosaveName);
    window->setGeometry(QRect(QPoint(140, 90), QSize(1100, 700)));
    // The new frame is a request to the window manager, which answers later and may shift the
    // position. So the test waits for the exact size but accepts any position other than the
    // origin.
    ASSERT_TRUE(test::waitUntil(
        [&] { return window->size() == QSize(1100, 700) && window->pos() != QPoint(0, 0); }, 5s))
        << "the window manager did not take the new frame";
    // Saving follows the move with a delay, so the key is waited for. This is the save made
    // without hiding or closing.
    ASSERT_TRUE(test::waitUntil([&] { return defaults.dataValue(key).has_value(); }, 5s))
        << "a moved window saves its frame";
    // Taken after the window manager has had its say, so the comparison uses the frame the window
    // really had and not the one asked for.
    const QRect left = window->geometry();
    presenter->hide(); // saves the frame as it is now, as a hidden window keeps it
    // Ends the first session before the second coordinator starts one over the same drafts folder
    // and workspaces.
    coordinator.stopSession();

    MeetingSessionCoordinator next{
        std::make_shared<FileSystemSessionNotesDraftStore>(drafts.path()),
        std::make_shared<NoOpMeetingWindowPresenter>(), workspaces, 50ms};
    auto restored = std::make_shared<SystemMeetingWindowPresenter>(
        next, [] {}, [] { return MeetingLiveSessionMetadata{}; }, defaults);
    next.setWindowPresenter(restored);
    next.startSession(QUuid::createUuid());
    next.showWindow();
    EXPECT_TRUE(test::waitUntil([&] { return restored->window()->geometry() == left; }, 5s))
        << "restored at " << restored->window()->x() << "," << restored->window()->y()
        << ", left at " << left.x() << "," << left.y();
}

TEST_F(MeetingWindowTest, AFrameThatCannotBeReadLeavesTheFirstPlace)
{
    // Stored before the window is first made, as the frame is restored then. Bytes that cannot be
    // decoded are passed over, and the window opens at its usual 980 by 640.
    defaults.setData(QString::fromLatin1(SystemMeetingWindowPresenter::frameAutosaveName),
                     QByteArray("not a frame"));
    startSession();
    coordinator.showWindow();
    EXPECT_EQ(presenter->window()->size(), QSize(980, 640));
}

// The fixture supplies default-made metadata, so each pill has to find a text for a fact it was
// not given.
TEST_F(MeetingWindowTest, WithoutTheControllerThePillsShowTheFallbackFacts)
{
    startSession();
    coordinator.showWindow();
    EXPECT_EQ(view().pillValue(QStringLiteral("Target")), QStringLiteral("All system audio"));
    EXPECT_EQ(view().pillValue(QStringLiteral("Summary")), QStringLiteral("Summary idle"));
    EXPECT_EQ(view().pillValue(QStringLiteral("Audio")),
              QStringLiteral("Meeting audio retention on"));
    EXPECT_EQ(view().pillDetail(QStringLiteral("Audio")),
              QStringLiteral("Meeting audio files are kept locally for review."));
    EXPECT_EQ(view().pillValue(QStringLiteral("Mode")), QStringLiteral("No local model"));
    EXPECT_EQ(view().pillDetail(QStringLiteral("Mode")),
              QStringLiteral("Meeting transcription mode."));
    // Only checked for not being empty: the text depends on the sync state and is not pinned here.
    EXPECT_FALSE(view().pillValue(QStringLiteral("Sync")).isEmpty());
    EXPECT_TRUE(view().showsStatusPillsInOneRow());
    // The transcript needs at least 520 and the notes 420, together 940, which sets the least
    // width of the window; the narrow size tried further down is 941.
    EXPECT_EQ(view().splitArea()->widget(0)->minimumWidth(), 520);
    EXPECT_EQ(view().splitArea()->widget(1)->minimumWidth(), 420);
}

// A meeting view of its own, outside the presenter's window, on a real coordinator; it shows
// `metadata` from its next render.
struct LoneMeetingView {
    // The view is declared last because its lambda reads metadata through this object and because
    // it refers to the coordinator. Its two empty functions leave the hide and stop buttons
    // without an action.
    QTemporaryDir drafts;
    UnlinkedWorkspaces workspaces;
    MeetingSessionCoordinator coordinator{
        std::make_shared<FileSystemSessionNotesDraftStore>(drafts.path()),
        std::make_shared<NoOpMeetingWindowPresenter>(), workspaces, 50ms};
    MeetingLiveSessionMetadata metadata;
    MeetingSessionWindowView view{coordinator, {}, {}, [this] {
                                      return metadata;
                                  }};
};

TEST(MeetingSessionWindowViewStrip, TooNarrowForFivePillsShowsThreeOverTwo)
{
    LoneMeetingView lone;
    // Sixty times the letter W makes a name much wider than a pill, so its one line has to be cut.
    lone.metadata.captureTarget = MeetingCaptureTarget::selectedApp(QString(60, QLatin1Char('W')));
    lone.metadata.isMeetingAudioRetentionEnabled = false;
    MeetingSessionWindowView& view = lone.view;
    // The view was built while the metadata still had its defaults, so it has to render again to
    // take up the values set above.
    view.render();
    view.resize(980, 640);
    view.show();
    EXPECT_TRUE(view.showsStatusPillsInOneRow());
    EXPECT_EQ(view.pillValue(QStringLiteral("Audio")),
              QStringLiteral("Meeting audio retention off"));
    // Equal heights show that the long name took no second line; a wrapped one would make its pill
    // taller than the Mode pill.
    EXPECT_EQ(view.pill(QStringLiteral("Target"))->height(),
              view.pill(QStringLiteral("Mode"))->height())
        << "a long name is cut on its one line, never wrapped";

    // The pills' strip alone, narrower than five pills at their least.
    QWidget* strip = view.pill(QStringLiteral("Target"))->parentWidget();
    // Resizes the strip directly, because the window's own least width would not let it become
    // this narrow. At 500 the five pills no longer fit in a row, and at 900 they return to one, so
    // the choice works in both directions.
    strip->resize(500, strip->height());
    EXPECT_FALSE(view.showsStatusPillsInOneRow());
    strip->resize(900, strip->height());
    EXPECT_TRUE(view.showsStatusPillsInOneRow());
}

// Every pill's value shows whole: a wrapped value gets the height its lines need, a long model
// name keeps to one line with its middle left out, and nothing lies outside the window, at the
// usual size and at the least the window allows.
TEST(MeetingSessionWindowViewStrip, EveryPillValueShowsWholeOrElidedAtTheUsualAndTheLeastSize)
{
    const QString modelName = QStringLiteral(
        "Whisper Large v3 Turbo, quantised for the research team's long weekly meetings (English)");
    LoneMeetingView lone;
    lone.metadata.captureTarget = MeetingCaptureTarget::unavailable();
    // The description is the raw form with a file path and the title is the readable name. The
    // pill has to show the title when it has one, which the checks on the Mode pill at the end of
    // the loop confirm.
    lone.metadata.transcriptionModeDescription = QStringLiteral(
        "local:whisper-tiny-en:/home/someone/.local/share/rezuror/models/ggml-tiny.en.bin");
    lone.metadata.transcriptionModeTitle = modelName;
    MeetingSessionWindowView& view = lone.view;
    view.render();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.pillValue(QStringLiteral("Target")),
              QStringLiteral("Capture target unavailable"));

    // The first size is roomy and the second close to the least the window allows. Going from wide
    // to narrow on the same view also checks that the layout adapts after it has been shown.
    for (const QSize asked : {QSize(1200, 800), QSize(941, 315)}) {
        view.resize(asked);
        // A value that wraps at the new width raises the window's least height, and the window
        // grows again a round trip with the display later: the sizes are read once the window
        // holds its least size for the layout it has now, with the room the transcript and the
        // notes need (a busy machine saw the first size with the second layout).
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QApplication::processEvents();
            // expandedTo() takes the larger value of each dimension. If 941 by 315 is asked for
            // and the least size is 941 by 400, the view must settle at 941 by 400.
            return view.size() == asked.expandedTo(view.minimumSize()) &&
                   view.splitArea()->height() >= view.splitArea()->minimumSizeHint().height();
        })) << view.width()
            << "x" << view.height() << ", split area " << view.splitArea()->height() << " of "
            << view.splitArea()->minimumSizeHint().height();
        const QString at = QStringLiteral("%1x%2").arg(view.width()).arg(view.height());
        // Pictures are saved only when the variable names a folder; the checks are the same with
        // or without it.
        if (const QByteArray shots = qgetenv("REZUROR_SCREENSHOT_DIR"); !shots.isEmpty())
            view.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/meeting-") + at +
                             QStringLiteral(".png"));
        for (const char* title : {"Target", "Sync", "Summary", "Audio", "Mode"}) {
            const QLabel* value = view.pillValueLabel(QString::fromLatin1(title));
            ASSERT_NE(value, nullptr);
            // The height of a wrapping label depends on its present width, so its size hint would
            // be the wrong measure; a label of one line is measured by the hint.
            const int needed = value->wordWrap() ? value->heightForWidth(value->width())
                                                 : value->sizeHint().height();
            EXPECT_GE(value->height(), needed) << title << " is cut at " << at.toStdString();
            const QRect inView(value->mapTo(&view, QPoint(0, 0)), value->size());
            EXPECT_TRUE(view.rect().contains(inView))
                << title << " lies outside the window at " << at.toStdString();
        }
        // The room the pills take is not taken from the transcript and the notes.
        EXPECT_GE(view.splitArea()->height(), view.splitArea()->minimumSizeHint().height())
            << at.toStdString();
        const QLabel* mode = view.pillValueLabel(QStringLiteral("Mode"));
        // The name is too long even for the wide window, so the text differs from the full name at
        // both sizes. The ellipsis is the single character U+2026 and stands in the middle, which
        // keeps the start and the "(English)" at the end.
        EXPECT_NE(mode->text(), modelName);
        EXPECT_TRUE(mode->text().startsWith(QStringLiteral("Whisper")))
            << mode->text().toStdString();
        EXPECT_TRUE(mode->text().contains(QChar(0x2026))) << mode->text().toStdString();
        EXPECT_TRUE(mode->text().endsWith(QStringLiteral("(English)")))
            << mode->text().toStdString();
        // Measures the shortened text itself: it has to fit the label's inner width, or the label
        // would clip it a second time.
        EXPECT_LE(mode->fontMetrics().horizontalAdvance(mode->text()),
                  mode->contentsRect().width());
        // The full name stays within reach through the tooltip and the accessible name.
        // pillValue() also returns the full value and not the shortened text on the screen.
        EXPECT_EQ(mode->toolTip(), modelName);
        EXPECT_EQ(view.pill(QStringLiteral("Mode"))->accessibleName(),
                  QStringLiteral("Mode: ") + modelName);
        EXPECT_EQ(view.pillValue(QStringLiteral("Mode")), modelName);
    }
}

// A start time given as seconds before now, and the clock text expected for it.
struct ElapsedCase {
    const char* name;
    // A negative number puts the start into the future, as can happen when the system clock is set
    // back.
    std::optional<qint64> startedSecondsBeforeNow; // none: no start time
    QString expected;
};

class MeetingElapsedClock : public testing::TestWithParam<ElapsedCase> {};

TEST_P(MeetingElapsedClock, ReadsAsThePartsClock)
{
    // The start is derived from this time and carries the same 700 ms, so the difference is a
    // whole number of seconds whatever the fraction: 307 seconds give 05:07.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC).addMSecs(700);
    std::optional<QDateTime> started;
    if (GetParam().startedSecondsBeforeNow)
        started = now.addSecs(-*GetParam().startedSecondsBeforeNow);
    EXPECT_EQ(MeetingSessionWindowView::elapsedDisplayString(started, now), GetParam().expected);
}

// Below one hour the minutes have two digits, and from 3600 seconds on an hour without padding
// comes in front: 3723 is 3600 + 2 * 60 + 3 and reads 1:02:03. No start and a start in the future
// both read 00:00. Hours run on past a day, so 100 hours and 5 seconds give 100:00:05.
INSTANTIATE_TEST_SUITE_P(Cases, MeetingElapsedClock,
                         testing::Values(ElapsedCase{"NoStart", std::nullopt, "00:00"},
                                         ElapsedCase{"StartInTheFuture", -30, "00:00"},
                                         ElapsedCase{"JustStarted", 0, "00:00"},
                                         ElapsedCase{"FiveMinutesSeven", 307, "05:07"},
                                         ElapsedCase{"LastSecondOfTheHour", 3599, "59:59"},
                                         ElapsedCase{"OneHour", 3600, "1:00:00"},
                                         ElapsedCase{"OneTwoThree", 3723, "1:02:03"},
                                         ElapsedCase{"TwelveHours", 43200, "12:00:00"},
                                         ElapsedCase{"HoursDoNotWrap", 100 * 3600 + 5,
                                                     "100:00:05"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An offset in seconds from the start of the session and the text its transcript row shows.
struct OffsetCase {
    const char* name;
    double offset;
    QString expected;
};

class MeetingRowOffset : public testing::TestWithParam<OffsetCase> {};

TEST_P(MeetingRowOffset, DropsTheFractionAndUsesHoursFromOneHour)
{
    EXPECT_EQ(MeetingTranscriptPane::formattedOffset(GetParam().offset), GetParam().expected);
}

// Rows do not pad the minutes, unlike the window's clock: 65.9 drops to 65 and reads 1:05. The
// fraction is cut and not rounded, so 3599.99 stays at 59:59 and does not become an hour. Negative
// values and NaN read 0:00; NaN has to be caught before the conversion, because turning it into an
// integer is undefined in C++.
INSTANTIATE_TEST_SUITE_P(Cases, MeetingRowOffset,
                         testing::Values(OffsetCase{"Five", 5, "0:05"},
                                         OffsetCase{"FractionDropped", 65.9, "1:05"},
                                         OffsetCase{"TwelveThirtyFour", 754, "12:34"},
                                         OffsetCase{"LastBeforeAnHour", 3599.99, "59:59"},
                                         OffsetCase{"OneHour", 3600, "1:00:00"},
                                         OffsetCase{"Negative", -2, "0:00"},
                                         OffsetCase{"NotANumber", std::nan(""), "0:00"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A source with an optional speaker ID, and the name the row shows for the pair.
struct SpeakerCase {
    const char* name;
    TranscriptAudioSource source;
    std::optional<QString> speakerID;
    QString expected;
};

class MeetingRowSpeaker : public testing::TestWithParam<SpeakerCase> {};

TEST_P(MeetingRowSpeaker, LabelsTheSegment)
{
    const auto s = segment(GetParam().source, 1, QStringLiteral("x"), GetParam().speakerID);
    EXPECT_EQ(MeetingTranscriptPane::speakerLabel(s), GetParam().expected);
}

using Source = TranscriptAudioSource;
// The source comes first: microphone audio is "You" whatever its ID. For system audio the ID is
// trimmed, and "speaker_" with a number from 1 up becomes "Speaker 2", in any case and with
// leading zeros dropped; 0 and letters leave the ID as it is. Longer names are cut after 18
// characters as a reader counts them. The flag is four UTF-16 units but one character, so 17
// letters follow it before the dots.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingRowSpeaker,
    testing::Values(
        SpeakerCase{"MicrophoneIsYouWhateverItsID", Source::microphone, QStringLiteral("speaker_2"),
                    "You"},
        SpeakerCase{"SystemWithoutIDIsUnknownSpeaker", Source::system, std::nullopt,
                    "Unknown speaker"},
        SpeakerCase{"BlankIDIsUnknownSpeaker", Source::system, QStringLiteral(" \n "),
                    "Unknown speaker"},
        SpeakerCase{"TrimmedSpeakerNumber", Source::system, QStringLiteral("  speaker_2 "),
                    "Speaker 2"},
        SpeakerCase{"UpperCaseWithLeadingZero", Source::system, QStringLiteral("SPEAKER_03"),
                    "Speaker 3"},
        SpeakerCase{"SpeakerZeroStays", Source::system, QStringLiteral("speaker_0"), "speaker_0"},
        SpeakerCase{"SpeakerLetterStays", Source::system, QStringLiteral("speaker_x"), "speaker_x"},
        SpeakerCase{"UnknownSystemInAnyCase", Source::system, QStringLiteral("Unknown_SYSTEM"),
                    "Unknown speaker"},
        SpeakerCase{"NameKeptWhole", Source::system, QStringLiteral("Anna"), "Anna"},
        SpeakerCase{"EighteenCharactersKeptWhole", Source::system,
                    QStringLiteral("abcdefghijklmnopqr"), "abcdefghijklmnopqr"},
        SpeakerCase{"LongIDCutAtEighteen", Source::system,
                    QStringLiteral("abcdefghijklmnopqrstuvwxy"), "abcdefghijklmnopqr..."},
        SpeakerCase{"CutCountsUserPerceivedCharacters", Source::system,
                    QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7") +
                        QString(20, QLatin1Char('a')),
                    QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7") +
                        QString(17, QLatin1Char('a')) + QStringLiteral("...")}),
    [](const auto& info) { return std::string(info.param.name); });

// The empty state has two causes with different texts: nothing captured at all, and segments that
// exist but are hidden by the filter.
TEST_F(MeetingWindowTest, TheEmptyStateShowsTheSummaryTextsAndACountOfZero)
{
    startSession();
    coordinator.showWindow();
    EXPECT_TRUE(transcript().isEmptyStateShown());
    EXPECT_EQ(transcript().displayedCountText(), QStringLiteral("0"));
    EXPECT_EQ(transcript().emptyStateTitle(), QStringLiteral("No audio captured yet"));
    EXPECT_EQ(transcript().emptyStateMessage(),
              QStringLiteral("Start speaking or wait for meeting audio to appear."));

    coordinator.appendSegments({segment(Source::system, 1, QStringLiteral("Hello from the call"))});
    // Following is switched off first, because the jump button is hidden anyway while the list
    // follows. Only then does its absence show that an empty list suppresses it too.
    transcript().setFollowsTranscript(false);
    transcript().setSelectedTranscriptFilter(MeetingTranscriptSourceFilter::microphone);
    EXPECT_TRUE(transcript().isEmptyStateShown());
    EXPECT_EQ(transcript().displayedCountText(), QStringLiteral("0"));
    EXPECT_EQ(transcript().emptyStateTitle(), QStringLiteral("No mic segments shown"));
    EXPECT_FALSE(transcript().isJumpToLatestShown())
        << "nothing shown to jump to, even with following off";

    transcript().setSelectedTranscriptFilter(MeetingTranscriptSourceFilter::system);
    EXPECT_FALSE(transcript().isEmptyStateShown());
    EXPECT_EQ(transcript().displayedCountText(), QStringLiteral("1"));
    EXPECT_TRUE(transcript().isJumpToLatestShown());
}

// Covers the three ways the list scrolls: by itself while following, by the jump button while not,
// and once when following is switched on. With following off, new rows must leave the scroll
// position alone.
TEST_F(MeetingWindowTest, RowsArrivingWhileFollowingKeepTheNewestInViewAndStayPutWhenNot)
{
    startSession();
    coordinator.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(presenter->window()));
    EXPECT_FALSE(transcript().isJumpToLatestShown());
    std::vector<TranscriptSegment> early;
    // Thirty rows do not fit the list's height, so the first and the last cannot both be in view;
    // without that the visibility checks would prove nothing.
    for (int i = 0; i < 30; ++i)
        early.push_back(
            segment(i % 2 ? Source::system : Source::microphone, i * 8,
                    QStringLiteral("Line %1 of what was said in the meeting so far").arg(i)));
    coordinator.appendSegments(early);
    ASSERT_TRUE(
        test::waitUntil([&] { return rowIsFullyVisible(transcript(), early.back().id); }, 5s))
        << "following keeps the newest row in view";
    EXPECT_FALSE(rowIsFullyVisible(transcript(), early.front().id));
    EXPECT_EQ(transcript().displayedCountText(), QStringLiteral("30"));

    // Following off: the list stays where it is and "Jump to latest" appears.
    transcript().setFollowsTranscript(false);
    // Can be kept for the rest of the test because the window's content is not replaced in it.
    QScrollBar* bar = transcript().transcriptScrollArea()->verticalScrollBar();
    bar->setValue(0);
    const auto late =
        segment(Source::system, 400, QStringLiteral("A late remark"), QStringLiteral("speaker_1"));
    coordinator.appendSegments({late});
    // Gives a wrong scroll the chance to happen before the position is checked; without it the
    // check could pass merely because the layout had not run.
    settle();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(rowIsFullyVisible(transcript(), late.id));
    EXPECT_TRUE(transcript().isJumpToLatestShown());

    QAbstractButton* jump = buttonNamed(view(), QStringLiteral("Jump to latest"));
    ASSERT_NE(jump, nullptr);
    jump->click();
    // Each press raises the token by one, so that a second press is a new request even though
    // nothing else changed. A jump is a single scroll and does not switch following back on.
    EXPECT_EQ(transcript().transcriptJumpToken(), 1);
    EXPECT_FALSE(transcript().followsTranscript());
    EXPECT_TRUE(test::waitUntil([&] { return rowIsFullyVisible(transcript(), late.id); }, 5s));

    // Off and on again scrolls to the newest at once.
    bar->setValue(0);
    // The jump left following off, so this call changes nothing, and it is the next one that goes
    // from off to on and scrolls.
    transcript().setFollowsTranscript(false);
    transcript().setFollowsTranscript(true);
    EXPECT_TRUE(test::waitUntil([&] { return rowIsFullyVisible(transcript(), late.id); }, 5s));
    EXPECT_FALSE(transcript().isJumpToLatestShown());
}

// Reads the rows through their accessible names, which join speaker, offset and text: the
// microphone segment at 65.9 seconds reads "You 1:05".
TEST_F(MeetingWindowTest, RowsShowOffsetSpeakerBadgeAndTextInTheFiltersOrder)
{
    startSession();
    coordinator.showWindow();
    const auto mine = segment(Source::microphone, 65.9, QStringLiteral("Can everyone hear me?"));
    const auto theirs = segment(Source::system, 70, QStringLiteral("Yes, loud and clear."),
                                QStringLiteral("speaker_2"));
    coordinator.appendSegments({mine, theirs});
    EXPECT_EQ(transcript().shownRowIDs(), (std::vector<QUuid>{mine.id, theirs.id}));
    EXPECT_EQ(transcript().rowFor(mine.id)->accessibleName(),
              QStringLiteral("You 1:05: Can everyone hear me?"));
    EXPECT_EQ(transcript().rowFor(theirs.id)->accessibleName(),
              QStringLiteral("Speaker 2 1:10: Yes, loud and clear."));
    // Remembers the widget itself, so that the check after filtering can tell a row that was kept
    // from one built again with the same text.
    QWidget* kept = transcript().rowFor(theirs.id);

    transcript().setSelectedTranscriptFilter(MeetingTranscriptSourceFilter::system);
    EXPECT_EQ(transcript().shownRowIDs(), (std::vector<QUuid>{theirs.id}));
    EXPECT_EQ(transcript().rowFor(theirs.id), kept) << "a row stays while its segment is shown";
    EXPECT_EQ(transcript().rowFor(mine.id), nullptr);
}

// The notes run both ways: typing in the editor reaches the coordinator, and a change in the
// coordinator reaches the editor.
TEST_F(MeetingWindowTest, TheNotesEditorWritesTheSessionsNotesAndThePlaceholderFollowsThem)
{
    startSession();
    coordinator.showWindow();
    MeetingNotesPane& notes = *view().notesPane();
    EXPECT_TRUE(notes.isPlaceholderShown());
    EXPECT_FALSE(notes.isRecoveredBadgeShown());

    // Blanks are stored exactly as typed, although the placeholder treats them as no text.
    // Trimming belongs to the display and must not alter the session's notes.
    notes.editor()->setPlainText(QStringLiteral("  \n  "));
    EXPECT_EQ(coordinator.activeSessionNotes(), QStringLiteral("  \n  "));
    EXPECT_TRUE(notes.isPlaceholderShown()) << "only blanks";
    // Sends real key events, which takes the route of a user's typing; setPlainText() replaces the
    // whole text at once.
    QTest::keyClicks(notes.editor(), QStringLiteral("x"));
    EXPECT_TRUE(coordinator.activeSessionNotes().contains(QLatin1Char('x')));
    EXPECT_FALSE(notes.isPlaceholderShown());

    coordinator.setActiveSessionNotes(QStringLiteral("Decisions: ship on Friday"));
    EXPECT_EQ(notes.editor()->toPlainText(), QStringLiteral("Decisions: ship on Friday"));
}

// Recovery needs a draft under the same session ID, so the test writes one with a second store
// over the same folder before the session starts.
TEST_F(MeetingWindowTest, TheRecoveredBadgeShowsWhileTheNotesCameFromADraft)
{
    const QUuid sessionID = QUuid::createUuid();
    FileSystemSessionNotesDraftStore store(drafts.path());
    ASSERT_TRUE(store.saveDraft(sessionID, QStringLiteral("Written before the crash")).has_value());
    coordinator.setWindowPresenter(presenter);
    coordinator.startSession(sessionID);
    coordinator.showWindow();
    // The draft arrives some time after the start, here with the window already open, so the badge
    // and the editor have to update in place.
    ASSERT_TRUE(
        test::waitUntil([&] { return coordinator.recoveredDraftSessionID().has_value(); }, 5s));
    EXPECT_TRUE(view().notesPane()->isRecoveredBadgeShown());
    EXPECT_EQ(view().notesPane()->editor()->toPlainText(),
              QStringLiteral("Written before the crash"));
    coordinator.stopSession();
    // Stopping hides the window but leaves its content in place, so the badge can still be read;
    // it goes because the coordinator no longer names a recovered session.
    EXPECT_FALSE(view().notesPane()->isRecoveredBadgeShown());
}

TEST_F(MeetingWindowTest, TheClockShowsTheSessionsElapsedTime)
{
    startSession();
    coordinator.showWindow();
    EXPECT_EQ(view().elapsedText(), QStringLiteral("00:00"));
    // Waits for the second tick and not the first, which shows that the timer repeats. The ten
    // seconds leave room for a busy machine.
    EXPECT_TRUE(
        test::waitUntil([&] { return view().elapsedText() == QStringLiteral("00:02"); }, 10s))
        << "the clock ticks every second";
}

// Whether motion is reduced, and whether the newest row must then be in view as soon as the jump
// returns.
struct MotionCase {
    const char* name;
    bool reduceMotion;
    bool newestVisibleAtOnce;
};

class MeetingTranscriptMotion : public testing::TestWithParam<MotionCase> {};

// The scroll to the newest row eases out over a short animation, or jumps there at once
// when the desktop asks for reduced motion.
TEST_P(MeetingTranscriptMotion, JumpToLatestEasesOrJumpsAsTheDesktopAsks)
{
    std::vector<TranscriptSegment> segments;
    for (int i = 0; i < 30; ++i)
        segments.push_back(segment(Source::microphone, i * 8,
                                   QStringLiteral("Something said at minute %1").arg(i)));
    // The pane calls this function for its segments and gets a reference to the vector, so the
    // vector is declared first and has to outlive the pane.
    MeetingTranscriptPane pane([&]() -> const std::vector<TranscriptSegment>& { return segments; },
                               GetParam().reduceMotion);
    pane.resize(620, 420);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    // The pane stands alone here, with no window to tell it about new segments, so its rows appear
    // only when it is told to render.
    pane.render();
    pane.setFollowsTranscript(false);
    ASSERT_FALSE(rowIsFullyVisible(pane, segments.back().id)) << "the list starts at its top";

    pane.jumpToLatest();
    // No event is handled between the jump and this check. Reduced motion has therefore already
    // moved the list, while an animation has not yet brought the last row into view.
    EXPECT_EQ(rowIsFullyVisible(pane, segments.back().id), GetParam().newestVisibleAtOnce);
    // Both cases end at the same place; they differ only in how they get there.
    EXPECT_TRUE(test::waitUntil([&] { return rowIsFullyVisible(pane, segments.back().id); }, 5s));
    EXPECT_FALSE(pane.followsTranscript());
}

INSTANTIATE_TEST_SUITE_P(Cases, MeetingTranscriptMotion,
                         testing::Values(MotionCase{"Animated", false, false},
                                         MotionCase{"ReducedMotion", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Visibility is judged relative to root, so the label counts as shown even if root itself is not,
// and hidden labels with the same text are skipped. Returns null when none matches.
QLabel* labelShowing(const QWidget& root, const QString& text)
{
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(&root))
            return label;
    return nullptr;
}

// The open meeting window follows the desktop at once: a dark preference fills it anew in the
// dark palette and a desktop font a quarter larger sets its texts a quarter larger, in the same
// window with the session's notes kept; the content it showed goes after the change.
TEST_F(MeetingWindowTest, TheOpenWindowFollowsTheColourSchemeAndTheDesktopFont)
{
    const QFont desktop = QApplication::font();
    // The font and the scheme belong to the whole application. The destructor puts them back even
    // when a failed assertion leaves the test early, so later tests do not run in the dark palette
    // or with larger text.
    struct Restore {
        QFont font;
        ~Restore()
        {
            QApplication::setFont(font);
            ZanCalmAppearance::shared().setScheme(ZanCalmAppearance::Scheme::light);
        }
    } restore{desktop};
    startSession();
    coordinator.showWindow();
    coordinator.setActiveSessionNotes(QStringLiteral("Budget first."));
    QWidget* window = presenter->window();
    settle();
    const QSize frame = window->size();
    // Reads one pixel close to the bottom right corner, where no text is drawn, as the colour of
    // the ground. It asks for the view on each call and so measures the content shown at that
    // time.
    const auto ground = [&] {
        const QImage shot = view().grab().toImage();
        return shot.pixel(shot.width() - 4, shot.height() - 4);
    };
    EXPECT_EQ(ground(), QColor(Qt::white).rgb());
    // A QPointer turns null when its object is deleted, which lets the test tell hidden content
    // from content that is gone.
    const QPointer<MeetingSessionWindowView> lightView = presenter->contentView();
    ASSERT_NE(labelShowing(view(), QStringLiteral("Meeting recording")), nullptr);
    EXPECT_EQ(labelShowing(view(), QStringLiteral("Meeting recording"))->font().pixelSize(), 17);

    ZanCalmAppearance::shared().setScheme(ZanCalmAppearance::Scheme::dark);
    // Checked without running the event loop: the scheme change replaces the content before
    // setScheme() returns.
    ASSERT_NE(presenter->contentView(), lightView.data()) << "the content was not made anew";
    EXPECT_TRUE(lightView && lightView->isHidden()) << "the light content still shows";
    // The light content was hidden at once but is deleted later, so the deletion is sent by hand
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(lightView.isNull()) << "the light content stayed";
    settle();
    const QColor darkGround = ZanCalmDesign::Palette::surface();
    // Makes sure the palette itself has turned dark; otherwise the comparison after it could match
    // a light ground with a light palette.
    ASSERT_LT(darkGround.lightnessF(), 0.5);
    EXPECT_EQ(ground(), darkGround.rgb()) << QColor(ground()).name().toStdString();
    const QLabel* title = labelShowing(view(), QStringLiteral("Meeting recording"));
    ASSERT_NE(title, nullptr);
    EXPECT_GT(title->palette().color(QPalette::WindowText).lightnessF(), 0.8)
        << "the title is not in light ink";
    // The new editor gets its text from the coordinator, which holds the notes, so replacing the
    // widgets loses nothing.
    EXPECT_EQ(view().notesPane()->findChild<QPlainTextEdit*>()->toPlainText(),
              QStringLiteral("Budget first."));
    EXPECT_EQ(presenter->window(), window);
    EXPECT_EQ(window->size(), frame);

    QFont larger = desktop;
    larger.setPointSizeF(desktop.pointSizeF() * 1.25);
    QApplication::setFont(larger);
    settle();
    // The label has to be looked up again, because the earlier one may have gone with the content
    // it belonged to. The size follows the font's growth: 17 * 1.25 = 21.25, which gives 21
    // pixels.
    title = labelShowing(view(), QStringLiteral("Meeting recording"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font().pixelSize(), 21);
    EXPECT_EQ(ground(), darkGround.rgb()) << "the font change lost the dark palette";
    EXPECT_EQ(view().notesPane()->findChild<QPlainTextEdit*>()->toPlainText(),
              QStringLiteral("Budget first."));
}

// Made anew for a new look, the open window keeps what the user set in it: the transcript's
// source filter, following switched off, and the keyboard in the notes.
TEST_F(MeetingWindowTest, TheWindowMadeAnewKeepsTheTranscriptsFilterFollowingAndTheKeyboard)
{
    struct Restore {
        ~Restore() { ZanCalmAppearance::shared().setScheme(ZanCalmAppearance::Scheme::light); }
    } restore;
    startSession();
    coordinator.showWindow();
    QWidget* window = presenter->window();
    ASSERT_NE(window, nullptr);
    // Keyboard focus exists only in the active window, so the window has to become active before
    // the focus checks mean anything.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    settle();
    QAbstractButton* microphone =
        buttonNamed(transcript(), toRawValue(MeetingTranscriptSourceFilter::microphone));
    ASSERT_NE(microphone, nullptr);
    // Clicks the buttons instead of calling the setters, so the state to be kept is the state a
    // user would have produced, with the buttons showing it.
    microphone->click();
    QAbstractButton* follow = buttonNamed(transcript(), QStringLiteral("Follow live"));
    ASSERT_NE(follow, nullptr);
    follow->click();
    settle();
    ASSERT_EQ(transcript().selectedTranscriptFilter(), MeetingTranscriptSourceFilter::microphone);
    ASSERT_FALSE(transcript().followsTranscript());
    auto* notes = view().notesPane()->findChild<QPlainTextEdit*>();
    ASSERT_NE(notes, nullptr);
    notes->setFocus(Qt::MouseFocusReason);
    // Confirms that the old editor really has the keyboard before the change; without this the
    // later check could not show that focus was carried over.
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == notes; }));

    const QPointer<MeetingSessionWindowView> lightView = presenter->contentView();
    ZanCalmAppearance::shared().setScheme(ZanCalmAppearance::Scheme::dark);
    ASSERT_NE(presenter->contentView(), lightView.data()) << "the content was not made anew";
    settle();
    // The pane's state and the button's checked mark are tested separately, since a new pane could
    // filter correctly while its buttons still show the initial choice.
    EXPECT_EQ(transcript().selectedTranscriptFilter(), MeetingTranscriptSourceFilter::microphone);
    EXPECT_FALSE(transcript().followsTranscript());
    const QAbstractButton* remadeMicrophone =
        buttonNamed(transcript(), toRawValue(MeetingTranscriptSourceFilter::microphone));
    ASSERT_NE(remadeMicrophone, nullptr);
    EXPECT_TRUE(remadeMicrophone->isChecked()) << "the filter's segment does not show it";
    const auto* remadeNotes = view().notesPane()->findChild<QPlainTextEdit*>();
    ASSERT_NE(remadeNotes, nullptr);
    // Focus is waited for, as it may reach the new editor only after further events.
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == remadeNotes; }))
        << "the keyboard is not in the new notes";

    // Opened again, the window starts afresh.
    presenter->hide();
    // Goes through present() again, which makes content with the filter on all and following on;
    // nothing is carried over from the hidden window.
    coordinator.showWindow();
    settle();
    EXPECT_EQ(transcript().selectedTranscriptFilter(), MeetingTranscriptSourceFilter::all);
    EXPECT_TRUE(transcript().followsTranscript());
}

} // namespace
} // namespace rezuror
