// A dictation in a Wayland session of the headless test desktop (sway): the real program,
// its Qt text windows, a GTK entry and the shortcut's edges as the desktop passes them (`rezuror
// --dictation-press` and `--dictation-release`). The text goes into the field that had focus
// at the press through the accessibility bus, and the field's own log shows it came without a
// paste; a field that shows the bus no text gets it by the program's clipboard and the paste
// keys of the compositor's virtual keyboard once it has the focus back from the recording
// panel, and no keys at all while it does not; a focus moved to another window before the text
// is ready gives no window anything, and a notification says why; the text is then on the
// clipboard, which the program owns through the compositor without any focus. Through a
// socket that hides some of the compositor's globals the program also meets a compositor
// without the virtual keyboard, whose paste keys go through the desktop portal, and one with
// neither it nor the data-control clipboard, where the text stays in the history.
// The result panel, the history row and the dictation's row in the main window name the
// way the text took.
#include "delivery/targets/TextTargetProcess.h"
#include "e2e/AccessibleControls.h"
#include "e2e/DeliveryWayOnScreen.h"
#include "e2e/EndToEndSession.h"
#include "e2e/SettingsThroughTheWindow.h"
#include "e2e/SwayDesktop.h"

#include "support/EventLoopWait.h"
#include "support/GlobalHidingWaylandProxy.h"
#include "support/PortalStandIn.h"
#include "support/ReplacedPortalFrontend.h"
#include "support/ScopedVariable.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <expected>
#include <optional>

#include <signal.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::EndToEndSession;
using test::RezurorUnderTest;

const QString spokenWords = QStringLiteral("hello world, this is a test");

class WaylandDictationEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_WAYLAND();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        EndToEndSession::Options options;
        options.shortcutFromCommandLine = true;
        options.waylandSession = true;
        options.clipboardHistoryEnabled = keepsAClipboardHistory();
        options.modelPath = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
        if (const QStringList hidden = hiddenGlobals(); !hidden.isEmpty()) {
            proxy = std::make_unique<test::GlobalHidingWaylandProxy>(test::waylandDisplayPath(), hidden);
            ASSERT_TRUE(proxy->isListening()) << proxy->error().toStdString();
            options.programWaylandDisplay = proxy->socketPath();
        }
        auto opened = EndToEndSession::open(options);
        ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
        session = std::move(*opened);
    }

    void TearDown() override
    {
        if (!session)
            return;
        if (HasFailure())
            std::fprintf(stderr, "--- rezuror output ---\n%s\n",
                         session->program().errorOutput().constData());
        const auto quit = session->program().quit();
        EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
        session.reset();
        proxy.reset();
    }

    // Switched on through the window at the start when true.
    virtual bool keepsAClipboardHistory() const { return false; }
    // The compositor's globals the program is not told of: its compositor lacks them.
    virtual QStringList hiddenGlobals() const { return {}; }

    // The receipt the program logged for its one delivery.
    QString deliveryReceipt() const
    {
        const QString output = QString::fromUtf8(session->program().errorOutput());
        const qsizetype at = output.lastIndexOf(QStringLiteral("[rezuror] smart delivery: "));
        return at < 0 ? QString() : output.mid(at).section(QLatin1Char('\n'), 0, 0);
    }

    // A held dictation into the text window's `field`, focused first: the text the program
    // kept in its history, or why there is none.
    std::expected<QString, QString> dictateInto(const QString& field)
    {
        if (auto focused = test::focusOnWaylandDesktop(session->target(), field); !focused)
            return std::unexpected(focused.error());
        const std::size_t before = RezurorUnderTest::transcriptionHistory().size();
        if (auto spoken = session->startSpeaking(spokenWords); !spoken)
            return std::unexpected(spoken.error());
        const auto released = session->program().runCommandLine({QStringLiteral("--dictation-release")});
        if (released.exitCode != 0)
            return std::unexpected(QStringLiteral("the release ended with %1: %2")
                                       .arg(released.exitCode)
                                       .arg(released.errorOutput));
        if (auto written = session->waitForResult(before); !written)
            return std::unexpected(written.error());
        const QString dictated = RezurorUnderTest::transcriptionHistory().front().cleanedTranscript;
        if (dictated.isEmpty())
            return std::unexpected(QStringLiteral("the history row holds no text"));
        return dictated;
    }

    // Waits for a notification shown after the first `before` whose text holds every one of
    // `parts`; its text, or nothing.
    std::optional<QString> waitForNotice(qsizetype before, const QStringList& parts)
    {
        std::optional<QString> found;
        test::waitUntil(
            [&] {
                for (const auto& shown : session->notifications().notifications().mid(before))
                    if (std::all_of(parts.begin(), parts.end(),
                                    [&](const QString& part) { return shown.body.contains(part); }))
                        found = shown.body;
                return found.has_value();
            },
            30s);
        return found;
    }

    // While the shortcut is held: a second launch, as the desktop's menu does it, shows the
    // running program's main window, and the user brings it to the front, away from the
    // recording panel the compositor focused. Fails the test where that does not happen.
    void bringUpTheMainWindow()
    {
        const auto reopened = session->program().runCommandLine({});
        ASSERT_EQ(reopened.exitCode, 0) << reopened.errorOutput.toStdString();
        test::AccessibleControls window(session->program().processIdentifier());
        ASSERT_TRUE(test::waitUntil(
            [&] { return window.shows(QRegularExpression(QStringLiteral("^Home(, .*)?$"))); }, 60s))
            << window.describe().join(QLatin1Char('\n')).toStdString();
        // The recording panel is the program's other window; the main window is the larger.
        const test::SwayDesktop desktop(test::swaySocketPath());
        const auto mainWindow = [&]() -> std::optional<test::SwayDesktop::View> {
            std::optional<test::SwayDesktop::View> largest;
            if (const auto views = desktop.views())
                for (const auto& view : *views)
                    if (view.processIdentifier == session->program().processIdentifier() &&
                        (!largest || view.area > largest->area))
                        largest = view;
            return largest;
        };
        ASSERT_TRUE(test::waitUntil([&] { return mainWindow().has_value(); }, 30s));
        ASSERT_TRUE(desktop.focusContainer(mainWindow()->containerId).has_value());
        ASSERT_TRUE(test::waitUntil([&] { return mainWindow()->focused; }, 30s));
    }

    // The clipboard history switched on through the window, so that the main window lists
    // the dictation; the text window has the focus back.
    void keepAClipboardHistory()
    {
        const auto kept = session->keepAClipboardHistoryAsAUser();
        ASSERT_TRUE(kept.has_value()) << kept.error().toStdString();
    }

    // The way the one dictation's text took, where the user reads it: the result panel (read
    // first: it shows for seconds), the history row, and the dictation's row in the main
    // window's Clipboard tab (the clipboard history is on).
    void expectTheWayShown(const QString& code, const QString& way)
    {
        const auto panel = test::resultPanelSays(session->program().processIdentifier(), way, 15s);
        EXPECT_TRUE(panel.has_value()) << panel.error().toStdString();
        ASSERT_TRUE(test::waitUntil(
            [] { return RezurorUnderTest::transcriptionHistory().size() == 1; }, 30s));
        const auto history = RezurorUnderTest::transcriptionHistory();
        EXPECT_EQ(history.front().deliveryWay, code);
        EXPECT_EQ(history.front().deliveryWayDescription, way);
        const auto row = test::dictationsRowSays(session->program().processIdentifier(), way);
        EXPECT_TRUE(row.has_value()) << row.error().toStdString();
    }

    // Whether a notification shown after the first `before` has exactly `body`.
    bool notifiedSince(qsizetype before, const QString& body) const
    {
        const auto shown = session->notifications().notifications().mid(before);
        return std::any_of(shown.begin(), shown.end(),
                           [&](const auto& notification) { return notification.body == body; });
    }

    // The bodies of the notifications shown after the first `before`, one a line.
    QString notificationsSince(qsizetype before) const
    {
        QStringList bodies;
        for (const auto& shown : session->notifications().notifications().mid(before))
            bodies << shown.body;
        return bodies.join(QLatin1Char('\n'));
    }

    // Made before the session, gone after it: the program's socket to the compositor.
    std::unique_ptr<test::GlobalHidingWaylandProxy> proxy;
    std::unique_ptr<EndToEndSession> session;
};

TEST_F(WaylandDictationEndToEndTest, TheTextIsInsertedIntoTheFocusedQtFieldWithoutAPaste)
{
    ASSERT_TRUE(session);
    keepAClipboardHistory();
    if (HasFatalFailure())
        return;
    const auto utterance = session->dictate(spokenWords);
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    expectTheWayShown(
        QStringLiteral("inserted"),
        QStringLiteral("Inserted into the field that had the focus, through the accessibility bus."));

    ASSERT_TRUE(test::waitUntil(
        [] { return RezurorUnderTest::transcriptionHistory().size() == 1; }, 30s));
    const QString dictated = RezurorUnderTest::transcriptionHistory().front().cleanedTranscript;
    EXPECT_FALSE(dictated.isEmpty());
    EXPECT_EQ(utterance->fieldText.toStdString(), dictated.toStdString());
    // The field's own log: its text changed, and no paste key ever reached its window.
    const auto times = session->target().pasteTimes(QStringLiteral("line"));
    EXPECT_TRUE(times.changed.has_value());
    EXPECT_FALSE(times.pasteKey.has_value());
    EXPECT_TRUE(session->otherApplication().fieldText(QStringLiteral("line")).isEmpty());
    EXPECT_TRUE(test::waitUntil(
        [&] { return deliveryReceipt().contains(QStringLiteral("accessibleInsertion completed")); },
        10s))
        << deliveryReceipt().toStdString();
}

TEST_F(WaylandDictationEndToEndTest, TheTextIsInsertedIntoTheFocusedGtkEntry)
{
    ASSERT_TRUE(session);
    // A GTK entry dialog as a native client of the Wayland desktop.
    const test::ScopedVariable backend("GDK_BACKEND", "wayland");
    const auto entry = test::TextTargetProcess::startGtkEntry(QString());
    ASSERT_TRUE(entry) << "zenity did not start";
    const auto focused = test::focusProcessOnWaylandDesktop(entry->processIdentifier());
    ASSERT_TRUE(focused.has_value()) << focused.error().toStdString();

    ASSERT_TRUE(session->startSpeaking(spokenWords).has_value());
    const auto released = session->program().runCommandLine({QStringLiteral("--dictation-release")});
    ASSERT_EQ(released.exitCode, 0) << released.errorOutput.toStdString();
    ASSERT_TRUE(session->waitForResult(0).has_value());
    const QString dictated = RezurorUnderTest::transcriptionHistory().front().cleanedTranscript;
    EXPECT_FALSE(dictated.isEmpty());
    EXPECT_TRUE(test::waitUntil(
        [&] { return deliveryReceipt().contains(QStringLiteral("accessibleInsertion completed")); },
        30s))
        << deliveryReceipt().toStdString();

    // The entry's own word: its OK pressed as a user would, zenity prints what the entry
    // holds.
    test::AccessibleControls dialog(entry->processIdentifier());
    const auto confirmed = dialog.press(test::exactly(QStringLiteral("OK")));
    ASSERT_TRUE(confirmed.has_value()) << confirmed.error().toStdString();
    EXPECT_EQ(entry->confirmedGtkText(30s).toStdString(), dictated.toStdString());
    EXPECT_TRUE(session->otherApplication().fieldText(QStringLiteral("line")).isEmpty());

    // The Paste Reliability pane names the way the text took.
    EXPECT_TRUE(test::done(test::SettingsThroughTheWindow(*session).showsInSection(
        QStringLiteral("Paste Reliability"),
        QStringLiteral("Inserted into the field that had the focus, through the accessibility bus."))));
}

TEST_F(WaylandDictationEndToEndTest, AFocusMovedToAnotherWindowBeforeTheTextGivesThatWindowNothing)
{
    ASSERT_TRUE(session);
    keepAClipboardHistory();
    if (HasFatalFailure())
        return;
    const qsizetype notificationsBefore = session->notifications().notifications().size();
    ASSERT_TRUE(session->startSpeaking(spokenWords).has_value());
    // The other application takes the focus while the shortcut is still held.
    ASSERT_TRUE(test::focusOnWaylandDesktop(session->otherApplication(), QStringLiteral("line"))
                    .has_value());
    const auto released = session->program().runCommandLine({QStringLiteral("--dictation-release")});
    ASSERT_EQ(released.exitCode, 0) << released.errorOutput.toStdString();
    ASSERT_TRUE(session->waitForResult(0).has_value());
    expectTheWayShown(QStringLiteral("leftOnClipboard"),
                      QStringLiteral("Left on the clipboard: you went to another window or field "
                                     "before the text was ready."));
    const QString dictated = RezurorUnderTest::transcriptionHistory().front().cleanedTranscript;
    EXPECT_FALSE(dictated.isEmpty()) << "the dictated text is kept";
    ASSERT_TRUE(test::waitUntil([&] { return !deliveryReceipt().isEmpty(); }, 30s));

    // The window that has the focus now gets nothing, by any road.
    EXPECT_TRUE(session->otherApplication().fieldText(QStringLiteral("line")).isEmpty());
    EXPECT_FALSE(session->otherApplication().pasteTimes(QStringLiteral("line")).changed.has_value());
    EXPECT_FALSE(session->otherApplication().pasteTimes(QStringLiteral("line")).pasteKey.has_value());
    // The field of the press gets nothing either: the user went elsewhere, so the text waits
    // on the clipboard and in the history the user keeps, and a notification says why and
    // where it is.
    EXPECT_TRUE(deliveryReceipt().contains(QStringLiteral("clipboardOnly clipboardOnly targetMismatch")))
        << deliveryReceipt().toStdString();
    EXPECT_TRUE(session->target().fieldText(QStringLiteral("line")).isEmpty());
    EXPECT_FALSE(session->target().pasteTimes(QStringLiteral("line")).changed.has_value());
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return notifiedSince(notificationsBefore,
                                 QStringLiteral("You went to another window before the text was "
                                                "ready, so Rezuror did not put it there. The text "
                                                "is on the clipboard, ready for you to paste, and "
                                                "in Rezuror's history."));
        },
        30s))
        << "no notification said why the text went nowhere and where it is: "
        << notificationsSince(notificationsBefore).toStdString();
}

TEST_F(WaylandDictationEndToEndTest, ATextKeptOutOfTheFieldIsOnTheClipboardForAnotherProgramToPaste)
{
    ASSERT_TRUE(session);
    const qsizetype notificationsBefore = session->notifications().notifications().size();
    ASSERT_TRUE(session->startSpeaking(spokenWords).has_value());
    ASSERT_TRUE(test::focusOnWaylandDesktop(session->otherApplication(), QStringLiteral("line"))
                    .has_value());
    const auto released = session->program().runCommandLine({QStringLiteral("--dictation-release")});
    ASSERT_EQ(released.exitCode, 0) << released.errorOutput.toStdString();
    ASSERT_TRUE(session->waitForResult(0).has_value());
    const QString dictated = RezurorUnderTest::transcriptionHistory().front().cleanedTranscript;
    ASSERT_FALSE(dictated.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !deliveryReceipt().isEmpty(); }, 30s));
    EXPECT_TRUE(deliveryReceipt().contains(QStringLiteral("clipboardOnly clipboardOnly targetMismatch")))
        << deliveryReceipt().toStdString();

    // Another client pastes it while the other application has the focus, not the program.
    EXPECT_EQ(test::waylandClipboardText(), dictated);
    // The user keeps no history (a new user's), so none is promised.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return notifiedSince(notificationsBefore,
                                 QStringLiteral("You went to another window before the text was "
                                                "ready, so Rezuror did not put it there. The text "
                                                "is on the clipboard, ready for you to paste."));
        },
        30s))
        << "no notification said the text is on the clipboard: "
        << notificationsSince(notificationsBefore).toStdString();
}

// With the clipboard history on: the dictation's text is on the clipboard, served by the
// program with none of its windows focused; another client's copy takes the clipboard over, and
// the main window's Clipboard tab puts the dictation back there for any program to paste.
class WaylandClipboardHistoryEndToEndTest : public WaylandDictationEndToEndTest {
protected:
    bool keepsAClipboardHistory() const override { return true; }
};

TEST_F(WaylandClipboardHistoryEndToEndTest, AnotherClientsCopyTakesTheClipboardAndTheHistoryCopiesTheDictationBack)
{
    ASSERT_TRUE(session);
    const auto utterance = session->dictate(spokenWords);
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    QList<ClipboardHistoryEntry> entries;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            entries = RezurorUnderTest::clipboardHistory();
            return entries.size() == 1;
        },
        30s));
    const QString dictated = entries.front().text;
    ASSERT_FALSE(dictated.isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return test::waylandClipboardText() == dictated; }, 20s))
        << test::waylandClipboardText().value_or(QStringLiteral("(nothing)")).toStdString();

    // Another client copies, and the clipboard is its own from then on.
    const QString elsewhere = QStringLiteral("copied in another program");
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), test::waylandDisplayPath());
    copy.setProcessEnvironment(environment);
    copy.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), elsewhere});
    ASSERT_TRUE(copy.waitForStarted(30'000));
    EXPECT_TRUE(test::waitUntil([&] { return test::waylandClipboardText() == elsewhere; }, 30s))
        << test::waylandClipboardText().value_or(QStringLiteral("(nothing)")).toStdString();

    // The Clipboard tab lists the dictation and copies it back.
    test::AccessibleControls window(session->program().processIdentifier());
    const auto describe = [&] { return window.describe().join(QLatin1Char('\n')).toStdString(); };
    const QRegularExpression clipboardTab(QStringLiteral("^Clipboard(, .*)?$"));
    ASSERT_TRUE(test::waitUntil([&] { return window.press(clipboardTab).has_value(); }, 60s))
        << describe();
    ASSERT_TRUE(test::waitUntil(
        [&] { return window.press(test::exactly(QStringLiteral("Reveal"))).has_value(); }, 60s))
        << describe();
    ASSERT_TRUE(test::waitUntil([&] { return window.shows(test::exactly(dictated)); }, 30s))
        << describe();
    // A row's buttons name the item they act on by its first words, in quotes.
    const QRegularExpression copyButton(QStringLiteral("^Copy \u201C") +
                                        QRegularExpression::escape(dictated.simplified().left(30)));
    ASSERT_TRUE(test::waitUntil([&] { return window.press(copyButton).has_value(); }, 30s))
        << describe();
    EXPECT_TRUE(test::waitUntil([&] { return test::waylandClipboardText() == dictated; }, 30s))
        << test::waylandClipboardText().value_or(QStringLiteral("(nothing)")).toStdString();
    // The other client's copy was taken over by ours, so it stopped serving on its own.
    EXPECT_TRUE(test::waitUntil([&] { return copy.state() == QProcess::NotRunning; }, 30s));
    copy.kill();
    copy.waitForFinished();
}

TEST_F(WaylandDictationEndToEndTest, AFieldThatShowsNoTextGetsTheTextOnceByClipboardAndPasteKeys)
{
    ASSERT_TRUE(session);
    keepAClipboardHistory();
    if (HasFatalFailure())
        return;
    const auto focused = test::focusOnWaylandDesktop(session->target(), QStringLiteral("plain"));
    ASSERT_TRUE(focused.has_value()) << focused.error().toStdString();
    ASSERT_TRUE(session->startSpeaking(spokenWords).has_value());
    const auto released = session->program().runCommandLine({QStringLiteral("--dictation-release")});
    ASSERT_EQ(released.exitCode, 0) << released.errorOutput.toStdString();
    ASSERT_TRUE(session->waitForResult(0).has_value());
    expectTheWayShown(
        QStringLiteral("pasted"),
        QStringLiteral("Pasted into the field that had the focus with the paste keys."));
    const QString dictated = RezurorUnderTest::transcriptionHistory().front().cleanedTranscript;
    ASSERT_FALSE(dictated.isEmpty());

    // The field's own log: the paste key of the compositor's virtual keyboard reached its
    // window, and the paste brought the dictated text, once, from the program's clipboard.
    EXPECT_TRUE(test::waitUntil(
        [&] { return session->target().fieldText(QStringLiteral("plain")) == dictated; }, 30s))
        << "the field holds \""
        << session->target().fieldText(QStringLiteral("plain")).toStdString() << "\"";
    EXPECT_TRUE(session->target().pasteTimes(QStringLiteral("plain")).pasteKey.has_value());
    EXPECT_TRUE(test::waitUntil(
        [&] { return deliveryReceipt().contains(QStringLiteral("commandV completed")); }, 30s))
        << deliveryReceipt().toStdString();
    EXPECT_EQ(session->target().fieldText(QStringLiteral("plain")).toStdString(),
              dictated.toStdString());
    EXPECT_TRUE(session->otherApplication().fieldText(QStringLiteral("line")).isEmpty());
    EXPECT_FALSE(session->otherApplication().pasteTimes(QStringLiteral("line")).pasteKey.has_value());
}

// The paste into a field that shows no text waits for the field to get the focus back; the
// user brought the program's own main window up meanwhile, so it waits on, and the desktop
// ends the program then. The dictation is decided on the way out: its history row is
// written, and no key goes anywhere, since the field of the press does not have the focus.
TEST_F(WaylandDictationEndToEndTest, AQuitWhileThePasteWaitsForTheFocusKeepsTheDictation)
{
    ASSERT_TRUE(session);
    const auto focused = test::focusOnWaylandDesktop(session->target(), QStringLiteral("plain"));
    ASSERT_TRUE(focused.has_value()) << focused.error().toStdString();
    ASSERT_TRUE(session->startSpeaking(spokenWords).has_value());
    bringUpTheMainWindow();
    if (HasFatalFailure())
        return;
    const auto released = session->program().runCommandLine({QStringLiteral("--dictation-release")});
    ASSERT_EQ(released.exitCode, 0) << released.errorOutput.toStdString();
    ASSERT_TRUE(session->program().waitForOutput(
        QRegularExpression(QStringLiteral("paste: waiting for the field to get the focus back")),
        60s))
        << session->program().errorOutput().toStdString();

    const auto quit = session->program().quit();
    EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
    const auto history = RezurorUnderTest::transcriptionHistory();
    ASSERT_EQ(history.size(), 1u) << "the dictation was lost on the way out";
    EXPECT_FALSE(history.front().cleanedTranscript.isEmpty());
    EXPECT_TRUE(deliveryReceipt().contains(QStringLiteral("clipboardOnly")))
        << deliveryReceipt().toStdString();
    EXPECT_TRUE(session->target().fieldText(QStringLiteral("plain")).isEmpty());
    EXPECT_FALSE(session->target().pasteTimes(QStringLiteral("plain")).pasteKey.has_value());
    session.reset();
}

// The same wait, to its end: the field never gets the focus back, so no paste keys go out
// (they would reach the program's own window), and the text stays on the clipboard with a
// notice.
TEST_F(WaylandDictationEndToEndTest, AFieldThatNeverGetsTheFocusBackGetsNoPasteKeysAndTheTextStaysOnTheClipboard)
{
    ASSERT_TRUE(session);
    keepAClipboardHistory();
    if (HasFatalFailure())
        return;
    const auto focused = test::focusOnWaylandDesktop(session->target(), QStringLiteral("plain"));
    ASSERT_TRUE(focused.has_value()) << focused.error().toStdString();
    const qsizetype notificationsBefore = session->notifications().notifications().size();
    ASSERT_TRUE(session->startSpeaking(spokenWords).has_value());
    bringUpTheMainWindow();
    if (HasFatalFailure())
        return;

    const auto released = session->program().runCommandLine({QStringLiteral("--dictation-release")});
    ASSERT_EQ(released.exitCode, 0) << released.errorOutput.toStdString();
    ASSERT_TRUE(session->waitForResult(0).has_value());
    expectTheWayShown(
        QStringLiteral("leftOnClipboard"),
        QStringLiteral("Left on the clipboard: the field that had the focus did not take the text."));
    const QString dictated = RezurorUnderTest::transcriptionHistory().front().cleanedTranscript;
    ASSERT_FALSE(dictated.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return !deliveryReceipt().isEmpty(); }, 30s));

    EXPECT_TRUE(deliveryReceipt().contains(QStringLiteral("clipboardOnly clipboardOnly unclassifiableTarget")))
        << deliveryReceipt().toStdString();
    EXPECT_TRUE(session->target().fieldText(QStringLiteral("plain")).isEmpty());
    EXPECT_FALSE(session->target().pasteTimes(QStringLiteral("plain")).pasteKey.has_value());
    EXPECT_EQ(test::waylandClipboardText(), dictated);
    EXPECT_TRUE(test::waitUntil(
        [&] {
            for (const auto& shown : session->notifications().notifications().mid(notificationsBefore))
                if (shown.body.contains(QStringLiteral("did not take the text")) &&
                    shown.body.contains(QStringLiteral("on the clipboard")))
                    return true;
            return false;
        },
        30s))
        << "no notification said the text is on the clipboard";
}

// A compositor without the virtual keyboard, as GNOME's and KDE's: the paste keys for a field
// that shows no text go through the desktop portal's RemoteDesktop, whose stand-in backend
// types the keys it is handed into the compositor, as a desktop's backend injects them. The
// program's socket to the compositor hides the virtual keyboard, which sway offers every
// client.
class WaylandWithoutVirtualKeyboardEndToEndTest : public WaylandDictationEndToEndTest {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DESKTOP_PORTAL();
        standIn.emplace();
        standIn->reset();
        WaylandDictationEndToEndTest::SetUp();
    }
    void TearDown() override
    {
        WaylandDictationEndToEndTest::TearDown();
        if (standIn)
            standIn->reset();
    }
    QStringList hiddenGlobals() const override
    {
        return {QStringLiteral("zwp_virtual_keyboard_manager_v1")};
    }

    // The keys the portal was handed, as "code:state" in the order it was handed them.
    QStringList keysHanded()
    {
        QStringList keys;
        for (const auto& request : standIn->requests(QStringLiteral("RemoteDesktop.NotifyKeyboardKeycode"))) {
            const QJsonArray values = request.toObject().value(QStringLiteral("values")).toArray();
            keys << QStringLiteral("%1:%2").arg(values.at(0).toInt()).arg(values.at(1).toInt());
        }
        return keys;
    }

    // Whether the program said, as the Support diagnostics and the Paste Reliability pane show
    // it, that line of what the desktop offers.
    bool saysOfTheDesktop(const QString& line)
    {
        return session->program().waitForOutput(
            QRegularExpression(QLatin1Char('^') +
                               QRegularExpression::escape(QStringLiteral("[rezuror] desktop: ") + line) +
                               QLatin1Char('$')),
            60s);
    }

    // The stand-in types the paste keys it is handed into the compositor from now on.
    bool typesTheKeysItIsHanded()
    {
        return standIn->setKeyRelay(QStringLiteral(REZUROR_TEST_VIRTUAL_KEYBOARD_RELAY),
                                    test::waylandDisplayPath());
    }

    // How many times the program said it waits for the desktop to grant the paste keys.
    qsizetype grantWaits() const
    {
        return QString::fromUtf8(session->program().errorOutput())
            .count(QStringLiteral("[rezuror] paste: waiting for the desktop to grant the paste keys"));
    }

    // The desktop shows its dialog for the paste keys: the stand-in keeps its start waiting
    // until the test answers it. Holds the shortcut, speaks, lets go, and returns once the
    // paste waits for the answer and the desktop was asked `starts` times in all.
    void dictateUntilTheGrantIsAsked(qsizetype waitsBefore, int starts)
    {
        ASSERT_TRUE(session->startSpeaking(spokenWords).has_value());
        const auto released =
            session->program().runCommandLine({QStringLiteral("--dictation-release")});
        ASSERT_EQ(released.exitCode, 0) << released.errorOutput.toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return grantWaits() > waitsBefore; }, 120s))
            << session->program().errorOutput().toStdString();
        ASSERT_TRUE(test::waitUntil(
            [&] { return standIn->requests(QStringLiteral("RemoteDesktop.Start")).size() == starts; },
            30s));
    }

    std::optional<test::PortalStandIn> standIn;
};

TEST_F(WaylandWithoutVirtualKeyboardEndToEndTest, AFieldThatShowsNoTextGetsTheTextOnceByThePortalsPasteKeys)
{
    ASSERT_TRUE(session);
    ASSERT_TRUE(typesTheKeysItIsHanded()) << "the stand-in's keyboard on the compositor is not ready";
    const auto dictation = dictateInto(QStringLiteral("plain"));
    ASSERT_TRUE(dictation.has_value()) << dictation.error().toStdString();
    const QString dictated = *dictation;

    EXPECT_TRUE(test::waitUntil(
        [&] { return session->target().fieldText(QStringLiteral("plain")) == dictated; }, 30s))
        << "the field holds \""
        << session->target().fieldText(QStringLiteral("plain")).toStdString() << "\"";
    EXPECT_TRUE(session->target().pasteTimes(QStringLiteral("plain")).pasteKey.has_value());
    EXPECT_TRUE(test::waitUntil(
        [&] { return deliveryReceipt().contains(QStringLiteral("commandV completed")); }, 30s))
        << deliveryReceipt().toStdString();
    // Once: the delivery is over and the field holds the text a single time.
    EXPECT_EQ(session->target().fieldText(QStringLiteral("plain")).toStdString(),
              dictated.toStdString());
    EXPECT_TRUE(session->otherApplication().fieldText(QStringLiteral("line")).isEmpty());
    EXPECT_FALSE(session->otherApplication().pasteTimes(QStringLiteral("line")).pasteKey.has_value());

    // The program was told of no virtual keyboard, and the portal's recorded calls show the
    // paste keys: Ctrl+V, each key after the one before, asked for once.
    EXPECT_TRUE(proxy->hiddenSoFar().contains(QStringLiteral("zwp_virtual_keyboard_manager_v1")));
    EXPECT_TRUE(saysOfTheDesktop(
        QStringLiteral("Paste keys: the desktop portal's remote desktop (your desktop asks you once)")));
    EXPECT_EQ(keysHanded().join(QLatin1Char(' ')).toStdString(), "29:1 47:1 47:0 29:0");
    EXPECT_EQ(standIn->requests(QStringLiteral("RemoteDesktop.Start")).size(), 1);
    const QJsonArray typed = standIn->requests(QStringLiteral("test.KeyRelay"));
    ASSERT_EQ(typed.size(), 1);
    EXPECT_EQ(typed.at(0).toObject().value(QStringLiteral("shortcut")).toString(), QStringLiteral("controlV"));
    EXPECT_EQ(typed.at(0).toObject().value(QStringLiteral("answer")).toString(), QStringLiteral("sent"));
}

// The desktop asks its user for the keyboard, and the user says no: no key goes anywhere, the
// field is left alone, the text is on the clipboard, and the notice names the refusal.
TEST_F(WaylandWithoutVirtualKeyboardEndToEndTest, AKeyboardTheUserRefusesLeavesTheTextOnTheClipboardAndSaysSo)
{
    ASSERT_TRUE(session);
    standIn->setStartResponse(1);
    // Keys handed despite the refusal would reach the field.
    ASSERT_TRUE(typesTheKeysItIsHanded()) << "the stand-in's keyboard on the compositor is not ready";
    const qsizetype notificationsBefore = session->notifications().notifications().size();
    const auto dictation = dictateInto(QStringLiteral("plain"));
    ASSERT_TRUE(dictation.has_value()) << dictation.error().toStdString();
    const QString dictated = *dictation;
    ASSERT_TRUE(test::waitUntil([&] { return !deliveryReceipt().isEmpty(); }, 60s));

    EXPECT_TRUE(deliveryReceipt().contains(QStringLiteral("clipboardOnly clipboardOnly commandVFailed")))
        << deliveryReceipt().toStdString();
    EXPECT_EQ(standIn->requests(QStringLiteral("RemoteDesktop.Start")).size(), 1);
    EXPECT_TRUE(keysHanded().isEmpty()) << keysHanded().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(session->target().fieldText(QStringLiteral("plain")).isEmpty());
    EXPECT_FALSE(session->target().pasteTimes(QStringLiteral("plain")).pasteKey.has_value());
    EXPECT_EQ(test::waylandClipboardText(), dictated);
    EXPECT_TRUE(waitForNotice(notificationsBefore, {QStringLiteral("Your desktop refused Rezuror the keyboard"),
                                                    QStringLiteral("on the clipboard")}))
        << "no notification named the refusal and where the text is";
}

// The user takes their time over the desktop's dialog for the paste keys. The program goes on
// meanwhile: a second launch brings up its main window, whose controls answer. Once the user
// is back in the field and grants the keys, the text arrives there, once, the desktop asked
// once.
TEST_F(WaylandWithoutVirtualKeyboardEndToEndTest, AGrantTheUserTakesTimeOverPastesOnceGivenAndTheProgramGoesOnMeanwhile)
{
    ASSERT_TRUE(session);
    ASSERT_TRUE(typesTheKeysItIsHanded()) << "the stand-in's keyboard on the compositor is not ready";
    standIn->setStartAnswered(false);
    ASSERT_TRUE(test::focusOnWaylandDesktop(session->target(), QStringLiteral("plain")).has_value());
    dictateUntilTheGrantIsAsked(0, 1);
    if (HasFatalFailure())
        return;

    const auto reopened = session->program().runCommandLine({});
    ASSERT_EQ(reopened.exitCode, 0) << reopened.errorOutput.toStdString();
    test::AccessibleControls window(session->program().processIdentifier());
    EXPECT_TRUE(test::waitUntil(
        [&] { return window.shows(QRegularExpression(QStringLiteral("^Home(, .*)?$"))); }, 60s))
        << window.describe().join(QLatin1Char('\n')).toStdString();
    // All while the paste still waits for the answer.
    EXPECT_FALSE(QString::fromUtf8(session->program().errorOutput())
                     .contains(QStringLiteral("paste: the desktop answered for the paste keys")));
    EXPECT_TRUE(keysHanded().isEmpty()) << "keys went out before the grant";
    EXPECT_TRUE(session->target().fieldText(QStringLiteral("plain")).isEmpty());

    // The user answers the dialog and is back in the field.
    ASSERT_TRUE(test::focusOnWaylandDesktop(session->target(), QStringLiteral("plain")).has_value());
    EXPECT_EQ(standIn->answerStarts(), 1u);
    ASSERT_TRUE(session->waitForResult(0).has_value());
    const QString dictated = RezurorUnderTest::transcriptionHistory().front().cleanedTranscript;
    ASSERT_FALSE(dictated.isEmpty());
    EXPECT_TRUE(test::waitUntil(
        [&] { return session->target().fieldText(QStringLiteral("plain")) == dictated; }, 30s))
        << "the field holds \""
        << session->target().fieldText(QStringLiteral("plain")).toStdString() << "\"";
    EXPECT_TRUE(test::waitUntil(
        [&] { return deliveryReceipt().contains(QStringLiteral("commandV completed")); }, 30s))
        << deliveryReceipt().toStdString();
    EXPECT_EQ(session->target().fieldText(QStringLiteral("plain")).toStdString(),
              dictated.toStdString());
    EXPECT_EQ(keysHanded().join(QLatin1Char(' ')).toStdString(), "29:1 47:1 47:0 29:0");
    EXPECT_EQ(standIn->requests(QStringLiteral("RemoteDesktop.Start")).size(), 1);
    EXPECT_TRUE(session->otherApplication().fieldText(QStringLiteral("line")).isEmpty());
}

// A second dictation while the desktop's dialog still waits: the first text is decided at the
// new press (on the clipboard, with its history row and notice, no keys), and the second
// paste waits for the same dialog: the user is asked once, and the grant pastes the second
// text alone.
TEST_F(WaylandWithoutVirtualKeyboardEndToEndTest, ASecondDictationWhileTheDialogWaitsAsksNoSecondTimeAndOnlyItsTextIsPasted)
{
    ASSERT_TRUE(session);
    ASSERT_TRUE(typesTheKeysItIsHanded()) << "the stand-in's keyboard on the compositor is not ready";
    standIn->setStartAnswered(false);
    ASSERT_TRUE(test::focusOnWaylandDesktop(session->target(), QStringLiteral("plain")).has_value());
    dictateUntilTheGrantIsAsked(0, 1);
    if (HasFatalFailure())
        return;
    dictateUntilTheGrantIsAsked(1, 1);
    if (HasFatalFailure())
        return;
    // The first was decided at the second press: kept, with no keys.
    ASSERT_TRUE(session->waitForResult(0).has_value());
    const auto first = RezurorUnderTest::transcriptionHistory();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.front().deliveryWay, QStringLiteral("leftOnClipboard"));
    EXPECT_TRUE(keysHanded().isEmpty()) << "keys went out before the grant";

    ASSERT_TRUE(test::focusOnWaylandDesktop(session->target(), QStringLiteral("plain")).has_value());
    EXPECT_EQ(standIn->answerStarts(), 1u);
    ASSERT_TRUE(session->waitForResult(1).has_value());
    const QString second = RezurorUnderTest::transcriptionHistory().front().cleanedTranscript;
    ASSERT_FALSE(second.isEmpty());
    EXPECT_TRUE(test::waitUntil(
        [&] { return session->target().fieldText(QStringLiteral("plain")) == second; }, 30s))
        << "the field holds \""
        << session->target().fieldText(QStringLiteral("plain")).toStdString() << "\"";
    EXPECT_TRUE(test::waitUntil(
        [&] { return deliveryReceipt().contains(QStringLiteral("commandV completed")); }, 30s))
        << deliveryReceipt().toStdString();
    EXPECT_EQ(keysHanded().join(QLatin1Char(' ')).toStdString(), "29:1 47:1 47:0 29:0")
        << "one paste, for the second text";
    EXPECT_EQ(standIn->requests(QStringLiteral("RemoteDesktop.Start")).size(), 1);
}

// The desktop ends the program while its dialog for the paste keys waits: the dictation is
// decided on the way out, at once (its history row written), and no key went anywhere.
TEST_F(WaylandWithoutVirtualKeyboardEndToEndTest, AQuitWhileTheDialogWaitsKeepsTheDictationAndSendsNoKeys)
{
    ASSERT_TRUE(session);
    standIn->setStartAnswered(false);
    ASSERT_TRUE(test::focusOnWaylandDesktop(session->target(), QStringLiteral("plain")).has_value());
    dictateUntilTheGrantIsAsked(0, 1);
    if (HasFatalFailure())
        return;

    const auto quit = session->program().quit();
    EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
    const auto history = RezurorUnderTest::transcriptionHistory();
    ASSERT_EQ(history.size(), 1u) << "the dictation was lost on the way out";
    EXPECT_FALSE(history.front().cleanedTranscript.isEmpty());
    EXPECT_EQ(history.front().deliveryWay, QStringLiteral("leftOnClipboard"));
    EXPECT_TRUE(deliveryReceipt().contains(QStringLiteral("clipboardOnly")))
        << deliveryReceipt().toStdString();
    EXPECT_TRUE(keysHanded().isEmpty()) << keysHanded().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(session->target().fieldText(QStringLiteral("plain")).isEmpty());
    session.reset();
}

// A compositor without the virtual keyboard whose desktop portal has no remote desktop either:
// no keys can reach the field, so none are tried; the text is on the program's data-control
// clipboard and the notice says so, and the program says of the desktop that it has no keys.
class WaylandWithoutAnyPasteKeysEndToEndTest : public WaylandDictationEndToEndTest {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DESKTOP_PORTAL();
        frontend = std::make_unique<test::ReplacedPortalFrontend>(
            QStringList{QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts")});
        const auto started = frontend->start();
        ASSERT_TRUE(started.has_value()) << started.error().toStdString();
        WaylandDictationEndToEndTest::SetUp();
    }
    void TearDown() override
    {
        WaylandDictationEndToEndTest::TearDown();
        if (HasFailure() && frontend)
            std::fprintf(stderr, "--- portal frontend ---\n%s\n", frontend->log().constData());
        frontend.reset();
    }
    QStringList hiddenGlobals() const override
    {
        return {QStringLiteral("zwp_virtual_keyboard_manager_v1")};
    }

    std::unique_ptr<test::ReplacedPortalFrontend> frontend;
};

TEST_F(WaylandWithoutAnyPasteKeysEndToEndTest, AFieldThatShowsNoTextGetsNoKeysAndTheTextIsOnTheClipboard)
{
    ASSERT_TRUE(session);
    const qsizetype notificationsBefore = session->notifications().notifications().size();
    const auto dictation = dictateInto(QStringLiteral("plain"));
    ASSERT_TRUE(dictation.has_value()) << dictation.error().toStdString();
    const QString dictated = *dictation;
    ASSERT_TRUE(test::waitUntil([&] { return !deliveryReceipt().isEmpty(); }, 60s));

    EXPECT_TRUE(deliveryReceipt().contains(QStringLiteral("clipboardOnly clipboardOnly unclassifiableTarget")))
        << deliveryReceipt().toStdString();
    EXPECT_TRUE(session->target().fieldText(QStringLiteral("plain")).isEmpty());
    EXPECT_FALSE(session->target().pasteTimes(QStringLiteral("plain")).pasteKey.has_value());
    EXPECT_EQ(test::waylandClipboardText(), dictated);
    EXPECT_TRUE(waitForNotice(notificationsBefore, {QStringLiteral("did not take the text"),
                                                    QStringLiteral("on the clipboard")}))
        << "no notification said the text is on the clipboard";
    EXPECT_TRUE(session->program().waitForOutput(
        QRegularExpression(QStringLiteral(R"(^\[rezuror\] desktop: Paste keys: not offered by the compositor$)")),
        60s));
}

// A compositor with none of the protocols for a paste (no virtual keyboard, no data-control
// clipboard) and no X display: a field that shows no text gets nothing, no keys go out, the
// dictation is kept in the history the user keeps and a notice says where, promising no
// clipboard the program does not hold; the program goes on and the next dictation is
// inserted.
class WaylandWithoutThePasteProtocolsEndToEndTest : public WaylandWithoutVirtualKeyboardEndToEndTest {
protected:
    QStringList hiddenGlobals() const override
    {
        return {QStringLiteral("zwp_virtual_keyboard_manager_v1"),
                QStringLiteral("zwlr_data_control_manager_v1")};
    }
    bool keepsAClipboardHistory() const override { return true; }
};

TEST_F(WaylandWithoutThePasteProtocolsEndToEndTest, TheTextIsKeptInTheHistoryWithANoticeAndTheProgramGoesOn)
{
    ASSERT_TRUE(session);
    const qsizetype notificationsBefore = session->notifications().notifications().size();
    const auto dictation = dictateInto(QStringLiteral("plain"));
    ASSERT_TRUE(dictation.has_value()) << dictation.error().toStdString();
    const QString dictated = *dictation;
    ASSERT_TRUE(test::waitUntil([&] { return !deliveryReceipt().isEmpty(); }, 30s));

    EXPECT_TRUE(deliveryReceipt().contains(QStringLiteral("clipboardOnly")))
        << deliveryReceipt().toStdString();
    EXPECT_TRUE(session->target().fieldText(QStringLiteral("plain")).isEmpty());
    EXPECT_FALSE(session->target().pasteTimes(QStringLiteral("plain")).pasteKey.has_value());
    EXPECT_TRUE(session->otherApplication().fieldText(QStringLiteral("line")).isEmpty());
    EXPECT_TRUE(keysHanded().isEmpty()) << keysHanded().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(proxy->hiddenSoFar(), (QSet<QString>{QStringLiteral("zwp_virtual_keyboard_manager_v1"),
                                                   QStringLiteral("zwlr_data_control_manager_v1")}));
    EXPECT_TRUE(saysOfTheDesktop(QStringLiteral("Clipboard: only while a Rezuror window has focus")));
    const auto notice = waitForNotice(notificationsBefore, {QStringLiteral("Rezuror's history")});
    ASSERT_TRUE(notice.has_value()) << "no notification said where the text is";
    EXPECT_FALSE(notice->contains(QStringLiteral("on the clipboard"))) << notice->toStdString();

    // The program goes on: the next dictation goes into a field that shows its text.
    const auto again = dictateInto(QStringLiteral("line"));
    ASSERT_TRUE(again.has_value()) << again.error().toStdString();
    const QString second = *again;
    EXPECT_TRUE(test::waitUntil(
        [&] { return session->target().fieldText(QStringLiteral("line")) == second; }, 30s))
        << "the field holds \"" << session->target().fieldText(QStringLiteral("line")).toStdString()
        << "\"";
    EXPECT_TRUE(session->target().fieldText(QStringLiteral("plain")).isEmpty());
}

// A target application that stops answering its accessibility, as a hung one does: its
// process is stopped, and continued again at the end whatever happened.
class StoppedApplication {
public:
    explicit StoppedApplication(qint64 processIdentifier) : processIdentifier_(processIdentifier)
    {
        ::kill(static_cast<pid_t>(processIdentifier_), SIGSTOP);
    }
    ~StoppedApplication() { resume(); }
    StoppedApplication(const StoppedApplication&) = delete;
    StoppedApplication& operator=(const StoppedApplication&) = delete;

    // The kernel says the process is stopped (the state after its name in its stat line).
    bool isStopped() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(processIdentifier_));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype nameEnd = line.lastIndexOf(')');
        return nameEnd >= 0 && line.mid(nameEnd + 2, 1) == "T";
    }
    void resume()
    {
        if (processIdentifier_ > 0)
            ::kill(static_cast<pid_t>(processIdentifier_), SIGCONT);
        processIdentifier_ = 0;
    }

private:
    qint64 processIdentifier_ = 0;
};

// The field's application stops answering after the press, before the text is ready: the
// insertion waits for it off the GUI thread, so the program's own window goes on answering
// the whole time; at the insertion's limit the text stays on the clipboard and in the history,
// and a notification says why. Nothing reaches the field once its application answers again.
TEST_F(WaylandDictationEndToEndTest, AFieldWhoseApplicationStopsAnsweringHoldsUpNoWindowOfTheProgram)
{
    ASSERT_TRUE(session);
    const qsizetype notificationsBefore = session->notifications().notifications().size();
    ASSERT_TRUE(session->startSpeaking(spokenWords).has_value());
    ASSERT_TRUE(session->program().waitForOutput(
        QRegularExpression(QStringLiteral("field of the press: found")), 60s))
        << session->program().errorOutput().toStdString();
    bringUpTheMainWindow();
    if (HasFatalFailure())
        return;
    StoppedApplication hung(session->target().pid());
    ASSERT_TRUE(test::waitUntil([&] { return hung.isStopped(); }, 30s));

    const auto released = session->program().runCommandLine({QStringLiteral("--dictation-release")});
    ASSERT_EQ(released.exitCode, 0) << released.errorOutput.toStdString();
    ASSERT_TRUE(session->program().waitForOutput(
        QRegularExpression(QStringLiteral("insertion: asked of the field of the press")), 120s))
        << session->program().errorOutput().toStdString();
    // The stopped application cannot answer, so the insertion cannot be over before its
    // limit: a window that answers now answers while it waits.
    test::AccessibleControls window(session->program().processIdentifier());
    EXPECT_TRUE(window.hasActiveWindow());
    EXPECT_TRUE(deliveryReceipt().isEmpty())
        << "the main window answered only after the insertion: " << deliveryReceipt().toStdString();

    ASSERT_TRUE(session->waitForResult(0).has_value());
    const QString dictated = RezurorUnderTest::transcriptionHistory().front().cleanedTranscript;
    ASSERT_FALSE(dictated.isEmpty()) << "the dictated text is kept";
    ASSERT_TRUE(test::waitUntil([&] { return !deliveryReceipt().isEmpty(); }, 30s));
    EXPECT_TRUE(deliveryReceipt().contains(QStringLiteral("clipboardOnly clipboardOnly actionTimedOut")))
        << deliveryReceipt().toStdString();
    EXPECT_EQ(test::waylandClipboardText(), dictated);
    EXPECT_TRUE(test::waitUntil(
        [&] {
            for (const auto& shown : session->notifications().notifications().mid(notificationsBefore))
                if (shown.body.contains(QStringLiteral("did not answer in time")) &&
                    shown.body.contains(QStringLiteral("on the clipboard")))
                    return true;
            return false;
        },
        30s))
        << "no notification said the field did not answer and where the text is";

    hung.resume();
    EXPECT_TRUE(session->target().fieldText(QStringLiteral("line")).isEmpty());
    EXPECT_FALSE(session->target().pasteTimes(QStringLiteral("line")).changed.has_value());
}

// The desktop ends the program while the insertion waits for a field whose application
// stopped answering: the program waits for the insertion's limit, no longer, writes the
// dictation's history row and receipt, and ends cleanly within the desktop's patience.
TEST_F(WaylandDictationEndToEndTest, AQuitWhileTheFieldDoesNotAnswerKeepsTheDictation)
{
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->startSpeaking(spokenWords).has_value());
    ASSERT_TRUE(session->program().waitForOutput(
        QRegularExpression(QStringLiteral("field of the press: found")), 60s))
        << session->program().errorOutput().toStdString();
    StoppedApplication hung(session->target().pid());
    ASSERT_TRUE(test::waitUntil([&] { return hung.isStopped(); }, 30s));
    const auto released = session->program().runCommandLine({QStringLiteral("--dictation-release")});
    ASSERT_EQ(released.exitCode, 0) << released.errorOutput.toStdString();
    ASSERT_TRUE(session->program().waitForOutput(
        QRegularExpression(QStringLiteral("insertion: asked of the field of the press")), 120s))
        << session->program().errorOutput().toStdString();

    const auto quit = session->program().quit();
    EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
    const auto history = RezurorUnderTest::transcriptionHistory();
    ASSERT_EQ(history.size(), 1u) << "the dictation was lost on the way out";
    EXPECT_FALSE(history.front().cleanedTranscript.isEmpty());
    EXPECT_TRUE(deliveryReceipt().contains(QStringLiteral("clipboardOnly clipboardOnly actionTimedOut")))
        << deliveryReceipt().toStdString();
    hung.resume();
    EXPECT_EQ(session->target().fieldText(QStringLiteral("line")).toStdString(), "");
    session.reset();
}

// The field's application does not answer at the press already: the capture gives up at its
// limit off the GUI thread, the recording goes on, and the text stays on the clipboard and in
// the history with the notice of no answer; the field gets nothing.
TEST_F(WaylandDictationEndToEndTest, AFieldWhoseApplicationDoesNotAnswerAtThePressGetsNothingAndTheTextIsKept)
{
    ASSERT_TRUE(session);
    const qsizetype notificationsBefore = session->notifications().notifications().size();
    StoppedApplication hung(session->target().pid());
    ASSERT_TRUE(test::waitUntil([&] { return hung.isStopped(); }, 30s));
    ASSERT_TRUE(session->startSpeaking(spokenWords).has_value());
    const auto released = session->program().runCommandLine({QStringLiteral("--dictation-release")});
    ASSERT_EQ(released.exitCode, 0) << released.errorOutput.toStdString();
    ASSERT_TRUE(session->waitForResult(0).has_value());
    const QString dictated = RezurorUnderTest::transcriptionHistory().front().cleanedTranscript;
    ASSERT_FALSE(dictated.isEmpty()) << "the dictated text is kept";
    EXPECT_TRUE(session->program().errorOutput().contains("field of the press: no answer"))
        << session->program().errorOutput().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return !deliveryReceipt().isEmpty(); }, 30s));
    EXPECT_TRUE(deliveryReceipt().contains(QStringLiteral("clipboardOnly clipboardOnly captureTimedOut")))
        << deliveryReceipt().toStdString();
    EXPECT_EQ(test::waylandClipboardText(), dictated);
    EXPECT_TRUE(test::waitUntil(
        [&] {
            for (const auto& shown : session->notifications().notifications().mid(notificationsBefore))
                if (shown.body.contains(QStringLiteral("did not answer in time")) &&
                    shown.body.contains(QStringLiteral("on the clipboard")))
                    return true;
            return false;
        },
        30s))
        << "no notification said the field did not answer and where the text is";

    hung.resume();
    EXPECT_EQ(session->target().fieldText(QStringLiteral("line")).toStdString(), "");
}

// The desktop ends the program (a log-out, a shutdown) at any moment of a dictation: while
// the speech is still recorded, while it is transcribed, and just after the text was
// delivered. At each the program ends cleanly, within the desktop's patience.
enum class QuitMoment { whileRecording, rightAfterTheRelease, rightAfterTheDelivery };

class WaylandDictationQuitMomentTest : public WaylandDictationEndToEndTest,
                                       public testing::WithParamInterface<QuitMoment> {};

TEST_P(WaylandDictationQuitMomentTest, TheProgramEndsCleanlyWhenTheDesktopEndsIt)
{
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->startSpeaking(spokenWords).has_value());
    ASSERT_TRUE(test::focusOnWaylandDesktop(session->otherApplication(), QStringLiteral("line"))
                    .has_value());
    if (GetParam() != QuitMoment::whileRecording) {
        const auto released =
            session->program().runCommandLine({QStringLiteral("--dictation-release")});
        ASSERT_EQ(released.exitCode, 0) << released.errorOutput.toStdString();
    }
    if (GetParam() == QuitMoment::rightAfterTheDelivery)
        ASSERT_TRUE(test::waitUntil([&] { return !deliveryReceipt().isEmpty(); }, 60s));
    const auto quit = session->program().quit();
    EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
    session.reset();
}

INSTANTIATE_TEST_SUITE_P(Moments, WaylandDictationQuitMomentTest,
                         testing::Values(QuitMoment::whileRecording,
                                         QuitMoment::rightAfterTheRelease,
                                         QuitMoment::rightAfterTheDelivery),
                         [](const testing::TestParamInfo<QuitMoment>& moment) {
                             switch (moment.param) {
                             case QuitMoment::whileRecording:
                                 return std::string("WhileRecording");
                             case QuitMoment::rightAfterTheRelease:
                                 return std::string("RightAfterTheRelease");
                             case QuitMoment::rightAfterTheDelivery:
                                 break;
                             }
                             return std::string("RightAfterTheDelivery");
                         });

} // namespace
} // namespace rezuror
