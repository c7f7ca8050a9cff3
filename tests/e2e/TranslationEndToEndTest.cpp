// Translation mode in the real program: both keys in the desktop's keyring, the translation
// shortcut held while speech plays into the pipe microphone, stand-ins on 127.0.0.1 for
// Deepgram (its HTTP API and its streaming websocket) and for the translation service (a
// development build may be pointed at them). The translated text lands in the focused field,
// after a restart dictation is still on the local model the user chose (the press routed only
// its own run to the cloud), and with the live stream the run is kept as a session.
#include "e2e/DeepgramStreamingStandIn.h"
#include "e2e/EndToEndSession.h"
#include "e2e/SettingsThroughTheWindow.h"

#include "app/UserDefaultsTranslationHotkeySettingsStore.h"
#include "cloud/CloudProviderEndpoints.h"
#include "cloud/KeyringProviderAPIKeyStore.h"
#include "models/TranscriptionModelSelection.h"
#include "models/UserDefaultsModeModelSelectionSettingsStore.h"
#include "platform/keyring/SecretServiceKeyring.h"
#include "storage/LocalStorageLocations.h"
#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"
#include "support/LocalWebSocketServer.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"
#include "support/UpgradeSplittingRelay.h"
#include "transcription/UserDefaultsProcessingModeSettingsStore.h"
#include "translation/GoogleTranscriptTranslator.h"
#include "translation/KeyringTranslationAPIKeyStore.h"
#include "translation/UserDefaultsLiveTranslationSettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <thread>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::EndToEndSession;
using test::HttpRequest;
using test::HttpResponse;
using test::LocalWebSocketServer;
using test::RezurorUnderTest;
using test::XTestKeyboard;

const QString deepgramKey = QStringLiteral("dg-translation-e2e-51aa");
const QString translationKey = QStringLiteral("AIza-translation-e2e-7c03");
const QString heardText = QStringLiteral("안녕하세요 여러분");
const QString translatedText = QStringLiteral("Hello everyone, from the translation stand-in.");
constexpr quint32 keyT = 0x0074;

class TranslationEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        ASSERT_TRUE(provider.listen()) << provider.errorString().toStdString();
        ASSERT_TRUE(translation.listen()) << translation.errorString().toStdString();
        provider.route("POST", "/v1/listen", [](const HttpRequest&) {
            return HttpResponse::json(QByteArray(R"({"results":{"channels":[{"alternatives":[)"
                                                 R"({"transcript":")") +
                                      heardText.toUtf8() + R"("}]}]}})");
        });
        translation.route("POST", GoogleTranscriptTranslator::endpointPath, [](const HttpRequest&) {
            return HttpResponse::json(
                QByteArray(R"({"data":{"translations":[{"translatedText":")") +
                translatedText.toUtf8() + R"("}]}})");
        });
    }

    void TearDown() override
    {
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
        (void)keyring.deletePassword(RezurorUnderTest::translationKeyKeyringService(),
                                     KeyringTranslationAPIKeyStore::keychainAccount);
    }

    // In the window, as the user does it: the Deepgram key in the Models settings, the Google
    // key and Ctrl+Shift+T in the Translation settings. Both keys land in the desktop's
    // keyring, the shortcut where the program reads it at its next start.
    void setUpTranslationInTheWindow()
    {
        ASSERT_TRUE(test::done(test::SettingsThroughTheWindow(*session).setUpTranslation(
            deepgramKey, translationKey, {XTestKeyboard::controlLeft, XTestKeyboard::shiftLeft},
            keyT)));
        // The program writes its settings document on its own time after the capture.
        const auto storedShortcut = [] {
            return std::pair(
                RezurorUnderTest::setting(UserDefaultsTranslationHotkeySettingsStore::keyCodeKey)
                    .toInt(),
                RezurorUnderTest::setting(UserDefaultsTranslationHotkeySettingsStore::modifiersKey)
                    .toInt());
        };
        test::waitUntil([&] { return storedShortcut() == std::pair(17, 12); }, 30s);
        EXPECT_EQ(storedShortcut().first, 17);
        EXPECT_EQ(storedShortcut().second, 12);
        const auto stored = keyring.readPassword(RezurorUnderTest::translationKeyKeyringService(),
                                                 KeyringTranslationAPIKeyStore::keychainAccount);
        EXPECT_TRUE(stored && *stored == translationKey.toUtf8());
        // The capture brought the settings to the front; the user goes back to the text field.
        const auto focused = session->target().focusField(QStringLiteral("line"));
        ASSERT_TRUE(focused.has_value()) << focused.error().toStdString();
    }

    // Dictation itself is on the local model. Deepgram is reached at `providerBase`, the
    // translation service at its stand-in (addresses no window offers).
    EndToEndSession::Options translationOptions(const QUrl& providerBase) const
    {
        EndToEndSession::Options options;
        options.modelPath = test::cachedTestWhisperModelPath();
        options.extraEnvironment.insert(CloudProviderEndpoints::developmentBaseAddressVariable,
                                        providerBase.toString());
        options.extraEnvironment.insert(GoogleTranscriptTranslator::developmentBaseAddressVariable,
                                        translation.url().toString());
        return options;
    }

    // Holds Ctrl+Shift+T while `speech` plays into the microphone, then lets go and waits
    // for the result's history row.
    std::expected<void, QString> translateBySpeaking(const QString& speech)
    {
        const std::size_t historyBefore = RezurorUnderTest::transcriptionHistory().size();
        const int recordersBefore = test::microphoneRecorderCount();
        session->keyboard().press({XTestKeyboard::controlLeft, XTestKeyboard::shiftLeft}, keyT);
        if (!test::waitUntil([&] { return test::microphoneRecorderCount() > recordersBefore; },
                             20s)) {
            session->keyboard().release();
            return std::unexpected(QStringLiteral("the translation shortcut started no recording"));
        }
        auto& microphone = session->microphone();
        if (auto spoken = microphone.feedSpeech(speech); !spoken) {
            session->keyboard().release();
            return std::unexpected(spoken.error());
        }
        microphone.feedSilence(1000ms);
        if (!microphone.waitUntilDrained(60s)) {
            session->keyboard().release();
            return std::unexpected(QStringLiteral("the microphone did not take the speech"));
        }
        session->keyboard().release();
        return session->waitForResult(historyBefore);
    }

    test::LocalHttpServer provider;
    test::LocalHttpServer translation;
    LocalWebSocketServer streaming;
    std::unique_ptr<test::UpgradeSplittingRelay> relay;
    platform::SecretServiceKeyring keyring;
    std::unique_ptr<EndToEndSession> session;
};

TEST_F(TranslationEndToEndTest, TheHeldTranslationShortcutDeliversTheTranslationAndRoutesOnlyItsRun)
{
    EndToEndSession::Options options = translationOptions(provider.url());
    ASSERT_FALSE(options.modelPath.isEmpty());
    auto opened = EndToEndSession::open(options);
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    session = std::move(*opened);
    setUpTranslationInTheWindow();
    if (HasFatalFailure())
        return;
    const auto dictationSelection = [] {
        return RezurorUnderTest::setting(
            QString::fromLatin1(UserDefaultsModeModelSelectionSettingsStore::dictationKey));
    };
    const QVariant localSelection = dictationSelection();
    ASSERT_TRUE(localSelection.isValid());

    const auto translated = translateBySpeaking(QStringLiteral("hello everyone"));
    ASSERT_TRUE(translated.has_value()) << translated.error().toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return session->target().fieldText(QStringLiteral("line")).contains(translatedText);
        },
        20s))
        << session->target().fieldText(QStringLiteral("line")).toStdString();

    // No live stream answers on this address: the recording went to Deepgram's HTTP API
    // once, its text to the translation service with the key in its header only.
    std::vector<HttpRequest> uploads;
    for (const HttpRequest& each : provider.requests())
        if (each.method == "POST")
            uploads.push_back(each);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads.front().header("Authorization"), "Token " + deepgramKey.toUtf8());
    ASSERT_EQ(translation.requestCount(), 1);
    const HttpRequest request = translation.requests().front();
    EXPECT_EQ(request.target, GoogleTranscriptTranslator::endpointPath.toUtf8());
    EXPECT_EQ(request.header("X-goog-api-key"), translationKey.toUtf8());
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.value("q").toString(), heardText);
    EXPECT_EQ(body.value("source").toString(), QStringLiteral("ko"));
    EXPECT_EQ(body.value("target").toString(), QStringLiteral("en"));
    EXPECT_EQ(body.value("format").toString(), QStringLiteral("text"));

    // The press changed nothing the user stored: after a restart dictation is local.
    ASSERT_TRUE(session->restartProgram().has_value());
    EXPECT_EQ(dictationSelection(), localSelection);
    EXPECT_NE(RezurorUnderTest::setting(UserDefaultsProcessingModeSettingsStore::key).toString(),
              QStringLiteral("cloud"));
    const QByteArray storedMode =
        RezurorUnderTest::setting(UserDefaultsLiveTranslationSettingsStore::settingsKey)
            .toByteArray();
    EXPECT_FALSE(QJsonDocument::fromJson(storedMode)
                     .object()
                     .value("mode")
                     .toObject()
                     .value("isEnabled")
                     .toBool());
}

// The same press with the live stream: Deepgram's finished segment shows in the preview and is
// translated while the user speaks, the stream's final text is translated and delivered, and
// the translation is kept as a session with its original beside it.
TEST_F(TranslationEndToEndTest, TheLivePreviewIsTranslatedAndTheRunIsSavedAsASession)
{
    ASSERT_TRUE(streaming.listen());
    relay = std::make_unique<test::UpgradeSplittingRelay>(provider.port(), streaming.port());
    ASSERT_TRUE(relay->listen());
    // The stream's finished segment comes while the user speaks; after CloseStream it closes.
    streaming.setScript([](const QByteArray& text) {
        LocalWebSocketServer::Reaction reaction;
        // The finished segment came while the user spoke: nothing is left to say.
        if (text.contains("CloseStream"))
            reaction.close = true;
        return reaction;
    });
    EndToEndSession::Options options = translationOptions(relay->url());
    // A rollout is the service's to decide; no window offers it.
    options.extraSettings.insert(QStringLiteral("dictation.realtime.fastPath.rollout.enabled"),
                                 true);
    auto opened = EndToEndSession::open(options);
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    session = std::move(*opened);
    setUpTranslationInTheWindow();
    if (HasFatalFailure())
        return;

    std::thread watcher([this] {
        if (streaming.waitFor(
                [](const auto& all) {
                    return !all.empty() && test::streamedAudioBytes(all[0]) >= 32000;
                },
                60s))
            streaming.sendText(0, test::deepgramStreamingResult(heardText, true));
    });
    const auto translated =
        translateBySpeaking(QStringLiteral("hello everyone, this is a live translation"));
    watcher.join();
    ASSERT_TRUE(translated.has_value()) << translated.error().toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return session->target().fieldText(QStringLiteral("line")).contains(translatedText);
        },
        20s));
    // The preview's request and the final text's: nothing went to the recording's batch API.
    EXPECT_GE(translation.requestCount(), 2);
    for (const HttpRequest& request : provider.requests())
        EXPECT_NE(request.method, QByteArray("POST"));
    ASSERT_FALSE(streaming.connections().empty());
    EXPECT_TRUE(streaming.connections()[0].query.contains(QStringLiteral("language=ko")))
        << streaming.connections()[0].query.toStdString();

    // The session as another client of the database reads it.
    const QString database =
        QDir(RezurorUnderTest::localStoreRoot()).filePath(LocalStorageLocations::databaseFileName);
    const auto query = [&](const QString& sql) {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {database, sql});
        EXPECT_TRUE(sqlite.waitForFinished(30000));
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    };
    ASSERT_TRUE(test::waitUntil(
        [&] { return !query(QStringLiteral("select id from session_recordings")).isEmpty(); },
        10s));
    EXPECT_EQ(
        query(QStringLiteral("select source, full_transcript, translated_transcript, "
                             "translation_source_language_code, translation_target_language_code, "
                             "segment_count, speaker_count from session_recordings")),
        QStringLiteral("dictation_translation|") + heardText + QLatin1Char('|') + translatedText +
            QStringLiteral("|ko|en|1|1"));
    EXPECT_EQ(query(QStringLiteral("select speaker_id, text from session_segments")),
              QStringLiteral("translation_original|") + heardText);
    EXPECT_EQ(query(QStringLiteral("select speaker_id, display_name from session_speakers")),
              QStringLiteral("translation_original|Original"));
}

} // namespace
} // namespace rezuror
