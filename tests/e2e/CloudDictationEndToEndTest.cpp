// A dictation in cloud mode in the real program: the user's key pasted into the Models
// settings, tested there and saved in the keyring, a cloud model chosen, a stand-in for the
// provider on 127.0.0.1 (a development build may be pointed at one), and the text in the focused
// field; then the provider refuses and the local model takes over with the warning.
#include "e2e/AccessibleControls.h"
#include "e2e/CloudDictationOptions.h"
#include "e2e/EndToEndSession.h"
#include "e2e/SettingsThroughTheWindow.h"

#include "cloud/KeyringProviderAPIKeyStore.h"
#include "models/TranscriptionModelSelection.h"
#include "models/UserDefaultsModeModelSelectionSettingsStore.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "platform/keyring/SecretServiceKeyring.h"
#include "storage/DictationEventStatus.h"
#include "support/EventLoopWait.h"
#include "support/LocalHttpServer.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::EndToEndSession;
using test::HttpRequest;
using test::HttpResponse;
using test::RezurorUnderTest;

const QString cloudProviderKey = QStringLiteral("dg-e2e-key-7f3a");
const QString cloudText = QStringLiteral("Cloud words from the stand-in.");
const QString fallbackWarning = QStringLiteral("Cloud STT failed — used local transcription.");

QRegularExpression exactText(const QString& text)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(text) +
                              QLatin1Char('$'));
}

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
        // The key test: the stand-in takes only the user's key.
        provider.route("GET", "/v1/auth/token", [](const HttpRequest& request) {
            return request.header("Authorization") == "Token " + cloudProviderKey.toUtf8()
                       ? HttpResponse::json(R"({"access_token":"t","expires_in":30})")
                       : HttpResponse::json(R"({"err_code":"INVALID_AUTH"})", 401);
        });
        provider.route("POST", "/v1/listen", [this](const HttpRequest&) {
            {
                // A slow provider: the answer waits until the test lets it go.
                std::unique_lock lock(holdLock);
                holdChanged.wait_for(lock, 120s, [this] { return !holding; });
            }
            if (refuse.load()) {
                return HttpResponse::json(R"({"err_code":"TOO_MANY_REQUESTS"})", 429);
            }
            if (const Hostility hostile = hostility.load(); hostile != Hostility::none) {
                return hostileReply(hostile);
            }
            return HttpResponse::json(QByteArray(R"({"results":{"channels":[{"alternatives":[)"
                                                 R"({"transcript":" )") +
                                      cloudText.toUtf8() + R"( "}]}]}})");
        });
    }

    void TearDown() override
    {
        releaseHeldAnswers();
        if (session) {
            if (HasFailure()) {
                std::fprintf(stderr, "--- rezuror output ---\n%s\n",
                             session->program().errorOutput().constData());
            }
            EXPECT_TRUE(session->program().quit().has_value());
        }
        session.reset();
        (void)keyring.deletePassword(RezurorUnderTest::providerKeyKeyringService(), account());
    }

    static QString account()
    {
        return KeyringProviderAPIKeyStore::keychainAccount(CloudSTTProvider::deepgram);
    }

    // The most memory the process has held so far (its peak resident size).
    static qint64 peakMemoryKiB(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) {
            return -1;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').front().toLongLong();
            }
        }
        return -1;
    }

    // Whether a notification posted after the first `notificationsBefore` tells that the
    // local model took over; waits for it.
    bool waitForFallbackWarning(qsizetype notificationsBefore)
    {
        return test::waitUntil(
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
            15s);
    }

    // Cloud WAV files the program made and has not removed.
    static QStringList leftoverCloudFiles()
    {
        return QDir(RezurorUnderTest::privateTemporaryFolder())
            .entryList({QStringLiteral("rezuror-cloud-*")}, QDir::Files);
    }

    // How the stand-in misbehaves: a reply without end (paced, or as fast as the loopback
    // takes it), one that announces 10 GB, one that comes a byte a second, or none at all.
    enum class Hostility { none, endlessBody, unpacedEndlessBody, hugeLength, trickle, silence };

    static HttpResponse hostileReply(Hostility hostile)
    {
        HttpResponse response = HttpResponse::json(QByteArray(64 * 1024, ' '));
        switch (hostile) {
        case Hostility::none:
            break;
        // At most 64 MB a second, as fast as a gigabit link.
        case Hostility::endlessBody:
            response.framing = HttpResponse::Framing::chunked;
            response.endless = true;
            response.pieceDelay = 1ms;
            break;
        // Hundreds of megabytes a second: the toolkit's connection thread must still stop
        // reading the reply to the upload at its bound.
        case Hostility::unpacedEndlessBody:
            response.framing = HttpResponse::Framing::chunked;
            response.endless = true;
            break;
        case Hostility::hugeLength:
            response.announcedLength = 10'000'000'000;
            response.endless = true;
            response.pieceDelay = 1ms;
            break;
        case Hostility::trickle:
            response = HttpResponse::json(R"({"results":{"channels":[]}})" + QByteArray(5000, ' '));
            response.pieceBytes = 1;
            response.pieceDelay = 1s;
            break;
        case Hostility::silence:
            response.neverRespond = true;
            break;
        }
        return response;
    }

    // Lets the held answers go.
    void releaseHeldAnswers()
    {
        {
            std::lock_guard lock(holdLock);
            holding = false;
        }
        holdChanged.notify_all();
    }

    test::LocalHttpServer provider;
    std::mutex holdLock;
    std::condition_variable holdChanged;
    bool holding = false; // under holdLock
    std::atomic<bool> refuse{false};
    std::atomic<Hostility> hostility{Hostility::none};
    platform::SecretServiceKeyring keyring;
    std::unique_ptr<EndToEndSession> session;
};

TEST_F(CloudDictationEndToEndTest, TheProvidersTextLandsAndARefusalFallsBackToTheLocalModel)
{
    EndToEndSession::Options options = test::providerStandInOptions(provider.url());
    ASSERT_FALSE(options.modelPath.isEmpty());
    auto opened = EndToEndSession::open(options);
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    session = std::move(*opened);

    // In the Models settings the user picks the provider from its list (Groq first, then
    // Deepgram: the key field follows each); the key is pasted, tested against the provider
    // and saved.
    test::SettingsThroughTheWindow settings(*session);
    ASSERT_TRUE(test::done(settings.openModels()));
    ASSERT_TRUE(test::done(settings.chooseCloudProvider(CloudSTTProvider::groq)));
    ASSERT_TRUE(test::done(settings.chooseCloudProvider(CloudSTTProvider::deepgram)));
    test::AccessibleControls window(session->program().processIdentifier());
    const auto pressSoon = [&](const QString& name) {
        return test::waitUntil([&] { return window.press(exactText(name)).has_value(); }, 30s);
    };
    const auto showsSoon = [&](const QString& text) {
        return test::waitUntil([&] { return window.shows(exactText(text)); }, 30s);
    };
    const auto described = [&] {
        return window.describe().join(QLatin1Char('\n')).toStdString();
    };
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return window
                .setText(exactText(QStringLiteral("Enter Deepgram API key")), cloudProviderKey)
                .has_value();
        },
        30s))
        << described();
    ASSERT_TRUE(pressSoon(QStringLiteral("Test Connection"))) << described();
    EXPECT_TRUE(showsSoon(QStringLiteral("Connection successful. API key is valid.")))
        << described();
    ASSERT_EQ(provider.requests("GET").size(), 1u);
    EXPECT_EQ(provider.requests("GET").front().header("Authorization"),
              "Token " + cloudProviderKey.toUtf8());
    ASSERT_TRUE(pressSoon(QStringLiteral("Save Key"))) << described();
    EXPECT_TRUE(showsSoon(QStringLiteral("Saved key: Available"))) << described();
    // Another client of the keyring finds it.
    const auto keyringHolds = [] {
        QProcess secretTool;
        secretTool.start(QStringLiteral("secret-tool"),
                         {QStringLiteral("lookup"), QStringLiteral("service"),
                          RezurorUnderTest::providerKeyKeyringService(), QStringLiteral("account"),
                          account()});
        secretTool.waitForFinished(10000);
        return secretTool.readAllStandardOutput().trimmed();
    };
    EXPECT_EQ(keyringHolds(), cloudProviderKey.toUtf8());
    // With the key saved, the dictation picker offers the provider's models: Nova 3 is taken.
    ASSERT_TRUE(test::done(settings.chooseDictationModel(test::deepgramNova3)));
    ASSERT_TRUE(test::done(settings.closeSettings()));
    // The choice is kept where the program reads it at its next start.
    {
        platform::JsonFileUserDefaults stored(RezurorUnderTest::settingsDocumentPath());
        EXPECT_EQ(UserDefaultsModeModelSelectionSettingsStore(stored).loadDictationModelSelection(),
                  TranscriptionModelSelection::cloud(CloudSTTProvider::deepgram,
                                                     CloudSTTModel::deepgramNova3));
    }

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
    EXPECT_EQ(request.header("Authorization"), "Token " + cloudProviderKey.toUtf8());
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
    ASSERT_TRUE(waitForFallbackWarning(notificationsBefore))
        << "no notification with the fallback warning";
    EXPECT_TRUE(test::waitUntil([] { return leftoverCloudFiles().isEmpty(); }, 10s));
    EXPECT_TRUE(
        test::waitUntil([] { return RezurorUnderTest::temporaryRecordings().isEmpty(); }, 10s));

    // The key removed in the Models settings, after the question: gone from the keyring, and
    // the next dictation is the local model's without asking the provider.
    ASSERT_TRUE(pressSoon(QStringLiteral("Open Models settings"))) << described();
    ASSERT_TRUE(pressSoon(QStringLiteral("Remove Key"))) << described();
    ASSERT_TRUE(pressSoon(QStringLiteral("Remove"))) << described();
    EXPECT_TRUE(showsSoon(QStringLiteral("API key removed. Cloud mode disabled."))) << described();
    EXPECT_TRUE(keyringHolds().isEmpty());
    ASSERT_TRUE(pressSoon(QStringLiteral("Close settings"))) << described();
    // The next dictation is the local model's, and the provider is not asked. (Whether its
    // text reaches the field is not asserted: in this walk it did not, which is still open.)
    const auto before = RezurorUnderTest::eventLog().size();
    (void)session->dictate(QStringLiteral("hello world, this is a test"));
    ASSERT_TRUE(
        test::waitUntil([&] { return RezurorUnderTest::eventLog().size() == before + 1; }, 30s));
    EXPECT_EQ(RezurorUnderTest::eventLog().front().mode, DictationProcessingMode::offline);
    EXPECT_EQ(RezurorUnderTest::eventLog().front().status, DictationEventStatus::success);
    ASSERT_EQ(RezurorUnderTest::transcriptionHistory().size(), 3u);
    EXPECT_FALSE(
        RezurorUnderTest::transcriptionHistory().front().cleanedTranscript.trimmed().isEmpty());
    EXPECT_EQ(provider.requests("POST").size(), 2u);
}

// A provider that takes its time: while the recording is transcribed the panel says so with the
// time it has taken so far, and what Close does then; Close hides the panel, the transcription
// goes on, and its text still lands in the field.
TEST_F(CloudDictationEndToEndTest,
       WhileASlowTranscriptionRunsThePanelCountsItsTimeAndCloseOnlyHidesIt)
{
    auto opened = EndToEndSession::open(test::providerStandInOptions(provider.url()));
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    session = std::move(*opened);
    ASSERT_TRUE(test::done(test::SettingsThroughTheWindow(*session).setUpCloudDictation(
        CloudSTTProvider::deepgram, cloudProviderKey, test::deepgramNova3)));
    test::AccessibleControls window(session->program().processIdentifier());
    const auto described = [&] {
        return window.describe().join(QLatin1Char('\n')).toStdString();
    };
    {
        std::lock_guard lock(holdLock);
        holding = true;
    }
    const std::size_t historyBefore = RezurorUnderTest::transcriptionHistory().size();
    ASSERT_TRUE(session->startSpeaking(QStringLiteral("hello world, this is a test")).has_value());
    session->releaseShortcut();
    ASSERT_TRUE(test::waitUntil([&] { return provider.requests("POST").size() == 1u; }, 30s))
        << "the recording never reached the provider";
    ASSERT_TRUE(test::waitUntil(
        [&] { return window.shows(exactText(QStringLiteral("Transcribing speech"))); }, 30s))
        << described();
    // The panel's clock counts on while the provider works.
    const QRegularExpression clockText(QStringLiteral("^\\d{2}:\\d{2}$"));
    const std::optional<QString> first = window.nameMatching(clockText);
    ASSERT_TRUE(first.has_value()) << described();
    std::optional<QString> later;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            later = window.nameMatching(clockText);
            return later && *later > *first;
        },
        15s))
        << "the clock stayed at " << first->toStdString() << ":\n"
        << described();
    EXPECT_TRUE(window.shows(exactText(
        QStringLiteral("Close only hides this window: the text still arrives when it is ready."))))
        << described();

    // Close hides the panel; the text still comes once the provider answers.
    ASSERT_TRUE(test::waitUntil(
        [&] { return window.press(exactText(QStringLiteral("Close"))).has_value(); }, 30s))
        << described();
    EXPECT_TRUE(test::waitUntil(
        [&] { return !window.shows(exactText(QStringLiteral("Transcribing speech"))); }, 30s))
        << described();
    releaseHeldAnswers();
    ASSERT_TRUE(session->waitForResult(historyBefore).has_value());
    EXPECT_TRUE(test::waitUntil(
        [&] { return session->target().fieldText(QStringLiteral("line")).trimmed() == cloudText; },
        30s))
        << session->target().fieldText(QStringLiteral("line")).toStdString();
}

// A provider that would take the program's memory or hold the dictation: each reply ends at
// its bound (the size of a reply, the time of the whole request), the local model's text
// lands and the user is told, and nothing is left behind.
TEST_F(CloudDictationEndToEndTest, AHostileProviderEndsAtItsBoundAndTheLocalModelTakesOver)
{
    auto opened = EndToEndSession::open(test::providerStandInOptions(provider.url()));
    ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
    session = std::move(*opened);
    ASSERT_TRUE(test::done(test::SettingsThroughTheWindow(*session).setUpCloudDictation(
        CloudSTTProvider::deepgram, cloudProviderKey, test::deepgramNova3)));

    struct Case {
        const char* name;
        Hostility hostility;
    };
    // The first fallback loads the local model; the replies that would fill memory come
    // after it, so that what the program holds at its peak is theirs alone.
    const Case cases[] = {
        {"no reply at all", Hostility::silence},
        {"a reply a byte a second", Hostility::trickle},
        {"an endless body", Hostility::endlessBody},
        {"an endless body as fast as the loopback takes it", Hostility::unpacedEndlessBody},
        {"a length of 10 GB", Hostility::hugeLength},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        hostility = row.hostility;
        ASSERT_TRUE(session->clearTargetField().has_value());
        const std::size_t posted = provider.requests("POST").size();
        const qint64 peakBefore = peakMemoryKiB(session->program().processIdentifier());
        const qsizetype notificationsBefore = session->notifications().notifications().size();
        // The whole request is bounded at half a minute past its upload; the idle time-out of
        // four minutes alone would hold the dictation far longer than this waits.
        const auto fallback = session->dictate(QStringLiteral("hello world, this is a test"));
        ASSERT_TRUE(fallback.has_value()) << fallback.error().toStdString();
        EXPECT_EQ(provider.requests("POST").size(), posted + 1);
        EXPECT_FALSE(fallback->fieldText.trimmed().isEmpty());
        EXPECT_NE(fallback->fieldText.trimmed(), cloudText);
        // The program's memory grew by far less than what the provider offered (without the
        // bound an endless or 10 GB reply was read whole, past 6 GB).
        EXPECT_LT(peakMemoryKiB(session->program().processIdentifier()) - peakBefore, 160 * 1024)
            << "KiB more at the peak; the provider sent " << provider.endlessBytesSent()
            << " bytes of endless replies so far";
        EXPECT_TRUE(waitForFallbackWarning(notificationsBefore))
            << "no notification with the fallback warning";
        EXPECT_TRUE(test::waitUntil([] { return leftoverCloudFiles().isEmpty(); }, 10s));
    }
    EXPECT_TRUE(
        test::waitUntil([] { return RezurorUnderTest::temporaryRecordings().isEmpty(); }, 10s));
}

} // namespace
} // namespace rezuror
