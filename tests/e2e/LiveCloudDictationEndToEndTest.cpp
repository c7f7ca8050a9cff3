// Live cloud transcription in the real program: Deepgram in cloud mode with the user's key,
// a stand-in for the provider on 127.0.0.1 that speaks its streaming websocket and its HTTP
// API on one address (a development build may be pointed at one), espeak speech into the
// pipe microphone. The provider's hypothesis shows in the recording window while the user
// still speaks, the final text lands in the focused field without a second request; then
// the provider drops the connection mid-utterance and the kept recording is transcribed
// instead.
#include "e2e/AccessibleControls.h"
#include "e2e/CloudDictationOptions.h"
#include "e2e/DeepgramStreamingStandIn.h"
#include "e2e/EndToEndSession.h"
#include "e2e/SettingsThroughTheWindow.h"

#include "cloud/KeyringProviderAPIKeyStore.h"
#include "platform/keyring/SecretServiceKeyring.h"
#include "storage/ObservabilitySignalEnumerations.h"
#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"
#include "support/LocalWebSocketServer.h"
#include "support/TestServices.h"
#include "support/UpgradeSplittingRelay.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <thread>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::AccessibleControls;
using test::EndToEndSession;
using test::HttpRequest;
using test::HttpResponse;
using test::LocalWebSocketServer;
using test::RezurorUnderTest;

const QString liveProviderKey = QStringLiteral("dg-live-e2e-9c1d");
const QString interimText = QStringLiteral("Hello from the live stream");
const QString finalText = QStringLiteral("Hello from the live stream, final words.");
const QString batchText = QStringLiteral("Batch words from the kept recording.");
const QString liveSpokenWords = QStringLiteral("hello world, this is a live test of dictation");

// Audio frames that reached the stand-in after `instant`.
qsizetype audioBytesAfter(const LocalWebSocketServer::Connection& connection,
                          std::chrono::steady_clock::time_point instant)
{
    qsizetype bytes = 0;
    for (const auto& message : connection.received)
        if (message.binary && message.receivedAt > instant)
            bytes += message.data.size();
    return bytes;
}

class LiveCloudDictationEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        ASSERT_TRUE(http.listen()) << http.errorString().toStdString();
        ASSERT_TRUE(streaming.listen());
        relay = std::make_unique<test::UpgradeSplittingRelay>(http.port(), streaming.port());
        ASSERT_TRUE(relay->listen());
        http.route("POST", "/v1/listen", [](const HttpRequest&) {
            return HttpResponse::json(QByteArray(R"({"results":{"channels":[{"alternatives":[)"
                                                 R"({"transcript":")") +
                                      batchText.toUtf8() + R"("}]}]}})");
        });
        // The provider's last results come after CloseStream, then it closes.
        streaming.setScript([](const QByteArray& text) {
            LocalWebSocketServer::Reaction reaction;
            if (text.contains("CloseStream")) {
                reaction.textReplies = {test::deepgramStreamingResult(finalText, true)};
                reaction.close = true;
            }
            return reaction;
        });
    }

    void TearDown() override
    {
        if (watcher.joinable())
            watcher.join();
        if (session) {
            if (HasFailure())
                std::fprintf(stderr, "--- rezuror output ---\n%s\n",
                             session->program().errorOutput().constData());
            EXPECT_TRUE(session->program().quit().has_value());
        }
        session.reset();
        (void)keyring.deletePassword(
            RezurorUnderTest::providerKeyKeyringService(),
            KeyringProviderAPIKeyStore::keychainAccount(CloudSTTProvider::deepgram));
    }

    // While the user speaks into connection `index`: once a second of audio has arrived, `act`
    // runs on the stand-in's side, and the instant is kept.
    void whenAudioArrives(std::size_t index, std::function<void()> act)
    {
        watcher = std::thread([this, index, act = std::move(act)] {
            if (streaming.waitFor(
                    [index](const auto& all) {
                        return all.size() > index && test::streamedAudioBytes(all[index]) >= 32000;
                    },
                    60s)) {
                actedAt = std::chrono::steady_clock::now();
                act();
                acted = true;
            }
        });
    }

    // Whether the program stored the stage with that status (none: success).
    static bool hasStage(DictationStage stage, std::optional<DictationStageStatus> status)
    {
        const auto events = RezurorUnderTest::signalEvents();
        return std::any_of(events.begin(), events.end(), [&](const auto& event) {
            return event.kind == ObservabilitySignalKind::dictationStage &&
                   event.dictationStage == stage && event.dictationStatus == status;
        });
    }

    // The dictation stages the program stored, one a line, for failure messages.
    static QString describeStages()
    {
        QStringList lines;
        for (const auto& event : RezurorUnderTest::signalEvents())
            if (event.kind == ObservabilitySignalKind::dictationStage && event.dictationStage)
                lines << QStringLiteral("%1 %2 %3 queue=%4 drop=%5")
                             .arg(toRawValue(*event.dictationStage),
                                  event.dictationStatus ? toRawValue(*event.dictationStatus)
                                                        : QStringLiteral("-"),
                                  event.dictationReason ? toRawValue(*event.dictationReason)
                                                        : QStringLiteral("-"))
                             .arg(event.dictationQueueCount.value_or(-1))
                             .arg(event.dictationDropCount.value_or(-1));
        return lines.join('\n');
    }

    static QStringList leftoverFiles()
    {
        QStringList files = QDir(RezurorUnderTest::privateTemporaryFolder())
                                .entryList({QStringLiteral("rezuror-cloud-*")}, QDir::Files);
        files += RezurorUnderTest::temporaryRecordings();
        return files;
    }

    test::LocalHttpServer http;
    LocalWebSocketServer streaming;
    std::unique_ptr<test::UpgradeSplittingRelay> relay;
    std::thread watcher;
    std::atomic<bool> acted{false};
    std::chrono::steady_clock::time_point actedAt;
    platform::SecretServiceKeyring keyring;
    std::unique_ptr<EndToEndSession> session;
};

TEST_F(LiveCloudDictationEndToEndTest,
       TheLiveTextShowsWhileSpeakingAndADroppedStreamStillEndsWithText)
{
    EndToEndSession::Options options = test::providerStandInOptions(relay->url());
    ASSERT_FALSE(options.modelPath.isEmpty());
    // The realtime fast path is rolled out to this user: a live stream's final text is used.
    // A rollout is the service's to decide; no window offers it.
    options.extraSettings.insert(QStringLiteral("dictation.realtime.fastPath.rollout.enabled"),
                                 true);
    auto opened = EndToEndSession::open(options);
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    session = std::move(*opened);
    // The user takes Deepgram with their key and Nova 3 for dictation in the Models settings.
    ASSERT_TRUE(test::done(test::SettingsThroughTheWindow(*session).setUpCloudDictation(
        CloudSTTProvider::deepgram, liveProviderKey, test::deepgramNova3)));

    // The user holds the shortcut and speaks; a second into the stream the provider answers
    // with a hypothesis.
    whenAudioArrives(
        0, [this] { streaming.sendText(0, test::deepgramStreamingResult(interimText, false)); });
    const auto spoken = session->startSpeaking(liveSpokenWords);
    ASSERT_TRUE(spoken.has_value()) << spoken.error().toStdString();
    AccessibleControls controls(session->program().processIdentifier());
    const bool shown = test::waitUntil(
        [&] { return controls.shows(QRegularExpression(QRegularExpression::escape(interimText))); },
        15s);
    watcher.join();
    ASSERT_TRUE(acted.load());
    EXPECT_TRUE(shown) << controls.describe().join('\n').toStdString();
    // It came while the user was speaking: the speech went on streaming after it.
    ASSERT_FALSE(streaming.connections().empty());
    EXPECT_GT(audioBytesAfter(streaming.connections()[0], actedAt), 16000);
    const std::size_t historyBefore = RezurorUnderTest::transcriptionHistory().size();
    session->releaseShortcut();
    ASSERT_TRUE(test::waitUntil(
        [&] { return session->target().fieldText(QStringLiteral("line")).contains(finalText); },
        60s))
        << session->target().fieldText(QStringLiteral("line")).toStdString() << "\n"
        << describeStages().toStdString();
    ASSERT_TRUE(session->waitForResult(historyBefore).has_value());
    // The stream's final text is the result: the recording was not sent again.
    EXPECT_EQ(http.requests("POST").size(), 0u);
    ASSERT_TRUE(streaming.waitForDisconnect(10s));
    {
        const auto connection = streaming.connections()[0];
        EXPECT_EQ(connection.path, QStringLiteral("/v1/listen"));
        EXPECT_EQ(connection.header("Authorization"), "Token " + liveProviderKey.toUtf8());
        EXPECT_TRUE(connection.query.startsWith(
            QStringLiteral("model=nova-3&encoding=linear16&sample_rate=16000")));
        // Well over a second of 16 kHz PCM, then Finalize and CloseStream, closed normally.
        EXPECT_GT(test::streamedAudioBytes(connection), 64000);
        ASSERT_FALSE(connection.received.empty());
        EXPECT_EQ(connection.received.back().data, QByteArray(R"({"type":"CloseStream"})"));
        EXPECT_EQ(connection.closeCodeFromClient, 1000);
    }
    // The program recorded the stream as ready and its final text as the result. The
    // settings document that holds the signal events is written by a thread of its own, so
    // the newest events may reach the file a moment after the text reached the field.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return hasStage(DictationStage::socketReady, std::nullopt) &&
                   hasStage(DictationStage::asrFinal, std::nullopt);
        },
        10s))
        << describeStages().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return leftoverFiles().isEmpty(); }, 10s))
        << leftoverFiles().join(", ").toStdString();

    // The next utterance: the provider drops the connection while the user speaks.
    ASSERT_TRUE(session->clearTargetField().has_value());
    acted = false;
    whenAudioArrives(1, [this] { streaming.abortConnection(1); });
    const auto dropped = session->dictate(liveSpokenWords);
    watcher.join();
    ASSERT_TRUE(acted.load());
    ASSERT_TRUE(dropped.has_value()) << dropped.error().toStdString();
    EXPECT_EQ(dropped->fieldText.trimmed().toStdString(), batchText.toStdString());
    // The kept recording went to the provider's HTTP API once.
    ASSERT_EQ(http.requests("POST").size(), 1u);
    const HttpRequest batch = http.requests().back();
    EXPECT_TRUE(batch.target.startsWith("/v1/listen?model=nova-3"));
    EXPECT_TRUE(batch.body.startsWith("RIFF"));
    EXPECT_GT(batch.body.size(), 32000);
    EXPECT_TRUE(test::waitUntil(
        [&] { return hasStage(DictationStage::asrFinal, DictationStageStatus::failure); }, 10s))
        << describeStages().toStdString();
    test::waitUntil([&] { return RezurorUnderTest::eventLog().size() >= 2; }, 10s);
    EXPECT_EQ(RezurorUnderTest::eventLog().size(), 2u);
    EXPECT_TRUE(test::waitUntil([&] { return leftoverFiles().isEmpty(); }, 10s))
        << leftoverFiles().join(", ").toStdString();
}

} // namespace
} // namespace rezuror
