// The Sessions tab in the real program: a meeting started from the tray shows on the tab's
// live card with its live transcript, the card's "Stop Recording" saves it, the saved meeting
// is found in the history list and expanded, its title and a speaker are renamed there (read
// back with sqlite3 from the program's database) and its transcript is copied to the
// clipboard; after a restart the renamed meeting is still listed beside a translation stored
// meanwhile, whose original and translation are shown and copied from their panes.
#include "../app/FakeStatusNotifierWatcher.h"
#include "e2e/AccessibleControls.h"
#include "e2e/EndToEndSession.h"
#include "e2e/SettingsThroughTheWindow.h"
#include "meetings/PlayingApplication.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "storage/LocalStorageLocations.h"
#include "support/EventLoopWait.h"
#include "support/SpeechSamples.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::EndToEndSession;

QRegularExpression exactly(const QString& text)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(text) + QStringLiteral("$"));
}

// The rows the sqlite3 tool prints for a query of the program's own database.
QStringList databaseRows(const QString& sql)
{
    QProcess sqlite;
    sqlite.setStandardInputFile(QProcess::nullDevice());
    sqlite.start(QStringLiteral("sqlite3"),
                 {QDir(test::RezurorUnderTest::localStoreRoot()).filePath(LocalStorageLocations::databaseFileName), sql});
    if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0)
        return {QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(sqlite.readAllStandardError())};
    return QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The clock text of a transcript line, whole seconds.
QString clock(double seconds)
{
    const auto total = static_cast<long long>(std::max(0.0, seconds));
    return total < 3600 ? QString::asprintf("%02lld:%02lld", total / 60, total % 60)
                        : QString::asprintf("%lld:%02lld:%02lld", total / 3600, total % 3600 / 60, total % 60);
}

TEST(SessionsEndToEndTest, AMeetingIsStoppedFromTheSessionsTabRenamedThereAndCopiedBesideAStoredTranslation)
{
    REZUROR_REQUIRE_DISPLAY();
    REZUROR_REQUIRE_MICROPHONE();
    REZUROR_REQUIRE_PULSE();
    REZUROR_REQUIRE_SESSION_BUS();
    REZUROR_REQUIRE_SECRET_SERVICE();
    REZUROR_REQUIRE_ATSPI();
    test::FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.publish()) << "another tray watcher owns the name";
    EndToEndSession::Options options;
    options.modelPath = test::cachedTestWhisperModelPath();
    ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
    auto opened = EndToEndSession::open(options);
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    auto& session = **opened;
    // The meeting's own window stays closed: this road follows the meeting in the main window.
    // The user switches its opening off in the Meeting settings.
    ASSERT_TRUE(test::done(test::SettingsThroughTheWindow(session).turnSwitch(
        QStringLiteral("Meeting"), QStringLiteral("Auto-open Meeting Window"), false)));
    // The program stores the choice on its own time: it is waited for.
    EXPECT_TRUE(test::waitUntil(
        [] {
            return test::RezurorUnderTest::setting(
                       QStringLiteral("meeting.window.auto_open_on_session_start")) ==
                   QVariant(false);
        },
        30s))
        << test::RezurorUnderTest::setting(
               QStringLiteral("meeting.window.auto_open_on_session_start"))
               .toString()
               .toStdString();
    const auto pid = [&] { return session.program().processIdentifier(); };
    const auto trayOffers = [&](const QString& label) {
        for (const auto& item : watcher.menuOf(pid()))
            if (item.label == label && item.enabled)
                return true;
        return false;
    };
    const auto programOutput = [&] { return session.program().errorOutput().toStdString(); };
    auto controls = std::make_unique<test::AccessibleControls>(pid());
    const auto screen = [&] { return controls->describe().join(QLatin1Char('\n')).toStdString(); };
    const auto press = [&](const QRegularExpression& name) {
        return test::waitUntil([&] { return controls->press(name).has_value(); }, 30s);
    };
    const QRegularExpression sessionsTab(QStringLiteral("^Sessions(, \\d+)?$"));

    // The other side of the meeting: espeak's words played by a fake meeting application.
    QTemporaryDir media;
    ASSERT_TRUE(media.isValid());
    const QString track = QDir(media.path()).filePath(QStringLiteral("meeting.wav"));
    QProcess espeak;
    espeak.setStandardInputFile(QProcess::nullDevice());
    espeak.start(QStringLiteral("espeak-ng"),
                 {QStringLiteral("-w"), track, QStringLiteral("The budget review is finished, thank you all")});
    ASSERT_TRUE(espeak.waitForFinished(30000) && espeak.exitCode() == 0);

    // The tab shows no session yet; the tray starts a meeting and the tab's card follows it.
    ASSERT_TRUE(press(sessionsTab)) << "no Sessions tab:\n" << screen();
    ASSERT_TRUE(test::waitUntil([&] { return controls->shows(exactly(QStringLiteral("No completed sessions yet"))); }, 30s))
        << screen();
    ASSERT_TRUE(test::waitUntil([&] { return trayOffers(QStringLiteral("Start Meeting Recording")); }, 60s));
    ASSERT_TRUE(watcher.clickMenuItem(pid(), QStringLiteral("Start Meeting Recording")));
    ASSERT_TRUE(test::waitUntil([&] { return controls->shows(exactly(QStringLiteral("Active Session"))); }, 30s))
        << "no live card:\n" << screen() << "\n" << programOutput();
    EXPECT_TRUE(controls->shows(exactly(QStringLiteral("Active now"))));
    const auto speech =
        test::speechSamples(QStringLiteral("Please send me the slides"), test::MicrophoneFormat::sampleRate);
    ASSERT_TRUE(speech);
    session.microphone().feedSamples(*speech);
    test::PlayingApplication meeting(QStringLiteral("ZoomTest"), track);
    ASSERT_TRUE(meeting.started());
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return controls->shows(QRegularExpression(QStringLiteral("^Capture: System \\+ Mic, [1-9]\\d* live segments$")));
        },
        120s))
        << "no live segment reached the card:\n" << screen();
    EXPECT_FALSE(controls->shows(exactly(QStringLiteral("Waiting for first transcribed segments…"))));

    // Stopped from the card, the meeting is saved and listed.
    ASSERT_TRUE(press(exactly(QStringLiteral("Stop Recording"))));
    ASSERT_TRUE(test::waitUntil([&] { return databaseRows(QStringLiteral("SELECT count(*) FROM session_recordings")) ==
                                             QStringList{QStringLiteral("1")}; },
                                180s))
        << "no session was saved:\n" << programOutput();
    const QRegularExpression meetingRow(QStringLiteral("^Today, [^,]+, (Meeting|Dictation), "));
    ASSERT_TRUE(test::waitUntil([&] { return controls->nameMatching(meetingRow).has_value(); }, 60s))
        << "the saved meeting is not listed:\n" << screen();
    EXPECT_TRUE(test::waitUntil([&] { return controls->shows(exactly(QStringLiteral("Idle"))); }, 60s)) << screen();

    // Expanded, its title and the user's speaker name are saved from its details.
    ASSERT_TRUE(press(meetingRow));
    ASSERT_TRUE(test::waitUntil([&] { return controls->setText(exactly(QStringLiteral("Session title")),
                                                               QStringLiteral("Budget review")).has_value(); },
                                30s))
        << "no title field:\n" << screen();
    // Save offers its action once the typed title counts as a change.
    const auto pressSaveBeside = [&](const QRegularExpression& field) {
        return test::waitUntil([&] { return controls->pressBeside(field, exactly(QStringLiteral("Save"))).has_value(); },
                               30s);
    };
    ASSERT_TRUE(pressSaveBeside(exactly(QStringLiteral("Session title")))) << screen();
    EXPECT_TRUE(test::waitUntil([&] { return databaseRows(QStringLiteral("SELECT title FROM session_recordings")) ==
                                             QStringList{QStringLiteral("Budget review")}; },
                                30s))
        << databaseRows(QStringLiteral("SELECT title FROM session_recordings")).join(QLatin1Char('|')).toStdString();
    // A speaker of the meeting (the user when the microphone's words were transcribed, else
    // the first voice of the other side) is named from its row.
    SQLiteSessionRecordingSummaryStore store;
    const auto listed = store.loadSessionRecordings();
    ASSERT_EQ(listed.size(), 1u);
    const auto stored = store.loadSessionRecordingDetail(listed.front().id);
    ASSERT_TRUE(stored);
    ASSERT_FALSE(stored->speakers.empty()) << "the saved meeting has no speakers";
    const QString speakerID = stored->speakers.front().speakerID;
    const QRegularExpression nameField(
        exactly(QStringLiteral("Display name for ") + SessionRecordingDetail::defaultSpeakerLabel(speakerID)));
    ASSERT_TRUE(test::waitUntil([&] { return controls->setText(nameField, QStringLiteral("Robin")).has_value(); }, 30s))
        << "no field for " << speakerID.toStdString() << ":\n" << screen();
    ASSERT_TRUE(pressSaveBeside(nameField)) << screen();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return databaseRows(QStringLiteral("SELECT display_name FROM session_speakers WHERE speaker_id = '%1'")
                                    .arg(speakerID)) == QStringList{QStringLiteral("Robin")};
        },
        30s));

    // "Copy Transcript" puts the chronological transcript, with the new name, on the clipboard.
    const auto records = store.loadSessionRecordings();
    ASSERT_EQ(records.size(), 1u);
    const auto detail = store.loadSessionRecordingDetail(records.front().id);
    ASSERT_TRUE(detail);
    ASSERT_FALSE(detail->segments.empty());
    QStringList lines;
    for (const TranscriptSegment& segment : detail->segments)
        lines << QStringLiteral("[") + clock(segment.offsetSeconds) + QStringLiteral("] ") +
                     detail->speakerLabel(segment.speakerID) + QStringLiteral(": ") + segment.text;
    const QString expected = lines.join(QLatin1Char('\n')).trimmed();
    EXPECT_TRUE(expected.contains(QStringLiteral("Robin: "))) << expected.toStdString();
    ASSERT_TRUE(press(exactly(QStringLiteral("Copy Transcript"))));
    EXPECT_TRUE(test::waitUntil([&] { return test::clipboardText() == expected; }, 10s))
        << test::clipboardText().toStdString() << "\nexpected:\n" << expected.toStdString();

    // A translation stored meanwhile, and a restart: both sessions are listed from the start.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-5);
    const auto translation = SessionRecordingSummaryRecord::make(
        QUuid::createUuid(), start, start.addSecs(9), 9, 0, 1, std::nullopt, QStringLiteral("Good morning, everyone."),
        std::nullopt, QStringLiteral("안녕하세요, 여러분."), QStringLiteral("english"), QStringLiteral("ko"),
        QStringLiteral("dictation_translation"), start);
    ASSERT_TRUE(store.saveSessionRecording(translation, SessionTranscript(translation.id, start, start.addSecs(9), {},
                                                                          {}, std::nullopt))
                    .saved);
    const auto restarted = session.restartProgram();
    ASSERT_TRUE(restarted.has_value()) << restarted.error().toStdString();
    controls = std::make_unique<test::AccessibleControls>(pid());
    ASSERT_TRUE(press(sessionsTab)) << screen();
    const QRegularExpression translationRow(QStringLiteral("^Today, [^,]+, Translation, English → Korean$"));
    ASSERT_TRUE(test::waitUntil([&] { return controls->nameMatching(translationRow).has_value(); }, 30s)) << screen();
    EXPECT_TRUE(controls->nameMatching(QRegularExpression(QStringLiteral("^Today, [^,]+, (Meeting|Dictation), Budget review$"))))
        << "the renamed meeting is listed under its title:\n" << screen();

    // Opened, the translation shows both texts in their panes, and each copies its own.
    ASSERT_TRUE(press(translationRow));
    EXPECT_TRUE(test::waitUntil(
        [&] { return controls->shows(exactly(QStringLiteral("Translation: 안녕하세요, 여러분."))); }, 30s))
        << screen();
    EXPECT_TRUE(controls->shows(exactly(QStringLiteral("Original: Good morning, everyone."))));
    EXPECT_TRUE(controls->shows(exactly(QStringLiteral("Korean"))));
    EXPECT_TRUE(controls->shows(exactly(QStringLiteral("English"))));
    ASSERT_TRUE(press(exactly(QStringLiteral("Copy Translation"))));
    EXPECT_TRUE(test::waitUntil([&] { return test::clipboardText() == QStringLiteral("안녕하세요, 여러분."); }, 10s))
        << test::clipboardText().toStdString();
    ASSERT_TRUE(press(exactly(QStringLiteral("Copy Original"))));
    EXPECT_TRUE(test::waitUntil([&] { return test::clipboardText() == QStringLiteral("Good morning, everyone."); }, 10s));
    EXPECT_TRUE(session.program().quit().has_value());
}

} // namespace
} // namespace rezuror
