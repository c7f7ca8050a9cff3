// A dictation in cloud mode in the real program: the user's key in the keyring, a cloud
// model chosen, a stand-in for the provider on 127.0.0.1 (a development build may be pointed
// at one), and the text in the focused field; then the provider refuses and the local model
// takes over with the warning.
#include "e2e/CloudDictationOptions.h"
#include "e2e/EndToEndSession.h"

#include "cloud/KeychainProviderAPIKeyStore.h"
#include "platform/keychain/SecretServiceKeychain.h"
#include "storage/DictationEventStatus.h"
#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <atomic>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::EndToEndSession;
using test::HttpRequest;
using test::HttpResponse;
using test::RezurorUnderTest;

const QString providerKey = QStringLiteral("dg-e2e-key-7f3a");
const QString cloudText = QStringLiteral("Cloud words from the stand-in.");
const QString fallbackWarning = QStringLiteral("Cloud STT failed — used local transcription.");

class CloudDictationEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        ASSERT_TRUE(provider.listen()) << provider.errorString().toStdString();
        provider.route("POST", "/v1/listen", [this](const HttpRequest&) {
            if (refuse.load()) {
                return HttpResponse::json(R"({"err_code":"TOO_MANY_REQUESTS"})", 429);
            }
            return HttpResponse::json(QByteArray(R"({"results":{"channels":[{"alternatives":[)"
                                                 R"({"transcript":" )") +
                                      cloudText.toUtf8() + R"( "}]}]}})");
        });
    }

    void TearDown() override
    {
        if (session) {
            if (HasFailure()) {
                std::fprintf(stderr, "--- rezuror output ---\n%s\n",
                             session->program().errorOutput().constData());
            }
            EXPECT_TRUE(session->program().quit().has_value());
        }
        session.reset();
        (void)keyring.deletePassword(RezurorUnderTest::providerKeyKeychainService(), account());
    }

    static QString account()
    {
        return KeychainProviderAPIKeyStore::keychainAccount(CloudSTTProvider::deepgram);
    }

    // Cloud WAV files the program made and has not removed.
    static QStringList leftoverCloudFiles()
    {
        return QDir(RezurorUnderTest::privateTemporaryFolder())
            .entryList({QStringLiteral("rezuror-cloud-*")}, QDir::Files);
    }

    test::LocalHttpServer provider;
    std::atomic<bool> refuse{false};
    platform::SecretServiceKeychain keyring;
    std::unique_ptr<EndToEndSession> session;
};

TEST_F(CloudDictationEndToEndTest, TheProvidersTextLandsAndARefusalFallsBackToTheLocalModel)
{
    // The user saved a Deepgram key in an earlier run; it lives in the desktop's keyring.
    const auto saved = keyring.savePassword(RezurorUnderTest::providerKeyKeychainService(),
                                            account(), providerKey.toUtf8());
    ASSERT_TRUE(saved.has_value()) << saved.error().description().toStdString();

    // ... and picked Deepgram's Nova 3 for dictation.
    EndToEndSession::Options options = test::deepgramCloudDictationOptions(provider.url());
    ASSERT_FALSE(options.modelPath.isEmpty());
    auto opened = EndToEndSession::open(options);
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    session = std::move(*opened);

    const auto spoken = session->dictate(QStringLiteral("hello world, this is a test"));
    ASSERT_TRUE(spoken.has_value()) << spoken.error().toStdString();
    EXPECT_EQ(spoken->fieldText.trimmed().toStdString(), cloudText.toStdString());

    // The recording went to the provider's HTTP API once; the live stream's websocket
    // upgrade, which this stand-in refuses, is not a transcription request.
    ASSERT_EQ(provider.requests("POST").size(), 1u);
    const HttpRequest request = provider.requests("POST").front();
    EXPECT_TRUE(
        request.target.startsWith("/v1/listen?model=nova-3&smart_format=true&punctuate=true"))
        << request.target.toStdString();
    EXPECT_EQ(request.header("Authorization"), "Token " + providerKey.toUtf8());
    EXPECT_EQ(request.header("Content-Type"), QByteArray("audio/wav"));
    // The recording went as a 16 kHz mono 16-bit WAV file with a second of speech or more.
    ASSERT_GT(request.body.size(), 44);
    EXPECT_TRUE(request.body.startsWith("RIFF"));
    EXPECT_EQ(request.body.mid(8, 4), QByteArray("WAVE"));
    EXPECT_EQ(qFromLittleEndian<quint16>(request.body.constData() + 22), 1);
    EXPECT_EQ(qFromLittleEndian<quint32>(request.body.constData() + 24), 16000u);
    EXPECT_EQ(qFromLittleEndian<quint16>(request.body.constData() + 34), 16);
    EXPECT_GT(request.body.size(), 32000);
    EXPECT_TRUE(test::waitUntil([] { return leftoverCloudFiles().isEmpty(); }, 10s))
        << leftoverCloudFiles().join(", ").toStdString();
    ASSERT_TRUE(test::waitUntil([] { return RezurorUnderTest::eventLog().size() == 1; }, 10s));
    EXPECT_EQ(RezurorUnderTest::eventLog().front().status, DictationEventStatus::success);

    // The provider now refuses: the local model's text lands, and the user is told.
    refuse = true;
    ASSERT_TRUE(session->clearTargetField().has_value());
    const qsizetype notificationsBefore = session->notifications().notifications().size();
    const auto fallback = session->dictate(QStringLiteral("hello world, this is a test"));
    ASSERT_TRUE(fallback.has_value()) << fallback.error().toStdString();
    EXPECT_EQ(provider.requests("POST").size(), 2u);
    EXPECT_FALSE(fallback->fieldText.trimmed().isEmpty());
    EXPECT_NE(fallback->fieldText.trimmed(), cloudText);
    const auto history = RezurorUnderTest::transcriptionHistory();
    ASSERT_EQ(history.size(), 2u);
    // Newest first: the local model's text, then the provider's.
    EXPECT_EQ(history.front().cleanedTranscript.trimmed().toStdString(),
              fallback->fieldText.trimmed().toStdString());
    EXPECT_EQ(history.back().cleanedTranscript.trimmed().toStdString(), cloudText.toStdString());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            EndToEndSession::pump(50ms);
            for (const auto& posted :
                 session->notifications().notifications().mid(notificationsBefore)) {
                if (posted.body.contains(fallbackWarning)) {
                    return true;
                }
            }
            return false;
        },
        15s))
        << "no notification with the fallback warning";
    EXPECT_TRUE(test::waitUntil([] { return leftoverCloudFiles().isEmpty(); }, 10s));
    EXPECT_TRUE(
        test::waitUntil([] { return RezurorUnderTest::temporaryRecordings().isEmpty(); }, 10s));
}

} // namespace
} // namespace rezuror
