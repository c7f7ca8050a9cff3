// Meeting detection in the real program: with detection switched on, a program whose window
// the desktop knows as Zoom is started and brought to the front twice; once it plays sound
// into the speakers the program asks, through the desktop's notification service, whether
// to record; "Record" starts a meeting recording, killing the program offers to stop it, and
// "Discard" drops the session. Answers forged by another program on the bus, or for a
// notification the program never posted, change nothing.
#include "e2e/EndToEndSession.h"
#include "e2e/SettingsThroughTheWindow.h"
#include "meetings/MeetingDetectionBehavior.h"
#include "storage/LocalStorageLocations.h"
#include "support/EventLoopWait.h"
#include "support/SpeechSamples.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::EndToEndSession;
using test::LocalNotificationServer;

const QString recordAction = QStringLiteral("dictation.meeting.detection.action.record");
const QString discardAction = QStringLiteral("dictation.meeting.detection.action.discard");

std::optional<LocalNotificationServer::Notification> notificationTitled(EndToEndSession& session, const QString& summary)
{
    for (const auto& notification : session.notifications().notifications())
        if (notification.summary == summary)
            return notification;
    return std::nullopt;
}

int notificationsTitled(EndToEndSession& session, const QString& summary)
{
    int count = 0;
    for (const auto& notification : session.notifications().notifications())
        count += notification.summary == summary ? 1 : 0;
    return count;
}

// What another client of the program's database reads.
QString sessionQuery(const QString& sql)
{
    const QString database =
        QDir(test::RezurorUnderTest::localStoreRoot()).filePath(LocalStorageLocations::databaseFileName);
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {database, sql});
    if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0)
        return QStringLiteral("<sqlite3 failed: %1>").arg(QString::fromUtf8(sqlite.readAllStandardError()));
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

QString sessionCount()
{
    return sessionQuery(QStringLiteral("select count(*) from session_recordings"));
}

// Emits the notification service's ActionInvoked from a bus connection that is not the
// service's.
void forgeActionInvoked(uint id, const QString& action)
{
    QDBusConnection intruder =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("rezuror-e2e-intruder"));
    QDBusMessage signal = QDBusMessage::createSignal(LocalNotificationServer::objectPath,
                                                     LocalNotificationServer::interfaceName,
                                                     QStringLiteral("ActionInvoked"));
    signal << id << action;
    intruder.send(signal);
    QDBusConnection::disconnectFromBus(QStringLiteral("rezuror-e2e-intruder"));
}

// The other side of the call: espeak's words in a file of the temporary folder.
QString callTrack(const QTemporaryDir& media)
{
    const QString track = QDir(media.path()).filePath(QStringLiteral("call.wav"));
    QProcess espeak;
    espeak.setStandardInputFile(QProcess::nullDevice());
    espeak.start(QStringLiteral("espeak-ng"),
                 {QStringLiteral("-w"), track,
                  QStringLiteral("Good morning everyone, thank you for joining the weekly planning call. "
                                 "Let us start with the budget and then go through the open questions.")});
    return espeak.waitForFinished(30000) && espeak.exitCode() == 0 ? track : QString();
}

// The meeting application's own sound stream playing the call. A call application asks for
// little latency, so the speakers play it in small blocks.
std::unique_ptr<QProcess> startCall(const QString& track)
{
    auto call = std::make_unique<QProcess>();
    call->setStandardInputFile(QProcess::nullDevice());
    call->start(QStringLiteral("paplay"), {QStringLiteral("--client-name=zoom"), QStringLiteral("--latency-msec=30"),
                                           QStringLiteral("--device=") + test::systemAudioSinkName(), track});
    if (!call->waitForStarted(5000))
        return nullptr;
    return call;
}

void endCall(std::unique_ptr<QProcess>& call)
{
    if (call) {
        call->kill();
        call->waitForFinished(5000);
        call.reset();
    }
}

// The real program in which the user switched meeting detection on in the Meeting settings
// with `behavior`, and the call's words ready to play.
class MeetingDetectionEndToEndTest : public testing::Test {
protected:
    void open(MeetingDetectionBehavior behavior)
    {
        REZUROR_REQUIRE_DISPLAY();
        REZUROR_REQUIRE_MICROPHONE();
        REZUROR_REQUIRE_PULSE();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_SECRET_SERVICE();
        REZUROR_REQUIRE_ATSPI();
        EndToEndSession::Options options;
        options.modelPath = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(options.modelPath.isEmpty()) << "no model to serve";
        auto opened = EndToEndSession::open(options);
        ASSERT_TRUE(opened.has_value()) << opened.error().toStdString();
        session_ = std::move(*opened);
        ASSERT_TRUE(test::done(test::SettingsThroughTheWindow(*session_).switchOnMeetingDetection(
            displayName(behavior))));
        // Kept where the program reads them at its next start, once it has written its
        // settings document, a moment after the change.
        const auto stored = [&] {
            return test::RezurorUnderTest::setting(
                       QStringLiteral("dictation.meeting.detection.enabled")) == QVariant(true) &&
                   test::RezurorUnderTest::setting(
                       QStringLiteral("dictation.meeting.detection.behavior"))
                           .toString() == toRawValue(behavior);
        };
        EXPECT_TRUE(test::waitUntil(stored, 30s))
            << "detection "
            << test::RezurorUnderTest::setting(
                   QStringLiteral("dictation.meeting.detection.enabled"))
                   .toString()
                   .toStdString()
            << ", behaviour "
            << test::RezurorUnderTest::setting(
                   QStringLiteral("dictation.meeting.detection.behavior"))
                   .toString()
                   .toStdString();
        track = callTrack(media);
        ASSERT_FALSE(track.isEmpty());
    }
    bool isOpen() const { return session_ != nullptr && !HasFatalFailure() && !IsSkipped(); }

    std::unique_ptr<EndToEndSession> session_;
    QTemporaryDir media;
    QString track;
};

TEST_F(MeetingDetectionEndToEndTest, ASoundingMeetingAppIsOfferedForRecordingAndItsQuitOffersToStop)
{
    open(MeetingDetectionBehavior::askEveryTime);
    if (!isOpen())
        return;
    auto& session = *session_;

    // A meeting application launches and is brought to the front twice.
    auto zoom = std::make_unique<test::TargetWindowProcess>(QStringLiteral("zoom"));
    ASSERT_TRUE(zoom->isReady());
    ASSERT_TRUE(zoom->activate());
    ASSERT_TRUE(session.otherApplication().activate());
    ASSERT_TRUE(zoom->activate());
    // Silent, it is only running: nothing is asked while the program keeps listening.
    EndToEndSession::pump(4s);
    EXPECT_EQ(notificationsTitled(session, QStringLiteral("Zoom detected")), 0);

    std::optional<LocalNotificationServer::Notification> prompt;
    {
        auto call = startCall(track);
        ASSERT_TRUE(call);
        const auto stopCall = qScopeGuard([&] { endCall(call); });
        ASSERT_TRUE(test::waitUntil([&] { return (prompt = notificationTitled(session, QStringLiteral("Zoom detected"))).has_value(); },
                                    30s))
            << "no prompt while the meeting application played sound:\n"
            << session.program().errorOutput().toStdString();
    }
    EXPECT_EQ(prompt->body, QStringLiteral("Start recording?"));
    EXPECT_EQ(prompt->actions, (QStringList{QStringLiteral("default"), QString(), recordAction,
                                            QStringLiteral("Record"),
                                            QStringLiteral("dictation.meeting.detection.action.dismiss"),
                                            QStringLiteral("Dismiss")}));
    EndToEndSession::pump(2s);
    EXPECT_EQ(notificationsTitled(session, QStringLiteral("Zoom detected")), 1)
        << "two activations and a long sound give one prompt";

    // "Record" from anyone but the notification service, or for a notification the program
    // never posted, records nothing.
    forgeActionInvoked(prompt->id, recordAction);
    session.notifications().invokeAction(prompt->id + 1000, recordAction);
    EndToEndSession::pump(3s);
    EXPECT_EQ(test::microphoneRecorderCount(), 0) << "a forged answer started a recording";

    session.notifications().invokeAction(prompt->id, recordAction);
    ASSERT_TRUE(test::waitUntil([] { return test::microphoneRecorderCount() > 0; }, 30s))
        << "Record started no meeting recording:\n"
        << session.program().errorOutput().toStdString();
    EndToEndSession::pump(10s); // the first chunk is cut and transcribed

    // The meeting application quits: the program offers to stop.
    zoom.reset();
    std::optional<LocalNotificationServer::Notification> stop;
    ASSERT_TRUE(test::waitUntil([&] { return (stop = notificationTitled(session, QStringLiteral("Zoom ended"))).has_value(); },
                                20s))
        << "no stop prompt after the meeting application was killed";
    EXPECT_EQ(stop->body, QStringLiteral("Stop recording?"));
    EXPECT_EQ(stop->actions, (QStringList{QStringLiteral("default"), QString(),
                                          QStringLiteral("dictation.meeting.detection.action.summarize"),
                                          QStringLiteral("Stop Recording"),
                                          QStringLiteral("dictation.meeting.detection.action.keep.recording"),
                                          QStringLiteral("Keep Recording"), discardAction, QStringLiteral("Discard")}));
    forgeActionInvoked(stop->id, discardAction);
    EndToEndSession::pump(3s);
    EXPECT_GT(test::microphoneRecorderCount(), 0) << "a forged Discard stopped the recording";

    session.notifications().invokeAction(stop->id, discardAction);
    ASSERT_TRUE(test::waitUntil([] { return test::microphoneRecorderCount() == 0; }, 30s))
        << "Discard did not stop the recording";
    EndToEndSession::pump(3s);
    EXPECT_EQ(sessionCount(), QStringLiteral("0"));
    EXPECT_TRUE(session.program().quit().has_value());
}

// A meeting application as a user runs one: a program named zoom, started by name from the
// user's path, that plays the call into the speakers from its own process with a player's
// usual buffering, with or without a window of its own on the screen. Its process alone is
// enough to be seen, and its stream is heard although the server mixes it a second at a time.
TEST_F(MeetingDetectionEndToEndTest, AMeetingProgramPlayingItsCallIsOfferedWithOrWithoutAWindow)
{
    open(MeetingDetectionBehavior::askEveryTime);
    if (!isOpen())
        return;
    auto& session = *session_;
    // The stand-in: a sound player installed under the meeting program's name.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString player = QStandardPaths::findExecutable(QStringLiteral("paplay"));
    ASSERT_FALSE(player.isEmpty());
    ASSERT_TRUE(QFile::copy(player, bin.filePath(QStringLiteral("zoom"))));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       bin.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));

    const QString longTrack = QDir(media.path()).filePath(QStringLiteral("long-call.wav"));
    {
        QProcess sox;
        sox.start(QStringLiteral("sox"), {track, longTrack, QStringLiteral("repeat"),
                                          QStringLiteral("3")});
        ASSERT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0)
            << sox.readAllStandardError().toStdString();
    }

    for (const bool withWindow : {false, true}) {
        const char* name = withWindow ? "with a window" : "without a window";
        const int promptsBefore = notificationsTitled(session, QStringLiteral("Zoom detected"));
        std::unique_ptr<test::TargetWindowProcess> window;
        if (withWindow) {
            window = std::make_unique<test::TargetWindowProcess>(QStringLiteral("zoom"));
            ASSERT_TRUE(window->isReady()) << name;
            ASSERT_TRUE(window->activate()) << name;
        }
        QProcess zoom;
        zoom.setProcessEnvironment(environment);
        zoom.setStandardInputFile(QProcess::nullDevice());
        // Found on the path as a shell finds it.
        zoom.setProgram(QStandardPaths::findExecutable(
            QStringLiteral("zoom"), environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'))));
        // Twenty seconds and more of the call, as a meeting plays it.
        zoom.setArguments({QStringLiteral("--file-format=wav"),
                           QStringLiteral("--device=") + test::systemAudioSinkName(), longTrack});
        zoom.start();
        ASSERT_TRUE(zoom.waitForStarted(5000)) << name;
        const auto stop = qScopeGuard([&] {
            zoom.kill();
            zoom.waitForFinished(5000);
        });
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return notificationsTitled(session, QStringLiteral("Zoom detected")) >
                       promptsBefore;
            },
            30s))
            << name << ": no prompt while the meeting program played its call:\n"
            << session.program().errorOutput().toStdString();
        // Its end is its quit; the next run is a new meeting.
        zoom.kill();
        zoom.waitForFinished(5000);
        window.reset();
        EndToEndSession::pump(3s);
    }
    EXPECT_TRUE(session.program().quit().has_value());
}

TEST_F(MeetingDetectionEndToEndTest, AlwaysRecordRecordsTheSoundingAppAndStopRecordingSavesTheSession)
{
    open(MeetingDetectionBehavior::alwaysRecord);
    if (!isOpen())
        return;
    auto& session = *session_;

    auto zoom = std::make_unique<test::TargetWindowProcess>(QStringLiteral("zoom"));
    ASSERT_TRUE(zoom->isReady());
    ASSERT_TRUE(zoom->activate());
    auto call = startCall(track);
    ASSERT_TRUE(call);
    const auto stopCall = qScopeGuard([&] { endCall(call); });
    ASSERT_TRUE(test::waitUntil([] { return test::microphoneRecorderCount() > 0; }, 30s))
        << "no recording started while the meeting application played sound:\n"
        << session.program().errorOutput().toStdString();
    std::optional<LocalNotificationServer::Notification> started;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (started = notificationTitled(session, QStringLiteral("Recording started for Zoom"))).has_value(); },
        10s));
    EXPECT_EQ(started->body, QStringLiteral("Session recording is active."));
    const auto speech = test::speechSamples(QStringLiteral("Please send me the slides after the call"),
                                            test::MicrophoneFormat::sampleRate);
    ASSERT_TRUE(speech);
    session.microphone().feedSamples(*speech);
    EndToEndSession::pump(12s);

    zoom.reset();
    std::optional<LocalNotificationServer::Notification> stop;
    ASSERT_TRUE(test::waitUntil([&] { return (stop = notificationTitled(session, QStringLiteral("Zoom ended"))).has_value(); },
                                20s));
    session.notifications().invokeAction(stop->id, QStringLiteral("dictation.meeting.detection.action.summarize"));
    ASSERT_TRUE(test::waitUntil([] { return test::microphoneRecorderCount() == 0; }, 30s))
        << "Stop Recording did not stop the recording";
    // Saved with its transcript only, under the detected application's tag.
    ASSERT_TRUE(test::waitUntil([] { return sessionCount() == QStringLiteral("1"); }, 180s))
        << sessionCount().toStdString() << "\n" << session.program().errorOutput().toStdString();
    EXPECT_EQ(sessionQuery(QStringLiteral("select source from session_recordings")), QStringLiteral("auto_zoom"));
    EXPECT_TRUE(session.program().quit().has_value());
}

} // namespace
} // namespace rezuror
