// A cloud meeting in the real program: Deepgram chosen for meetings with the user's key, a
// stand-in for the provider on 127.0.0.1 speaking its streaming websocket and its HTTP API on
// one address (a development build may be pointed at one), espeak speech into the pipe
// microphone and a fake meeting application's speech into the null sink. The meeting
// application's audio streams live to the provider; at the stop the provider's final words
// with their speakers are saved in the session; when the provider drops the connection, the
// system audio the program kept is transcribed in chunks instead and the user is told that
// the live stream failed.
#include "../app/FakeStatusNotifierWatcher.h"
#include "e2e/CloudDictationOptions.h"
#include "e2e/DeepgramStreamingStandIn.h"
#include "e2e/EndToEndSession.h"
#include "e2e/SettingsThroughTheWindow.h"
#include "meetings/PlayingApplication.h"

#include "cloud/KeyringProviderAPIKeyStore.h"
#include "platform/keyring/SecretServiceKeyring.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"
#include "support/LocalWebSocketServer.h"
#include "support/SpeechSamples.h"
#include "support/TestServices.h"
#include "support/UpgradeSplittingRelay.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::EndToEndSession;
using test::HttpRequest;
using test::HttpResponse;
using test::LocalWebSocketServer;
using test::RezurorUnderTest;

// SetUp enters this key through the settings window, and TearDown deletes the keyring entry stored
// for the provider.
const QString providerKey = QStringLiteral("dg-meeting-e2e-41ab");
// The HTTP route answers with these words and the websocket script never sends them, so a saved
// segment holding them came from a chunk request and not from the live stream.
const QString chunkText = QStringLiteral("Chunk words from the recording.");
// toldTheUser looks for this text as a substring of a notification, so it has to follow the
// program's wording to the letter.
const QString streamFailureText = QStringLiteral(
    "The live system audio transcript failed. The captured system audio was transcribed in chunks instead.");

class MeetingStreamEndToEndTest : public testing::Test {
protected:
    // The order matters: both servers listen before their ports go to the relay, and the relay
    // listens before its address goes into the program's options. A failed ASSERT leaves early
    // with session still null, and TearDown runs all the same.
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_PULSE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        ASSERT_TRUE(watcher.publish()) << "another tray watcher owns the name";
        ASSERT_TRUE(http.listen()) << http.errorString().toStdString();
        ASSERT_TRUE(streaming.listen());
        relay = std::make_unique<test::UpgradeSplittingRelay>(http.port(), streaming.port());
        ASSERT_TRUE(relay->listen());
        // Every chunk sent for transcription gets the same words.
        http.route("POST", "/v1/listen", [](const HttpRequest&) {
            // The words are pasted into the JSON without escaping, so chunkText must stay free of
            // quotes and backslashes.
            return HttpResponse::json(QByteArray(R"({"results":{"channels":[{"alternatives":[{"transcript":")") +
                                      chunkText.toUtf8() + R"("}]}]}})");
        });
        ASSERT_TRUE(media.isValid());
        track = QDir(media.path()).filePath(QStringLiteral("meeting.wav"));
        QProcess espeak;
        espeak.setStandardInputFile(QProcess::nullDevice());
        espeak.start(QStringLiteral("espeak-ng"),
                     {QStringLiteral("-w"), track, QStringLiteral("Welcome everyone, thanks, let us begin the review")});
        // The file must be complete before a test plays it. A missing espeak-ng also ends here,
        // since waitForFinished returns false for a process that never started.
        ASSERT_TRUE(espeak.waitForFinished(30000) && espeak.exitCode() == 0);

        EndToEndSession::Options options = test::providerStandInOptions(relay->url());
        ASSERT_FALSE(options.modelPath.isEmpty());
        auto opened = EndToEndSession::open(options);
        ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
        session = std::move(*opened);
        // The user takes Deepgram with their key and Nova 3 for meetings in the Models settings.
        ASSERT_TRUE(test::done(test::SettingsThroughTheWindow(*session).setUpCloudMeetings(
            CloudSTTProvider::deepgram, providerKey, test::deepgramNova3)));
    }

    // The thread is joined first because it uses the fixture's members, and destroying a
    // std::thread that is still joinable ends the whole test process. If no audio came, the join
    // can last until the thread's own 90 s wait runs out.
    void TearDown() override
    {
        if (audioWatcher.joinable())
            audioWatcher.join();
        if (session) {
            // Printed before quitting, so a failure of the quit itself does not bring the output
            // up.
            if (HasFailure())
                std::fprintf(stderr, "--- rezuror output ---\n%s\n", session->program().errorOutput().constData());
            EXPECT_TRUE(session->program().quit().has_value());
        }
        session.reset();
        (void)keyring.deletePassword(RezurorUnderTest::providerKeyKeyringService(),
                                     KeyringProviderAPIKeyStore::keychainAccount(CloudSTTProvider::deepgram));
    }

    // A disabled entry with the same label counts as not offered. The menu is read anew on each
    // call, which lets waitUntil poll this.
    bool trayOffers(const QString& label)
    {
        for (const auto& item : watcher.menuOf(session->program().processIdentifier()))
            if (item.label == label && item.enabled)
                return true;
        return false;
    }

    // Starts the meeting from the tray; once a second of the meeting application's audio
    // reached the stand-in, `act` runs on its side. The user and the application speak, then
    // the meeting is stopped from the tray and its saved session returned.
    std::optional<SessionRecordingDetail> recordMeeting(std::function<void()> act)
    {
        const qint64 pid = session->program().processIdentifier();
        EXPECT_TRUE(test::waitUntil([&] { return trayOffers(QStringLiteral("Start Meeting Recording")); }, 60s))
            << "the tray offers no meeting start";
        // Started before the meeting so that the wait already runs when the first audio arrives.
        // Its 90 s therefore also cover the time the meeting takes to start. The early returns
        // below leave the thread running for TearDown to join.
        audioWatcher = std::thread([this, act = std::move(act)] {
            if (streaming.waitFor(
                    [](const auto& all) { return !all.empty() && test::streamedAudioBytes(all.front()) >= 32000; },
                    90s)) {
                act();
                // Set only after act has returned, so the wait further down cannot end with the
                // action half done. On a time-out it stays false and that wait reports the
                // failure.
                acted = true;
            }
        });
        EXPECT_TRUE(watcher.clickMenuItem(pid, QStringLiteral("Start Meeting Recording")));
        if (!test::waitUntil([&] { return trayOffers(QStringLiteral("Stop Meeting Recording")); }, 30s)) {
            // The ASSERT macros return void and cannot be used in a function with a result, hence
            // the recorded failure and the empty optional, which the tests assert on.
            ADD_FAILURE() << "no meeting started";
            return std::nullopt;
        }
        const auto speech =
            test::speechSamples(QStringLiteral("Please send me the slides"), test::MicrophoneFormat::sampleRate);
        EXPECT_TRUE(speech);
        if (speech)
            session->microphone().feedSamples(*speech);
        // Lives until the function returns, so the meeting application is still there when the
        // stop is clicked and while the session is being saved.
        test::PlayingApplication meeting(QStringLiteral("ZoomTest"), track);
        EXPECT_TRUE(meeting.started());
        EXPECT_TRUE(test::waitUntil([&] { return acted.load(); }, 90s)) << "no system audio reached the stand-in";
        // Leaves the program time to meet the effect of act while the meeting is still running,
        // before the stop is clicked.
        EndToEndSession::pump(4s);
        EXPECT_TRUE(watcher.clickMenuItem(pid, QStringLiteral("Stop Meeting Recording")));
        SQLiteSessionRecordingSummaryStore store;
        // Waits for exactly one session, so front() below is the meeting just recorded.
        if (!test::waitUntil([&] { return store.loadSessionRecordings().size() == 1; }, 180s)) {
            ADD_FAILURE() << "no session was saved";
            return std::nullopt;
        }
        return store.loadSessionRecordingDetail(store.loadSessionRecordings().front().id);
    }

    // Matches part of the body or of the summary. When the text never appears the call takes the
    // full 20 s, so expecting false also catches a notification that comes late.
    bool toldTheUser(const QString& text)
    {
        return test::waitUntil(
            [&] {
                for (const auto& notification : session->notifications().notifications())
                    if (notification.body.contains(text) || notification.summary.contains(text))
                        return true;
                return false;
            },
            20s);
    }

    // Waits first for the recording streams to end and then for the temporary files to go. Hidden
    // files count as leftovers, directories do not.
    void expectNothingLeftRecording()
    {
        EXPECT_TRUE(test::waitUntil([] { return test::runningSourceOutputs().isEmpty(); }, 30s)) << "something still records";
        const QDir temporary(RezurorUnderTest::privateTemporaryFolder());
        const auto leftovers = [&] {
            return temporary.entryList({QStringLiteral("rezuror-*")}, QDir::Files | QDir::Hidden);
        };
        EXPECT_TRUE(test::waitUntil([&] { return leftovers().isEmpty(); }, 30s))
            << leftovers().join(QStringLiteral(", ")).toStdString();
    }

    test::FakeStatusNotifierWatcher watcher;
    test::LocalHttpServer http;
    LocalWebSocketServer streaming;
    // Held by pointer because it can only be built once both servers have their ports.
    std::unique_ptr<test::UpgradeSplittingRelay> relay;
    platform::SecretServiceKeyring keyring;
    QTemporaryDir media;
    QString track;
    std::thread audioWatcher;
    // Written by the audioWatcher thread and read by the test's thread, hence atomic.
    std::atomic<bool> acted{false};
    // Declared last and so destroyed first, before the relay and the servers the program talks to.
    std::unique_ptr<EndToEndSession> session;
};

TEST_F(MeetingStreamEndToEndTest, TheMeetingAppsAudioStreamsLiveAndTheFinalSpeakersAreSavedWithTheSession)
{
    // The provider's hypothesis while the meeting runs, its final words with speakers after
    // CloseStream.
    streaming.setScript([](const QByteArray& text) {
        // For a text other than CloseStream this stays as constructed, with no reply and no close
        // set here.
        LocalWebSocketServer::Reaction reaction;
        if (text.contains("CloseStream")) {
            reaction.textReplies = {test::deepgramFinalResultWithThreeSpeakerRuns()};
            reaction.close = true;
        }
        return reaction;
    });
    // The unfinished "Welcome every" must not be saved: the exact comparison of the system
    // segments below would fail on it.
    const auto detail = recordMeeting(
        [this] { streaming.sendText(0, test::deepgramStreamingResult(QStringLiteral("Welcome every"), false)); });
    ASSERT_TRUE(detail);
    const auto connections = streaming.connections();
    // Connection 0 is the one the action wrote to; a reconnect during the meeting would raise the
    // count and fail here.
    ASSERT_EQ(connections.size(), 1u) << "one live stream for the meeting";
    EXPECT_TRUE(connections.front().query.contains(QStringLiteral("diarize=true")));

    const double duration = detail->record.durationSeconds;
    std::vector<std::pair<QString, QString>> system;
    bool microphone = false;
    for (const auto& segment : detail->segments) {
        if (segment.source == TranscriptAudioSource::microphone) {
            microphone = true;
            continue;
        }
        // A segment without a speaker gets an empty ID, which shows up as a mismatch in the
        // comparison below.
        system.emplace_back(segment.speakerID.value_or(QString()), segment.text);
        // With a duration of 12.0 s, an offset of 11.2 passes and one of 10.5 fails.
        EXPECT_NEAR(segment.offsetSeconds, duration, 1.0) << "the stream's words sit at the session's end";
    }
    EXPECT_TRUE(microphone) << "the user's words were transcribed in chunks";
    // Order counts as well as content: speaker_2 talks first and again last, so the two runs must
    // stay separate and not be merged.
    EXPECT_EQ(system, (std::vector<std::pair<QString, QString>>{
                          {QStringLiteral("speaker_2"), QStringLiteral("Welcome everyone.")},
                          {QStringLiteral("speaker_1"), QStringLiteral("Thanks.")},
                          {QStringLiteral("speaker_2"), QStringLiteral("Let us begin.")}}));
    std::map<QString, std::optional<QString>> names;
    for (const auto& speaker : detail->speakers)
        names[speaker.speakerID] = speaker.displayName;
    // A speaker missing from the session gives an empty optional through operator[], which does
    // not equal the expected name. The number follows the ID and not the order of speaking, as
    // speaker_2 spoke first.
    EXPECT_EQ(names[QStringLiteral("speaker_1")], QStringLiteral("Speaker 1"));
    EXPECT_EQ(names[QStringLiteral("speaker_2")], QStringLiteral("Speaker 2"));
    expectNothingLeftRecording();
}

TEST_F(MeetingStreamEndToEndTest, AStreamDroppedMidMeetingStillSavesTheFarSideFromItsChunksAndSaysTheStreamFailed)
{
    // The connection is cut from the watcher thread after audio has already streamed, so the
    // failure falls in the middle of the meeting.
    const auto detail = recordMeeting([this] { streaming.abortConnection(0); });
    ASSERT_TRUE(detail);
    QStringList system;
    for (const auto& segment : detail->segments)
        if (segment.source == TranscriptAudioSource::system)
            system.append(segment.text);
    // Needed before the loop, which would pass without checking anything on an empty list.
    ASSERT_FALSE(system.isEmpty()) << "the meeting application's words were not lost";
    for (const QString& text : system)
        EXPECT_EQ(text, chunkText);
    EXPECT_TRUE(toldTheUser(streamFailureText));
    // The failed stream must not also be reported as missing audio.
    EXPECT_FALSE(toldTheUser(QStringLiteral("No system audio was captured")));
    expectNothingLeftRecording();
}

} // namespace
} // namespace rezuror
