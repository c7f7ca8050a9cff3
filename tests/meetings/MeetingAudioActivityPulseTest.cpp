/*
 * Checks against a running sound server which applications count as using audio. Players started
 * by the tests, and one paused stream made by hand, appear to the server as clients. The tests
 * first wait until the server lists them in the wanted state and then ask the detector which of
 * the wanted names is heard. Being listed as running is not enough for that: the sound itself has
 * to be more than silence. The last test uses the same hardware object to answer the permission
 * question.
 */
#include "meetings/MeetingAppAudioActivityDetector.h"
#include "meetings/PlayingApplication.h"
#include "meetings/SystemScreenRecordingPermissionController.h"
#include "platform/audio/PulseAudioHardware.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "support/TestServices.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <pulse/pulseaudio.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

using test::PlayingApplication;

// An application whose playback stream exists but is paused (corked), as a call application
// keeps one between calls.
class CorkedApplication {
public:
    // Connects the context and then the stream, waiting for each in turn. The loop's lock is held
    // throughout; pa_threaded_mainloop_wait gives it up while waiting, and the state callbacks,
    // which run on the loop's thread, wake it by signalling. A failure on the way leaves ready_
    // false.
    explicit CorkedApplication(const char* clientName)
    {
        loop_ = pa_threaded_mainloop_new();
        pa_threaded_mainloop_start(loop_);
        pa_threaded_mainloop_lock(loop_);
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), clientName);
        // PulseAudio takes a plain function pointer, so the lambda cannot capture and gets the
        // loop through the user data pointer.
        pa_context_set_state_callback(context_, [](pa_context*, void* loop) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
        }, loop_);
        pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr);
        // Also ends when the context fails or is terminated; waiting for PA_CONTEXT_READY alone
        // would hang without a server.
        while (pa_context_get_state(context_) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
            pa_threaded_mainloop_wait(loop_);
        if (pa_context_get_state(context_) == PA_CONTEXT_READY) {
            const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
            stream_ = pa_stream_new(context_, "call", &spec, nullptr);
            pa_stream_set_state_callback(stream_, [](pa_stream*, void* loop) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
            }, loop_);
            const QByteArray sink = test::systemAudioSinkName().toUtf8();
            // Started corked, the stream exists on the server but takes no part in playback, which
            // is why it is listed as not running.
            pa_stream_connect_playback(stream_, sink.constData(), nullptr, PA_STREAM_START_CORKED, nullptr, nullptr);
            while (pa_stream_get_state(stream_) == PA_STREAM_CREATING)
                pa_threaded_mainloop_wait(loop_);
            // The loop above leaves the creating state for success or failure alike, so the
            // outcome is looked up here.
            ready_ = pa_stream_get_state(stream_) == PA_STREAM_READY;
        }
        pa_threaded_mainloop_unlock(loop_);
    }
    // The stream goes before the context it belongs to, both under the lock. The lock must be
    // released before pa_threaded_mainloop_stop, which waits for the loop's thread to end; that
    // thread may need the lock, and holding it here would block both.
    ~CorkedApplication()
    {
        pa_threaded_mainloop_lock(loop_);
        // There is no stream if the context never became ready.
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }
    bool ready() const { return ready_; }

private:
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool ready_ = false;
};

class MeetingAudioActivity : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_PULSE();
        ASSERT_TRUE(folder.isValid());
        // Two files of equal length: a tone, and the same tone at volume 0, which plays as a
        // running stream of pure silence.
        ASSERT_TRUE(wav("tone.wav", 0.4));
        ASSERT_TRUE(wav("silence.wav", 0));
    }
    // sox makes 20 seconds of a 440 Hz sine from no input. QProcess::execute gives a negative
    // number if sox cannot be started or crashes, so those cases count as failures as well.
    bool wav(const char* name, double volume)
    {
        return QProcess::execute(QStringLiteral("sox"),
                                 {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                                  QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), path(name),
                                  QStringLiteral("synth"), QStringLiteral("20"), QStringLiteral("sine"),
                                  QStringLiteral("440"), QStringLiteral("vol"), QString::number(volume)}) == 0;
    }
    QString path(const char* name) const { return QDir(folder.path()).filePath(name); }
    // Waits up to 15 seconds for one client that has both the name and the state. With running
    // false the client must still be listed; one that is absent does not satisfy it. A failed
    // query is treated as not yet.
    bool waitForClient(const QString& name, bool running)
    {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto processes = hardware.processObjects();
            if (processes && std::any_of(processes->begin(), processes->end(), [&](const auto& p) {
                    return p.applicationIdentifiers.contains(name) && p.isRunningOutput == running;
                }))
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // Asks exactly once; no value means that none of the wanted applications was heard.
    std::optional<QString> active(const QSet<QString>& wanted)
    {
        return MeetingAppAudioActivityDetector::activeApplicationIdentifier(hardware, wanted);
    }
    // Asks again and again, as meeting detection polls, until an answer comes: the server
    // may take a few moments to deliver a newly started stream's first sound.
    std::optional<QString> activeWithin(const QSet<QString>& wanted, std::chrono::seconds timeout = 20s)
    {
        // The deadline is checked between asks, so the last one may run past it. If none is heard
        // in time, the empty answer is returned and the comparison in the test fails.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::optional<QString> found;
        while (!found && std::chrono::steady_clock::now() < deadline)
            found = active(wanted);
        return found;
    }

    QTemporaryDir folder;
    platform::PulseAudioHardware hardware;
};

TEST_F(MeetingAudioActivity, APlayingApplicationIsUsingAudioUnderItsOwnOrItsTablesName)
{
    EXPECT_EQ(active({QStringLiteral("ZoomTest")}), std::nullopt) << "nothing plays yet";
    PlayingApplication meeting(QStringLiteral("ZoomTest"), path("tone.wav"));
    PlayingApplication known(QStringLiteral("zoom.real"), path("tone.wav"));
    ASSERT_TRUE(meeting.started() && known.started());
    // Both streams have to be running before the first ask, or a missing answer could just mean a
    // slow start.
    ASSERT_TRUE(waitForClient(QStringLiteral("ZoomTest"), true) &&
                waitForClient(QStringLiteral("zoom.real"), true));

    EXPECT_EQ(activeWithin({QStringLiteral("  zoomtest \n"), QStringLiteral(" ")}), QStringLiteral("ZoomTest"))
        << "matched without regard to case or blanks, answered as the application reports itself";
    EXPECT_EQ(activeWithin({QStringLiteral("zoom")}), QStringLiteral("zoom"))
        << "the desktop's table knows the program zoom.real as the application zoom";
    EXPECT_EQ(active({QStringLiteral("com.example.other")}), std::nullopt);
}

// A player that buffers two seconds (paplay's default, as many players do) makes the server
// mix a second or more of it at a time, so its sound reaches a listener only at the next
// block: each single ask, as detection makes one and then one to confirm, still hears it.
TEST_F(MeetingAudioActivity, AGenerouslyBufferedPlayerIsHeardAtEveryAsk)
{
    PlayingApplication meeting(QStringLiteral("BufferedMeet"), path("tone.wav"));
    ASSERT_TRUE(meeting.started());
    ASSERT_TRUE(waitForClient(QStringLiteral("BufferedMeet"), true));
    // Uses active and not activeWithin: repeating the question would hide the very miss this test
    // looks for.
    for (int ask = 0; ask < 3; ++ask)
        EXPECT_EQ(active({QStringLiteral("BufferedMeet")}), QStringLiteral("BufferedMeet")) << "ask " << ask;
}

TEST_F(MeetingAudioActivity, CorkedOrSilentStreamsAreNotUsingAudio)
{
    CorkedApplication paused("CorkedMeet");
    ASSERT_TRUE(paused.ready());
    PlayingApplication silent(QStringLiteral("SilentMeet"), path("silence.wav"));
    ASSERT_TRUE(silent.started());
    // The two clients are awaited in different states. The paused one is ruled out by not running,
    // while the silent one runs and can only be ruled out by its sound.
    ASSERT_TRUE(waitForClient(QStringLiteral("CorkedMeet"), false));
    ASSERT_TRUE(waitForClient(QStringLiteral("SilentMeet"), true));
    for (int poll = 0; poll < 3; ++poll)
        EXPECT_EQ(active({QStringLiteral("CorkedMeet"), QStringLiteral("SilentMeet")}), std::nullopt);

    PlayingApplication sounding(QStringLiteral("SilentMeet"), path("tone.wav"));
    ASSERT_TRUE(sounding.started());
    ASSERT_TRUE(waitForClient(QStringLiteral("SilentMeet"), true));
    // The silent stream already makes SilentMeet a running client, so it is the repeated asking
    // here that gives the second stream time to be heard.
    EXPECT_EQ(activeWithin({QStringLiteral("CorkedMeet"), QStringLiteral("SilentMeet")}), QStringLiteral("SilentMeet")) << "the application's second, sounding stream counts";
}

TEST_F(MeetingAudioActivity, SystemAudioPermissionIsAuthorisedWhenTheSoundServerAnswers)
{
    platform::InMemoryUserDefaults defaults;
    // The probe passed in stands for access: an output device is found only when the server
    // answers.
    SystemScreenRecordingPermissionController permission(
        defaults, [this] { return hardware.defaultSystemOutputDevice().has_value(); });
    EXPECT_EQ(permission.currentStatus(), ScreenRecordingPermissionStatus::authorized);
    EXPECT_TRUE(permission.requestAccess());
    // The key would record that access had been asked for; requestAccess must leave it unset when
    // access is already there.
    EXPECT_FALSE(defaults.contains(QStringLiteral("dictation.permission.screen.recording.requested")))
        << "access that is there needs no request";
}

} // namespace
} // namespace rezuror
