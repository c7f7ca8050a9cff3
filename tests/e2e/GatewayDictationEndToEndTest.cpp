// The realtime gateway in the real program on a desktop: signed in against the local auth
// service, the gateway's stand-in on 127.0.0.1 (a development build takes the API address
// from the environment, and only a loopback one over plain ws), speech into the pipe
// microphone and a Qt text field of another process. The gateway's final text is inserted
// by smart insertion; a gateway slower than the deadline, or one that only shadows the
// dictation, leaves the text to the recording's own transcription.
#include "account/FakeAuthService.h"
#include "delivery/EditFeedbackSettings.h"
#include "delivery/SmartInsertionBudgets.h"
#include "e2e/AccessibleControls.h"
#include "e2e/BrowserSignIn.h"
#include "e2e/EndToEndSession.h"
#include "e2e/SettingsThroughTheWindow.h"
#include "platform/workspace/X11Workspace.h"
#include "support/EventLoopWait.h"
#include "support/LocalWebSocketServer.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"
#include "transcription/WhisperAudioSamplesLoader.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::EndToEndSession;
using test::FakeAuthService;
using test::RezurorUnderTest;
using Connection = test::LocalWebSocketServer::Connection;

const QString spokenWords = QStringLiteral("hello world, this is a test");
const QString gatewayText = QStringLiteral("Gateway words arrived.");

QByteArray answer(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::vector<QJsonObject> controlsOf(const Connection& connection)
{
    std::vector<QJsonObject> controls;
    for (const auto& message : connection.received) {
        if (!message.binary)
            controls.push_back(QJsonDocument::fromJson(message.data).object());
    }
    return controls;
}

// The audio of the gateway's frames, as samples in [-1, 1].
std::vector<float> gatewayAudio(const Connection& connection)
{
    std::vector<float> samples;
    for (const auto& message : connection.received) {
        if (!message.binary)
            continue;
        for (qsizetype offset = 26; offset + 1 < message.data.size(); offset += 2)
            samples.push_back(qFromLittleEndian<qint16>(message.data.constData() + offset) /
                              32768.0f);
    }
    return samples;
}

// The best normalised correlation of two signals over shifts of up to `maximumLag` samples.
double bestCorrelation(const std::vector<float>& a, const std::vector<float>& b, int maximumLag)
{
    double best = -1;
    for (int lag = -maximumLag; lag <= maximumLag; ++lag) {
        double product = 0, energyA = 0, energyB = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::ptrdiff_t j = std::ptrdiff_t(i) + lag;
            if (j < 0 || j >= std::ptrdiff_t(b.size()))
                continue;
            product += double(a[i]) * b[std::size_t(j)];
            energyA += double(a[i]) * a[i];
            energyB += double(b[std::size_t(j)]) * b[std::size_t(j)];
        }
        if (energyA > 0 && energyB > 0)
            best = std::max(best, product / std::sqrt(energyA * energyB));
    }
    return best;
}

// The identifier the desktop gives the Qt text window's application, which the
// smart-insertion allow-list names.
std::optional<QString> textWindowApplication()
{
    test::TargetWindowProcess window;
    if (!window.isReady() || !window.activate())
        return std::nullopt;
    platform::X11Workspace workspace;
    std::optional<QString> identifier;
    test::waitUntil([&] {
        const auto frontmost = workspace.frontmostApplication();
        if (!frontmost || frontmost->processIdentifier != window.pid())
            return false;
        identifier = frontmost->applicationIdentifier();
        return true;
    });
    return identifier;
}

class GatewayDictationEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        if (const QString tool = test::BrowserSignIn::missingTool(); !tool.isEmpty())
            GTEST_SKIP() << tool.toStdString() << " is needed";
        ASSERT_TRUE(scripts.isValid());
        ASSERT_TRUE(auth.listen());
        ASSERT_TRUE(gateway.listen());
        gateway.setScript([this](const QByteArray& text) {
            test::LocalWebSocketServer::Reaction reaction;
            const QJsonObject control = QJsonDocument::fromJson(text).object();
            const QString type = control.value("type").toString();
            const QJsonValue id = control.value("utteranceId");
            if (type == u"prepare") {
                reaction.textReplies.push_back(answer({{"type", "prepared"}, {"utteranceId", id}}));
            } else if (type == u"flush" && answersFlush) {
                reaction.textReplies.push_back(answer({{"type", "final"},
                                                       {"utteranceId", id},
                                                       {"resultSource", "serverFormatted"},
                                                       {"rawTranscript", "gateway words arrived"},
                                                       {"formattedTranscript", gatewayText},
                                                       {"insertionRecommendation", "insert"}}));
            }
            return reaction;
        });
        // The desktop's own choices would pick a real browser: none in this home.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qputenv("QT_QPA_PLATFORM", "xcb");
        signIn = std::make_unique<test::BrowserSignIn>(scripts.path());
        test::BrowserSignIn::secretToolOnSession(QStringLiteral("clear"));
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
        test::BrowserSignIn::secretToolOnSession(QStringLiteral("clear"));
    }

    // The realtime switches and lists, which the program takes from its settings document
    // and no window offers; the program pointed at both stand-ins. Signs in on the gate, then
    // downloads the model. `keepsRecording` for a case that compares what the gateway heard
    // with the program's recording.
    void open(bool serverFormatting, bool keepsRecording = false)
    {
        const std::optional<QString> application = textWindowApplication();
        ASSERT_TRUE(application && !application->isEmpty())
            << "the desktop names no application for the text window";
        EndToEndSession::Options options;
        options.recordingMode = DictationRecordingMode::pushToHold;
        options.modelPath = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
        options.installModel = false;
        options.keepsDictationRecording = keepsRecording;
        options.extraSettings = {
            // Rollouts of the realtime gateway: staged by the service's operators, never a
            // user's choice, so no settings pane shows them.
            {QStringLiteral("dictation.realtime.gateway.rollout.enabled"), true},
            {QStringLiteral("dictation.realtime.contextSnapshotV2.rollout.enabled"), true},
            {QStringLiteral("dictation.realtime.serverFormatting.rollout.enabled"),
             serverFormatting},
            {QStringLiteral("dictation.realtime.smartInsertion.rollout.enabled"), true},
            // The allow-lists of smart insertion: rollout data too, with no pane.
            {QStringLiteral(
                 "dictation.realtime.smartInsertion.allowedApplicationBundleIdentifiers"),
             QVariantList{*application}},
            {QStringLiteral("dictation.realtime.smartInsertion.allowedProviderIdentifiers"),
             QVariantList{QStringLiteral("dictation-v2")}},
            // Debug retention shows only in the development channel's Observability settings;
            // this program runs on the production channel.
            {QStringLiteral("dictation.debug.retention.enabled"), true}};
        options.extraEnvironment =
            signIn->programEnvironment(auth.url(), FakeAuthService::publishableKey);
        options.extraEnvironment.insert(QStringLiteral("REZUROR_API_BASE_URL"),
                                        QStringLiteral("http://127.0.0.1:%1").arg(gateway.port()));
        // Each reading of the field is some twenty round trips over the accessibility bus,
        // which a loaded machine can stretch past the program's 30 ms; the program would then
        // rightly leave the text on the clipboard only. The budgets themselves are proven
        // against real applications in the delivery tests.
        options.extraEnvironment.insert(SmartInsertionBudgets::developmentMinimumVariable,
                                        QStringLiteral("5000"));
        auto opened = EndToEndSession::open(options);
        ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
        session = std::move(*opened);
        const auto signedIn = signIn->signInFromTheGate(session->program());
        ASSERT_TRUE(signedIn.has_value()) << signedIn.error().toStdString();
        const auto installed = session->installModelAsAUser();
        ASSERT_TRUE(installed.has_value()) << installed.error().toStdString();
        // Learning from corrections, which watches the field after a smart insertion, is the
        // Dictionary tab's switch; it is the program's once stored.
        test::SettingsThroughTheWindow settings(*session);
        ASSERT_TRUE(test::done(
            settings.turnTabSwitch(QStringLiteral("Dictionary"),
                                   QStringLiteral("Learn proper nouns from corrections"), true)));
        ASSERT_TRUE(test::waitUntil(
            [] {
                return RezurorUnderTest::setting(UserDefaultsEditFeedbackSettingsStore::enabledKey)
                    .toBool();
            },
            30s))
            << "learning from corrections was not stored";
        // The switch was the program's window; the text window takes the focus back.
        const auto focused = session->target().focusField(QStringLiteral("line"));
        ASSERT_TRUE(focused.has_value()) << focused.error().toStdString();
        // Smart insertion reads the field over the accessibility bus at the press: the field
        // must be there as a screen reader meets it before the user speaks.
        ASSERT_EQ(session->target().command(QStringLiteral("set line ready")),
                  QStringLiteral("ok"));
        test::AccessibleControls field(session->target().pid());
        ASSERT_TRUE(test::waitUntil(
            [&] { return field.shows(QRegularExpression(QStringLiteral("^ready$"))); }, 30s))
            << field.describe().join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(session->target().command(QStringLiteral("clear line")), QStringLiteral("ok"));
    }

    // The one gateway connection: its bearer header, its first two controls and the audio it
    // carried.
    void expectOneUtteranceOnTheGateway()
    {
        ASSERT_TRUE(gateway.waitFor(
            [](const auto& all) { return !all.empty() && controlsOf(all.front()).size() >= 2; },
            20s));
        const std::vector<Connection> connections = gateway.connections();
        ASSERT_EQ(connections.size(), 1u) << "one kept connection";
        const Connection& connection = connections.front();
        EXPECT_EQ(connection.path, QStringLiteral("/v2/dictation"));
        int authorizationHeaders = 0;
        for (const auto& [name, value] : connection.headers) {
            if (name.compare("authorization", Qt::CaseInsensitive) == 0) {
                ++authorizationHeaders;
                EXPECT_EQ(value, "Bearer " + auth.latestAccessToken().toUtf8())
                    << "the signed-in session's token";
            }
        }
        EXPECT_EQ(authorizationHeaders, 1);

        const std::vector<QJsonObject> controls = controlsOf(connection);
        ASSERT_GE(controls.size(), 2u);
        EXPECT_EQ(controls[0].value("type").toString(), QStringLiteral("prepare"));
        EXPECT_EQ(controls[1].value("type").toString(), QStringLiteral("flush"));
        qint64 pcmBytes = 0;
        quint64 sequence = 0;
        for (const auto& message : connection.received) {
            if (!message.binary)
                continue;
            EXPECT_EQ(qFromBigEndian<quint64>(message.data.constData() + 18), ++sequence);
            pcmBytes += message.data.size() - 26;
        }
        // More than a second of 16 kHz 16-bit mono speech reached the service, in order, and
        // the flush came after the last frame.
        EXPECT_GT(pcmBytes, 32000);
        EXPECT_EQ(controls[1].value("sequence").toInteger(), qint64(sequence + 1));
    }

    QTemporaryDir scripts;
    FakeAuthService auth;
    test::LocalWebSocketServer gateway;
    std::atomic<bool> answersFlush{true};
    std::unique_ptr<test::BrowserSignIn> signIn;
    std::unique_ptr<EndToEndSession> session;
};

TEST_F(GatewayDictationEndToEndTest, TheGatewaysFinalTextIsInsertedBySmartInsertion)
{
    ASSERT_NO_FATAL_FAILURE(open(true));
    const auto utterance = session->dictate(spokenWords);
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    EXPECT_EQ(utterance->fieldText.toStdString(), gatewayText.toStdString());
    EXPECT_TRUE(session->program().waitForOutput(
        QRegularExpression(QStringLiteral("smart delivery: (commandV|selectionReplacement) completed")),
        10s));
    ASSERT_NO_FATAL_FAILURE(expectOneUtteranceOnTheGateway());

    // Only a smart insertion is watched afterwards: the text was left as inserted, and the
    // dictation's entry says so.
    ASSERT_TRUE(test::waitUntil(
        [] {
            const auto log = RezurorUnderTest::eventLog();
            return log.size() == 1 && log.front().usedWithoutManualEditing == true;
        },
        30s))
        << "event log entries: " << RezurorUnderTest::eventLog().size();
    const auto history = RezurorUnderTest::transcriptionHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.front().cleanedTranscript.toStdString(), gatewayText.toStdString());
}

TEST_F(GatewayDictationEndToEndTest, AGatewaySlowerThanTheDeadlineLeavesTheTextToTheRecording)
{
    answersFlush = false;
    ASSERT_NO_FATAL_FAILURE(open(true));
    const auto utterance = session->dictate(spokenWords);
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    EXPECT_FALSE(utterance->fieldText.isEmpty());
    EXPECT_NE(utterance->fieldText.toStdString(), gatewayText.toStdString());
    EXPECT_GE(utterance->releaseToText, 2000ms) << "the text waited for the gateway's deadline";
    ASSERT_NO_FATAL_FAILURE(expectOneUtteranceOnTheGateway());
    // The abandoned utterance is withdrawn from the gateway.
    EXPECT_TRUE(gateway.waitFor(
        [](const auto& all) {
            const auto controls = controlsOf(all.front());
            return std::ranges::any_of(controls, [](const QJsonObject& control) {
                return control.value("type").toString() == QLatin1String("cancel");
            });
        },
        20s));
    // A final that comes now changes nothing.
    const QString id = controlsOf(gateway.connections().front())[0].value("utteranceId").toString();
    ASSERT_TRUE(gateway.sendText(0, answer({{"type", "final"},
                                            {"utteranceId", id},
                                            {"resultSource", "serverFormatted"},
                                            {"rawTranscript", "late"},
                                            {"formattedTranscript", "Late."}})));
    EXPECT_FALSE(test::waitUntil(
        [&] { return session->target().fieldText(QStringLiteral("line")) != utterance->fieldText; },
        3s));
    EXPECT_EQ(RezurorUnderTest::transcriptionHistory().size(), 1u);
}

TEST_F(GatewayDictationEndToEndTest, InShadowModeTheGatewayHearsTheSpeechWhileTheRecordingDelivers)
{
    ASSERT_NO_FATAL_FAILURE(open(false, true));
    const auto utterance = session->dictate(spokenWords);
    ASSERT_TRUE(utterance.has_value()) << utterance.error().toStdString();
    EXPECT_FALSE(utterance->fieldText.isEmpty());
    EXPECT_NE(utterance->fieldText.toStdString(), gatewayText.toStdString())
        << "a shadow's text is never delivered";
    ASSERT_NO_FATAL_FAILURE(expectOneUtteranceOnTheGateway());
    // What the gateway heard is the recording the batch path transcribed: the same length
    // (within a tenth of a second) and the same signal.
    const std::vector<float> heard = gatewayAudio(gateway.connections().front());
    const auto recorded =
        WhisperAudioSamplesLoader::loadRecordingSamples(EndToEndSession::keptRecordingPath());
    ASSERT_TRUE(recorded.has_value()) << "the kept recording does not load";
    EXPECT_NEAR(double(heard.size()), double(recorded->size()), 1600.0);
    EXPECT_GT(bestCorrelation(heard, *recorded, 800), 0.98);
    // The validation is in the signal log: prepared, then flushed.
    EXPECT_TRUE(test::waitUntil(
        [] {
            std::vector<ShadowValidationStage> stages;
            for (const auto& event : RezurorUnderTest::signalEvents()) {
                if (event.shadowValidationStage)
                    stages.push_back(*event.shadowValidationStage);
            }
            return std::ranges::count(stages, ShadowValidationStage::prepareSuccess) == 1 &&
                   std::ranges::count(stages, ShadowValidationStage::flushSuccess) == 1;
        },
        20s));
}

} // namespace
} // namespace rezuror
