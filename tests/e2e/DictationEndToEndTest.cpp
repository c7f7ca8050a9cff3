// The whole road of one dictation in the real program on a desktop: shortcut, microphone,
// recording, the on-device engine with a model the program downloaded itself, delivery
// into the focused field, the clipboard, the history database and the event log.
#include "e2e/AccessibleControls.h"
#include "e2e/DeliveryWayOnScreen.h"
#include "e2e/EndToEndSession.h"
#include "e2e/SettingsThroughTheWindow.h"

#include "delivery/SmartInsertionBudgets.h"

#include "platform/workspace/X11Workspace.h"

#include "storage/DictationEventStatus.h"
#include "storage/ObservabilitySignalEvent.h"
#include "support/AccessibilitySwitch.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"
#include "transcription/DeterministicSemanticTranscriptCleaner.h"
#include "transcription/KoreanTranscriptReadabilityFormatter.h"
#include "transcription/LiveTranslationMode.h"
#include "transcription/WhisperContextCache.h"
#include "transcription/WhisperCppModelTranscriber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::EndToEndSession;
using test::RezurorUnderTest;

const QString spokenWords = QStringLiteral("hello world, this is a test");

// A real model named by the environment lets the test check the words; the generated
// model transcribes for real but its text means nothing.
QString realModelPath()
{
    return qEnvironmentVariable("REZUROR_E2E_WHISPER_MODEL");
}

QString lettersAndSpaces(const QString& text)
{
    return text.toLower()
        .remove(QRegularExpression(QStringLiteral("[^a-z ]")))
        .simplified();
}

class DictationEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        if (!realModelPath().isEmpty()) {
            ASSERT_TRUE(QFileInfo(realModelPath()).isFile())
                << "REZUROR_E2E_WHISPER_MODEL names no file: " << realModelPath().toStdString();
        }
    }

    // The mode and the clipboard history as the user chose them in the Dictation settings;
    // `keepsRecording` for a case that runs the engine on what the program heard.
    void open(DictationRecordingMode mode, bool clipboardHistory, bool keepsRecording = false,
              const QMap<QString, QString>& environment = {},
              const QVariantMap& earlierSettings = {})
    {
        EndToEndSession::Options options;
        options.extraEnvironment = environment;
        options.extraSettings = earlierSettings;
        options.recordingMode = mode;
        options.clipboardHistoryEnabled = clipboardHistory;
        options.keepsDictationRecording = keepsRecording;
        options.modelPath =
            realModelPath().isEmpty() ? test::cachedTestWhisperModelPath() : realModelPath();
        ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
        auto opened = EndToEndSession::open(options);
        ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
        session = std::move(*opened);
    }

    // The model run directly on what the program kept of the recording.
    QString engineTextOfKeptRecording()
    {
        NoOpLocalTranscriptionSignalLogger logger;
        WhisperCppModelTranscriber transcriber(logger, std::nullopt, WhisperContextCache::shared());
        const auto text =
            transcriber.transcribe(EndToEndSession::keptRecordingPath(),
                                   session->installedModelPath(), LiveTranslationMode::disabled(),
                                   std::nullopt);
        if (!text) {
            ADD_FAILURE() << "the engine failed on the kept recording: "
                          << description(text.error()).toStdString();
            return {};
        }
        return *text;
    }

    // Everything one successful dictation leaves behind, whichever way it was delivered.
    void expectOneCompleteDictation(const QString& delivered, bool clipboardHistory)
    {
        ASSERT_TRUE(QFileInfo::exists(EndToEndSession::keptRecordingPath()))
            << "the program kept no copy of the recording";
        const QString engineText = engineTextOfKeptRecording();
        EXPECT_FALSE(engineText.isEmpty());
        // The on-device route cleans the engine's text before it is delivered.
        const QString expected =
            KoreanTranscriptReadabilityFormatter::normalize(
                DeterministicSemanticTranscriptCleaner().clean(
                    engineText.trimmed(), SemanticCleanupProfile::conservativeDeterministic))
                .trimmed();
        EXPECT_EQ(delivered.toStdString(), expected.toStdString())
            << "the delivered text is not what the engine makes of the recording ("
            << engineText.toStdString() << ")";

        // The history keeps the delivered text as both its raw and its cleaned transcript.
        const auto history = RezurorUnderTest::transcriptionHistory();
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history.front().rawTranscript.toStdString(), delivered.toStdString());
        EXPECT_EQ(history.front().cleanedTranscript.toStdString(), delivered.toStdString());
        EXPECT_EQ(history.front().mode, DictationProcessingMode::offline);

        ASSERT_TRUE(test::waitUntil([] { return RezurorUnderTest::eventLog().size() == 1; }, 10s))
            << "event log entries: " << RezurorUnderTest::eventLog().size();
        EXPECT_EQ(RezurorUnderTest::eventLog().front().status, DictationEventStatus::success);

        EXPECT_EQ(test::clipboardText().toStdString(), delivered.toStdString());
        const auto clipboardEntries = RezurorUnderTest::clipboardHistory();
        if (clipboardHistory) {
            ASSERT_EQ(clipboardEntries.size(), 1);
            EXPECT_EQ(clipboardEntries.front().text.toStdString(), delivered.toStdString());
        } else {
            EXPECT_TRUE(clipboardEntries.isEmpty());
        }

        EXPECT_TRUE(test::waitUntil([] { return RezurorUnderTest::temporaryRecordings().isEmpty(); },
                                    10s))
            << "left behind: "
            << RezurorUnderTest::temporaryRecordings().join(QStringLiteral(", ")).toStdString();

        if (realModelPath().isEmpty()) {
            std::printf("[ SKIPPED  ] word check: set REZUROR_E2E_WHISPER_MODEL to a ggml Whisper "
                        "model to check that \"%s\" comes out\n",
                        qPrintable(spokenWords));
        } else {
            EXPECT_EQ(lettersAndSpaces(delivered), lettersAndSpaces(spokenWords))
                << "delivered: " << delivered.toStdString();
        }
    }

    // The result panel's name ends in the way the text took, after its text.
    void expectTheResultPanelSays(const QString& way)
    {
        const auto said = test::resultPanelSays(session->program().processIdentifier(), way, 15s);
        EXPECT_TRUE(said.has_value()) << said.error().toStdString();
    }

    // The main window's Clipboard tab lists the dictation with the way its text took, in the
    // dictation's own row: beside the row's Copy button.
    void expectTheDictationsRowSays(const QString& way)
    {
        const auto said = test::dictationsRowSays(session->program().processIdentifier(), way);
        EXPECT_TRUE(said.has_value()) << said.error().toStdString();
    }

    void TearDown() override
    {
        // The session's accessibility is on for every other case.
        test::setAccessibilitySwitch(true);
        if (session) {
            const QByteArray output = session->program().errorOutput();
            if (HasFailure()) {
                std::fprintf(stderr, "--- rezuror output ---\n%s\n", output.constData());
            }
            auto quit = session->program().quit();
            EXPECT_TRUE(quit.has_value()) << quit.error().toStdString();
        }
        session.reset();
    }

    std::unique_ptr<EndToEndSession> session;
};

TEST_F(DictationEndToEndTest, HeldShortcutPutsTheSpokenTextIntoTheFocusedField)
{
    open(DictationRecordingMode::pushToHold, true, true);
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->repository().requestedFiles().isEmpty());

    const auto utterance = session->dictate(spokenWords);
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    const QString way =
        QStringLiteral("Pasted into the window that had the focus with the paste keys.");
    // The result panel says the way under the text (read first: it shows for seconds).
    expectTheResultPanelSays(way);
    EXPECT_FALSE(utterance->fieldText.isEmpty());
    EXPECT_TRUE(session->otherApplication().fieldText(QStringLiteral("line")).isEmpty());
    expectOneCompleteDictation(utterance->fieldText, true);

    // The history row keeps the way, and the dictation's row in the main window says it.
    const auto history = RezurorUnderTest::transcriptionHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.front().deliveryWay, QStringLiteral("pasted"));
    EXPECT_EQ(history.front().deliveryWayDescription, way);
    expectTheDictationsRowSays(way);
}

// A home an earlier version used kept its signal records as one document in the settings.
// The program moves them into its log at the start, and the dictation's own stages follow
// them there, newest first; the settings no longer hold the document.
TEST_F(DictationEndToEndTest, AnEarlierVersionsSignalDocumentIsMovedIntoTheLogAndTheDictationFollows)
{
    const QString earlierKey = QStringLiteral("dictation.observability.signals");
    std::vector<ObservabilitySignalEvent> earlier; // newest first, as the document held them
    for (int index = 0; index < 3; ++index) {
        ObservabilitySignalEvent event;
        event.id = QUuid::createUuid();
        event.timestamp = QDateTime::fromSecsSinceEpoch(1'765'000'000 + index, Qt::UTC);
        event.kind = ObservabilitySignalKind::sessionLifecycle;
        event.sessionAction = SessionLifecycleObservabilityAction::started;
        event.sessionSource = QStringLiteral("menu");
        earlier.insert(earlier.begin(), event);
    }
    QJsonArray document;
    for (const auto& event : earlier)
        document.append(toJson(event));
    open(DictationRecordingMode::pushToHold, false, false, {},
         QVariantMap{{earlierKey, QJsonDocument(document).toJson(QJsonDocument::Compact)}});
    ASSERT_TRUE(session);

    const auto utterance = session->dictate(spokenWords);
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    std::vector<ObservabilitySignalEvent> events;
    const auto stageOf = [&](DictationStage stage) {
        return std::find_if(events.begin(), events.end(), [&](const ObservabilitySignalEvent& event) {
            return event.kind == ObservabilitySignalKind::dictationStage &&
                   event.dictationStage == stage;
        });
    };
    ASSERT_TRUE(test::waitUntil(
        [&] {
            events = RezurorUnderTest::signalEvents();
            return stageOf(DictationStage::insertionCompleted) != events.end();
        },
        10s))
        << events.size() << " records in the log";
    ASSERT_GE(events.size(), earlier.size() + 4);
    EXPECT_EQ(std::vector(events.end() - static_cast<std::ptrdiff_t>(earlier.size()), events.end()),
              earlier)
        << "the earlier records are the oldest, each once";
    const auto hotkeyDown = stageOf(DictationStage::hotkeyDown);
    ASSERT_NE(hotkeyDown, events.end());
    for (const DictationStage stage : {DictationStage::firstAudio, DictationStage::release,
                                       DictationStage::schedulerCommitted,
                                       DictationStage::clipboardWritten,
                                       DictationStage::insertionCompleted}) {
        const auto found = stageOf(stage);
        ASSERT_NE(found, events.end()) << "no stage " << static_cast<int>(stage);
        EXPECT_EQ(found->dictationUtteranceID, hotkeyDown->dictationUtteranceID);
        EXPECT_LT(found - events.begin(), hotkeyDown - events.begin()) << "newest first";
    }
    EXPECT_FALSE(RezurorUnderTest::setting(earlierKey).isValid());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(RezurorUnderTest::signalLogPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DictationEndToEndTest, ToggleModeStartsOnOnePressAndDeliversOnTheNext)
{
    open(DictationRecordingMode::toggle, false, true);
    ASSERT_TRUE(session);

    const auto utterance = session->dictate(spokenWords);
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    EXPECT_FALSE(utterance->fieldText.isEmpty());
    expectOneCompleteDictation(utterance->fieldText, false);
}

TEST_F(DictationEndToEndTest, FocusMovedAwayLeavesTheTextOnTheClipboardAndSaysSo)
{
    open(DictationRecordingMode::pushToHold, true, true);
    ASSERT_TRUE(session);

    const auto utterance = session->dictate(spokenWords, EndToEndSession::Focus::movesAwayBefore);
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    const QString way =
        QStringLiteral("Left on the clipboard: you went to another window before the text was ready.");
    // The result panel says the way under the text (read first: it shows for seconds).
    expectTheResultPanelSays(way);
    EXPECT_TRUE(utterance->fieldText.isEmpty()) << "pasted into the window that lost focus";
    EXPECT_TRUE(session->otherApplication().fieldText(QStringLiteral("line")).isEmpty())
        << "pasted into a window the user did not dictate into";

    const auto history = RezurorUnderTest::transcriptionHistory();
    ASSERT_EQ(history.size(), 1u);
    const QString delivered = history.front().cleanedTranscript;
    const auto& posted = session->notifications().notifications();
    ASSERT_FALSE(posted.isEmpty());
    EXPECT_EQ(posted.back().summary, QStringLiteral("rezuror"));
    EXPECT_EQ(posted.back().body, QStringLiteral("Transcription ready on the clipboard — Ctrl+V to paste"));
    expectOneCompleteDictation(delivered, true);

    // The history row keeps the way, and the main window's list of dictations says it in the
    // dictation's own row, beside its Copy button.
    EXPECT_EQ(history.front().deliveryWay, QStringLiteral("leftOnClipboard"));
    EXPECT_EQ(history.front().deliveryWayDescription, way);
    expectTheDictationsRowSays(way);

    // The Paste Reliability pane says the way the text took, and why.
    EXPECT_TRUE(test::done(test::SettingsThroughTheWindow(*session).showsInSection(
        QStringLiteral("Paste Reliability"),
        QStringLiteral("Left on the clipboard: you went to another window before the text was ready."))));
}

// Context capture is on for a new user: the text selected in the field when the shortcut goes
// down reaches the transcription job as its context, and the dictation's history row keeps it
// with the application it was selected in (the selection itself is what the text replaces).
TEST_F(DictationEndToEndTest, TextSelectedBeforeTheShortcutIsTheDictationsContext)
{
    open(DictationRecordingMode::pushToHold, false);
    ASSERT_TRUE(session);
    const QString fieldText = QStringLiteral("Dear team, the quarterly numbers are in");
    ASSERT_EQ(session->target().command(QStringLiteral("set line ") +
                                        QString::fromUtf8(fieldText.toUtf8().toPercentEncoding())),
              QStringLiteral("ok"));
    ASSERT_EQ(session->target().command(QStringLiteral("select line 0 9")), QStringLiteral("ok"));
    ASSERT_EQ(session->target().command(QStringLiteral("selection line")),
              QStringLiteral("selection line 0 9"));

    const auto utterance = session->dictate(spokenWords);
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    // The text took the selection's place.
    EXPECT_FALSE(utterance->fieldText.startsWith(QStringLiteral("Dear team")))
        << utterance->fieldText.toStdString();
    EXPECT_TRUE(utterance->fieldText.endsWith(QStringLiteral(", the quarterly numbers are in")))
        << utterance->fieldText.toStdString();

    const auto history = RezurorUnderTest::transcriptionHistory();
    ASSERT_EQ(history.size(), 1u);
    ASSERT_TRUE(history.front().appContext.has_value()) << "the dictation kept no context";
    const QJsonObject context =
        QJsonDocument::fromJson(history.front().appContext->toUtf8()).object();
    EXPECT_EQ(context.value(QStringLiteral("selectedTextSnippet")).toString(),
              QStringLiteral("Dear team"))
        << history.front().appContext->toStdString();
    EXPECT_FALSE(context.value(QStringLiteral("foregroundAppIdentifier")).toString().isEmpty())
        << history.front().appContext->toStdString();

    // A second dictation with nothing selected carries the application only.
    ASSERT_TRUE(session->clearTargetField().has_value());
    const auto second = session->dictate(spokenWords);
    ASSERT_TRUE(second.has_value()) << second.error().toStdString();
    const auto both = RezurorUnderTest::transcriptionHistory();
    ASSERT_EQ(both.size(), 2u);
    const auto& newest = both.front(); // the history lists the newest first
    ASSERT_TRUE(newest.appContext.has_value());
    const QJsonObject secondContext = QJsonDocument::fromJson(newest.appContext->toUtf8()).object();
    EXPECT_FALSE(secondContext.contains(QStringLiteral("selectedTextSnippet")))
        << newest.appContext->toStdString();
    EXPECT_EQ(secondContext.value(QStringLiteral("foregroundAppIdentifier")),
              context.value(QStringLiteral("foregroundAppIdentifier")));
}

// The microphone starts at the shortcut's press, before the selection is asked of the
// application in front, which may be slow to answer: here it is stopped (SIGSTOP) when the
// shortcut goes down and goes on only once the program records. The selection still reaches
// the dictation's context, read after the recording started. The reads of another
// application get a minute here, so that a read made before the recording would hold the
// recording back far beyond the wait for it.
TEST_F(DictationEndToEndTest, TheRecordingStartsBeforeTheSelectionIsRead)
{
    open(DictationRecordingMode::pushToHold, false, false,
         {{SmartInsertionBudgets::developmentMinimumVariable, QStringLiteral("60000")}});
    ASSERT_TRUE(session);
    const QString fieldText = QStringLiteral("Dear team, the quarterly numbers are in");
    ASSERT_EQ(session->target().command(QStringLiteral("set line ") +
                                        QString::fromUtf8(fieldText.toUtf8().toPercentEncoding())),
              QStringLiteral("ok"));
    ASSERT_EQ(session->target().command(QStringLiteral("select line 0 9")), QStringLiteral("ok"));

    const pid_t target = static_cast<pid_t>(session->target().pid());
    ASSERT_GT(target, 0);
    ::kill(target, SIGSTOP);
    auto goOn = qScopeGuard([target] { ::kill(target, SIGCONT); });
    const std::size_t historyBefore = RezurorUnderTest::transcriptionHistory().size();
    // The recording starts while the application in front does not answer.
    const auto speaking = session->startSpeaking(spokenWords, [target](EndToEndSession::Moment moment) {
        if (moment == EndToEndSession::Moment::recording)
            ::kill(target, SIGCONT);
    });
    goOn.dismiss();
    ::kill(target, SIGCONT);
    ASSERT_TRUE(speaking.has_value()) << speaking.error().toStdString();
    session->releaseShortcut();
    ASSERT_TRUE(session->waitForResult(historyBefore).has_value());

    const auto history = RezurorUnderTest::transcriptionHistory();
    ASSERT_EQ(history.size(), historyBefore + 1);
    ASSERT_TRUE(history.front().appContext.has_value()) << "the dictation kept no context";
    const QJsonObject context =
        QJsonDocument::fromJson(history.front().appContext->toUtf8()).object();
    EXPECT_EQ(context.value(QStringLiteral("selectedTextSnippet")).toString(),
              QStringLiteral("Dear team"))
        << history.front().appContext->toStdString();
}

// Accessibility switched off on the session's bus while the program runs: the next
// dictation's text is only copied, since automatic paste needs it, and the user's choice
// stays stored; switched on again, the following dictation is pasted with no action of the
// user.
TEST_F(DictationEndToEndTest, AccessibilitySwitchedOffStopsThePasteButKeepsTheChoice)
{
    open(DictationRecordingMode::pushToHold, false);
    ASSERT_TRUE(session);
    ASSERT_TRUE(test::setAccessibilitySwitch(false));

    ASSERT_TRUE(session->startSpeaking(spokenWords).has_value());
    session->releaseShortcut();
    const auto written = session->waitForResult(0);
    ASSERT_TRUE(written.has_value()) << written.error().toStdString();
    const auto history = RezurorUnderTest::transcriptionHistory();
    ASSERT_EQ(history.size(), 1u);
    const QString delivered = history.front().cleanedTranscript;
    ASSERT_FALSE(delivered.isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return test::clipboardText() == delivered; }, 10s))
        << "clipboard: " << test::clipboardText().toStdString();
    EndToEndSession::pump(1s);
    EXPECT_TRUE(session->target().fieldText(QStringLiteral("line")).isEmpty())
        << "pasted without accessibility";
    const QString autoPasteKey = QStringLiteral("dictation.output.auto.paste.enabled");
    EXPECT_NE(RezurorUnderTest::setting(autoPasteKey), QVariant(false))
        << "the user's choice was changed";

    ASSERT_TRUE(test::setAccessibilitySwitch(true));
    const auto utterance = session->dictate(spokenWords);
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    EXPECT_FALSE(utterance->fieldText.isEmpty());
}

// Escape pressed while Ctrl+Shift+Space was still held used to be swallowed, and the release
// then delivered the text anyway. The tray icon tells each state on the way.
TEST_F(DictationEndToEndTest, EscapeWhileTheShortcutIsHeldCancelsAndTheTrayFollowsEveryState)
{
    open(DictationRecordingMode::pushToHold, false);
    ASSERT_TRUE(session);
    auto& program = session->program();
    const auto trayLine = [](const char* state) {
        return QRegularExpression(QStringLiteral("^\\[rezuror\\] tray: rezuror") +
                                  QString::fromUtf8(state) + QStringLiteral("$"));
    };
    const int recordersBefore = test::microphoneRecorderCount();

    session->keyboard().pressDictationShortcut();
    ASSERT_TRUE(program.waitForOutput(trayLine(" — Recording"), 20s))
        << "the tray showed no recording";
    ASSERT_TRUE(
        test::waitUntil([&] { return test::microphoneRecorderCount() > recordersBefore; }, 20s))
        << "nothing recorded from the microphone";
    session->keyboard().tap(test::XTestKeyboard::escape);
    ASSERT_TRUE(program.waitForOutput(trayLine(""), 20s)) << "the tray stayed busy after Escape";
    session->keyboard().release();
    EXPECT_TRUE(
        test::waitUntil([&] { return test::microphoneRecorderCount() == recordersBefore; }, 20s))
        << "the microphone is still being recorded";
    EndToEndSession::pump(1500ms);
    EXPECT_TRUE(RezurorUnderTest::transcriptionHistory().empty())
        << "the cancelled hold was transcribed";
    EXPECT_TRUE(session->target().fieldText(QStringLiteral("line")).isEmpty());
    EXPECT_FALSE(program.errorOutput().contains("Transcribing"));

    // A dictation that goes through shows recording, then transcribing, then idle again.
    const auto utterance = session->dictate(spokenWords);
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    EXPECT_FALSE(utterance->fieldText.isEmpty());
    EXPECT_TRUE(program.waitForOutput(trayLine(" — Transcribing…"), 5s));
    const QString output = QString::fromUtf8(program.errorOutput());
    const qsizetype transcribing =
        output.lastIndexOf(QStringLiteral("tray: rezuror — Transcribing…"));
    ASSERT_GE(transcribing, 0);
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return QString::fromUtf8(program.errorOutput())
                       .indexOf(QRegularExpression(QStringLiteral("tray: rezuror\\n")),
                                transcribing) > transcribing;
        },
        20s))
        << "the tray did not come back to idle";
}

// A second dictation pressed within a moment of the first one's release used to be lost: the
// first one's paste let go of the keys the user held for the second, and that release ended
// the second recording at once. Both texts arrive, in order, and the second shortcut stays
// held across the first one's paste.
TEST_F(DictationEndToEndTest, ASecondDictationRightAfterTheFirstDeliversBothTextsInOrder)
{
    open(DictationRecordingMode::pushToHold, false);
    ASSERT_TRUE(session);
    constexpr int runs = 10;
    for (const auto gap : {0ms, 250ms}) {
        for (int run = 0; run < runs; ++run) {
            const std::string name =
                "gap " + std::to_string(gap.count()) + " ms, run " + std::to_string(run + 1);
            ASSERT_TRUE(session->clearTargetField().has_value()) << name;
            const std::size_t historyBefore = RezurorUnderTest::transcriptionHistory().size();

            auto first = session->startSpeaking(QStringLiteral("the first sentence"));
            ASSERT_TRUE(first.has_value()) << name << ": " << first.error().toStdString();
            session->releaseShortcut();
            // The user's own timing between the two dictations, not a wait for the program.
            if (gap > 0ms)
                EndToEndSession::pump(gap);
            const QStringList recordersBefore = test::microphoneRecorderIds();
            auto second = session->startSpeaking(QStringLiteral("and then the second one"));
            ASSERT_TRUE(second.has_value()) << name << ": " << second.error().toStdString();

            // The first text is pasted while the second shortcut is still held...
            ASSERT_TRUE(test::waitUntil(
                [&] { return !session->target().fieldText(QStringLiteral("line")).isEmpty(); },
                60s))
                << name << ": the first text never arrived";
            const QString afterFirst = session->target().fieldText(QStringLiteral("line"));
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    return RezurorUnderTest::transcriptionHistory().size() == historyBefore + 1;
                },
                30s))
                << name;
            // ...and the second recording goes on across that paste.
            EndToEndSession::pump(300ms);
            bool stillRecording = false;
            for (const QString& id : test::microphoneRecorderIds())
                stillRecording = stillRecording || !recordersBefore.contains(id);
            EXPECT_TRUE(stillRecording) << name << ": the paste ended the held recording";
            EXPECT_EQ(RezurorUnderTest::transcriptionHistory().size(), historyBefore + 1)
                << name << ": the second dictation ended before its shortcut was let go";

            session->releaseShortcut();
            const auto written = session->waitForResult(historyBefore + 1);
            ASSERT_TRUE(written.has_value()) << name << ": " << written.error().toStdString();
            auto history = RezurorUnderTest::transcriptionHistory();
            ASSERT_EQ(history.size(), historyBefore + 2) << name;
            // The store lists the newest row first: oldest first, this run's two are the last.
            std::reverse(history.begin(), history.end());
            const QString firstText = history[historyBefore].cleanedTranscript;
            const QString secondText = history[historyBefore + 1].cleanedTranscript;
            ASSERT_FALSE(firstText.isEmpty()) << name;
            ASSERT_FALSE(secondText.isEmpty()) << name;
            EXPECT_EQ(afterFirst.trimmed().toStdString(), firstText.trimmed().toStdString())
                << name;
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    return session->target().fieldText(QStringLiteral("line")).size() >
                           afterFirst.size();
                },
                30s))
                << name << ": the second text never arrived";
            const QString field = session->target().fieldText(QStringLiteral("line"));
            EXPECT_TRUE(field.startsWith(afterFirst)) << name << ": " << field.toStdString();
            EXPECT_EQ(field.mid(afterFirst.size()).trimmed().toStdString(),
                      secondText.trimmed().toStdString())
                << name << ": " << field.toStdString();
        }
    }
}

// A stock xterm has no key that pastes the clipboard: it used to get a literal ^V. It pastes
// the primary selection on Shift+Insert, and that is how the text reaches it.
TEST_F(DictationEndToEndTest, AStockXtermReceivesTheDictatedText)
{
    open(DictationRecordingMode::pushToHold, false);
    ASSERT_TRUE(session);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString typed = folder.filePath(QStringLiteral("typed"));
    // What the terminal hands its program, byte by byte, as it arrives.
    QProcess xterm;
    xterm.start(QStringLiteral("xterm"),
                {QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                 QStringLiteral("stty -icanon -echo; exec cat > \"$0\""), typed});
    ASSERT_TRUE(xterm.waitForStarted(10000)) << xterm.errorString().toStdString();
    const auto stopXterm = qScopeGuard([&] {
        xterm.kill();
        xterm.waitForFinished(5000);
    });
    // Wait for its window and make it active as the desktop's pager would.
    platform::X11Workspace workspace;
    const bool active = test::waitUntil(
        [&] {
            QProcess xdotool;
            xdotool.start(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--class"), QStringLiteral("XTerm"),
                           QStringLiteral("windowactivate")});
            xdotool.waitForFinished(5000);
            const auto frontmost = workspace.frontmostApplication();
            return frontmost &&
                   frontmost->processIdentifier != session->program().processIdentifier() &&
                   frontmost->applicationId.contains(QStringLiteral("xterm"), Qt::CaseInsensitive);
        },
        30s);
    ASSERT_TRUE(active) << "the xterm window did not become active";
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(typed); }, 10s));

    ASSERT_TRUE(session->startSpeaking(spokenWords).has_value());
    session->releaseShortcut();
    const auto written = session->waitForResult(0);
    ASSERT_TRUE(written.has_value()) << written.error().toStdString();
    const QString delivered = RezurorUnderTest::transcriptionHistory().front().cleanedTranscript;
    ASSERT_FALSE(delivered.isEmpty());
    QString received;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            QFile file(typed);
            if (file.open(QIODevice::ReadOnly))
                received = QString::fromUtf8(file.readAll());
            return received.trimmed() == delivered.trimmed();
        },
        30s))
        << "the terminal's program read \"" << received.toStdString() << "\" for \""
        << delivered.toStdString() << "\"";
    EXPECT_FALSE(received.contains(QChar(0x16))) << "a literal ^V reached the terminal";
}

} // namespace
} // namespace rezuror
