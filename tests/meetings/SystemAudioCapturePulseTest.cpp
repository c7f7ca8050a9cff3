#include "meetings/AudioFileReading.h"
#include "meetings/PulseAudioSinkInputSystemAudioCapture.h"
#include "meetings/OwnPlayback.h"
#include "meetings/PlayingApplication.h"
#include "platform/audio/PulseAudioHardware.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"
#include "ui/CompositionRoot.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

bool waitForCapture(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Power of one frequency (Goertzel), per sample, in `frames` samples `stride` apart.
double tonePower(const float* samples, long long frames, int stride, double sampleRate,
                 double frequency)
{
    const double w = 2 * std::numbers::pi * frequency / sampleRate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (long long i = 0; i < frames; ++i) {
        const double s = samples[static_cast<std::size_t>(i * stride)] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return frames > 0 ? power / static_cast<double>(frames) / static_cast<double>(frames) : 0;
}

// The same in the left channel of the file, from frame `from` on.
double tonePower(const test::DecodedAudio& audio, double frequency, long long from = 0)
{
    from = std::clamp(from, 0LL, audio.frames());
    return tonePower(audio.samples.data() + from * audio.channels, audio.frames() - from,
                     audio.channels, audio.sampleRate, frequency);
}

// How long the tone sounds in the left channel of the file, in 10 ms blocks.
double secondsOfTone(const test::DecodedAudio& audio, double frequency)
{
    const long long block = audio.sampleRate / 100;
    long long sounding = 0;
    for (long long from = 0; block > 0 && from + block <= audio.frames(); from += block) {
        if (tonePower(audio.samples.data() + from * audio.channels, block, audio.channels,
                      audio.sampleRate, frequency) > 0.01)
            ++sounding;
    }
    return static_cast<double>(sounding) / 100;
}

using FakeApplication = test::PlayingApplication;
using test::OwnPlayback;

class SystemAudioCapture : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_PULSE();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(tone(440, "low.wav"));
        ASSERT_TRUE(tone(1000, "high.wav"));
    }

    bool tone(int frequency, const char* name, int seconds = 8)
    {
        return QProcess::execute(
                   QStringLiteral("sox"),
                   {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                    QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                    QStringLiteral("16"), QDir(folder.path()).filePath(name),
                    QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
                    QString::number(frequency), QStringLiteral("vol"), QStringLiteral("0.4")}) == 0;
    }
    QString wav(const char* name) const { return QDir(folder.path()).filePath(name); }

    bool waitForClient(const QString& name)
    {
        return waitForCapture(
            [&] {
                const auto processes = hardware.processObjects();
                return processes &&
                       std::any_of(processes->begin(), processes->end(), [&](const auto& p) {
                           return p.applicationIdentifiers.contains(name);
                       });
            },
            15s);
    }

    std::unique_ptr<PulseAudioSinkInputSystemAudioCapture> makeCapture()
    {
        auto capture = std::make_unique<PulseAudioSinkInputSystemAudioCapture>(
            hardware, [this]() -> std::expected<QString, QString> { return captures.path(); });
        capture->setOnAudioBuffer([this](const platform::AudioPCMBuffer& buffer) {
            const float* left = buffer.floatChannelData(0);
            if (left != nullptr) {
                std::lock_guard guard(heardLock);
                for (std::uint32_t frame = 0; frame < buffer.frameLength(); ++frame)
                    heard.push_back(left[frame * buffer.stride()]);
            }
            frames += buffer.frameLength();
        });
        return capture;
    }

    long long heardFrames()
    {
        std::lock_guard guard(heardLock);
        return static_cast<long long>(heard.size());
    }

    // Whether the tone sounds in the last half second delivered, all of it past frame `since`.
    bool hearsLately(double frequency, long long since = 0)
    {
        constexpr long long window = 22050;
        std::lock_guard guard(heardLock);
        const auto delivered = static_cast<long long>(heard.size());
        if (delivered < std::max(since, 0LL) + window)
            return false;
        return tonePower(heard.data() + (delivered - window), window, 1, 44100, frequency) > 0.001;
    }

    // An all-applications capture that has begun to hear the tone, or none.
    std::unique_ptr<PulseAudioSinkInputSystemAudioCapture> captureAllHearing(double frequency)
    {
        auto capture = makeCapture();
        const bool started = capture->startCaptureAllApps().has_value();
        EXPECT_TRUE(started);
        const bool hearing = started && waitFor([&] { return hearsLately(frequency); }, 20s);
        EXPECT_TRUE(hearing) << "the tone of " << frequency << " Hz is not heard";
        return hearing ? std::move(capture) : nullptr;
    }

    // Records until a second of audio has arrived, then stops and reads the file.
    test::DecodedAudio recordASecond(PulseAudioSinkInputSystemAudioCapture& capture)
    {
        EXPECT_TRUE(waitForCapture([&] { return frames.load() >= 44100; }, 20s))
            << frames.load() << " frames";
        return stopAndRead(capture);
    }

    // Stops and reads the file the capture hands over.
    test::DecodedAudio stopAndRead(PulseAudioSinkInputSystemAudioCapture& capture)
    {
        auto file = capture.stopCapture();
        EXPECT_TRUE(file && *file);
        if (!file || !*file)
            return {};
        const QString path = (*file)->toLocalFile();
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith("rezuror-system-audio-"));
        struct stat status {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        auto audio = test::readAudioFile(path);
        EXPECT_TRUE(audio);
        QFile::remove(path);
        return audio.value_or(test::DecodedAudio{});
    }

    QTemporaryDir folder;
    QTemporaryDir captures;
    platform::PulseAudioHardware hardware;
    std::atomic<long long> frames{0};
    std::mutex heardLock;
    std::vector<float> heard; // the left channel of everything delivered
};

TEST_F(SystemAudioCapture, OneApplicationHoldsItsAudioAndNotTheOthers)
{
    FakeApplication meeting(QStringLiteral("ZoomTest"), wav("low.wav"));
    FakeApplication other(QStringLiteral("OtherApp"), wav("high.wav"));
    ASSERT_TRUE(meeting.started() && other.started());
    ASSERT_TRUE(waitForClient("ZoomTest") && waitForClient("OtherApp"));

    auto capture = makeCapture();
    auto& c = *capture;
    ASSERT_TRUE(c.startCapture(QStringLiteral("  zoomtest\n")));
    const auto audio = recordASecond(c);
    ASSERT_GT(audio.frames(), 0);
    EXPECT_EQ((audio.format & SF_FORMAT_TYPEMASK), SF_FORMAT_CAF);
    EXPECT_EQ((audio.format & SF_FORMAT_SUBMASK), SF_FORMAT_PCM_16);
    EXPECT_EQ(audio.channels, 2);
    const double low = tonePower(audio, 440);
    const double high = tonePower(audio, 1000);
    EXPECT_GT(low, 0.001) << "the meeting application's tone is there";
    EXPECT_LT(high, low / 1000) << "the other application's tone is not";
}

TEST_F(SystemAudioCapture, AllApplicationsHoldsBoth)
{
    FakeApplication meeting(QStringLiteral("ZoomTest"), wav("low.wav"));
    FakeApplication other(QStringLiteral("OtherApp"), wav("high.wav"));
    ASSERT_TRUE(meeting.started() && other.started());
    ASSERT_TRUE(waitForClient("ZoomTest") && waitForClient("OtherApp"));

    auto capture = makeCapture();
    auto& c = *capture;
    ASSERT_TRUE(c.startCaptureAllApps());
    const auto audio = recordASecond(c);
    ASSERT_GT(audio.frames(), 0);
    const double low = tonePower(audio, 440);
    const double high = tonePower(audio, 1000);
    EXPECT_GT(low, 0.001);
    EXPECT_GT(high, 0.001);
}

// A second output of the sound server (a null sink of its own), there while the object lives.
class SecondOutput {
public:
    static constexpr const char* name = "rezuror_test_second_output";
    SecondOutput()
    {
        QProcess pactl;
        pactl.start(
            QStringLiteral("pactl"),
            {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
             QStringLiteral("sink_name=") + QLatin1String(name),
             QStringLiteral("sink_properties=device.description=Rezuror-Test-Second-Output")});
        if (pactl.waitForFinished(10000) && pactl.exitCode() == 0)
            module_ = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    }
    ~SecondOutput()
    {
        if (!module_.isEmpty())
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module_});
    }
    bool loaded() const { return !module_.isEmpty(); }

private:
    QString module_;
};

// "All applications": every application's playback streams, on whichever output each plays,
// followed as they come, and never this process's own.
struct AllApplicationsCase {
    const char* name;
    bool meetingOnDefaultOutput; // 440 Hz on the test speakers
    bool otherAppOnSecondOutput; // 1000 Hz on another output
    bool ownSound;               // 2500 Hz from this process on the default output
    bool appsStartAfterTheCapture;
};

class SystemAudioAllApplications : public SystemAudioCapture,
                                   public testing::WithParamInterface<AllApplicationsCase> {};

TEST_P(SystemAudioAllApplications, HoldsEveryApplicationButThisOne)
{
    const AllApplicationsCase& c = GetParam();
    SecondOutput second;
    ASSERT_TRUE(second.loaded()) << "pactl could not add a second output";
    std::unique_ptr<OwnPlayback> own;
    if (c.ownSound) {
        own = std::make_unique<OwnPlayback>(2500);
        ASSERT_TRUE(own->started());
        ASSERT_TRUE(waitForClient(QLatin1String(OwnPlayback::clientName)));
    }
    std::vector<std::unique_ptr<FakeApplication>> apps;
    const auto startApps = [&] {
        if (c.meetingOnDefaultOutput) {
            apps.push_back(
                std::make_unique<FakeApplication>(QStringLiteral("ZoomTest"), wav("low.wav")));
            ASSERT_TRUE(apps.back()->started());
            ASSERT_TRUE(waitForClient("ZoomTest"));
        }
        if (c.otherAppOnSecondOutput) {
            apps.push_back(std::make_unique<FakeApplication>(
                QStringLiteral("OtherApp"), wav("high.wav"), QLatin1String(SecondOutput::name)));
            ASSERT_TRUE(apps.back()->started());
            ASSERT_TRUE(waitForClient("OtherApp"));
        }
    };
    if (!c.appsStartAfterTheCapture) {
        ASSERT_NO_FATAL_FAILURE(startApps());
    }

    auto capture = makeCapture();
    ASSERT_TRUE(capture->startCaptureAllApps());
    if (c.appsStartAfterTheCapture) {
        ASSERT_NO_FATAL_FAILURE(startApps());
    }
    // An output that nobody has asked for low latency may take up to two seconds before it
    // renders for a newly attached stream: wait until every application is heard.
    EXPECT_TRUE(waitFor(
        [&] {
            return (!c.meetingOnDefaultOutput || hearsLately(440)) &&
                   (!c.otherAppOnSecondOutput || hearsLately(1000));
        },
        20s))
        << "the application on the default output " << (hearsLately(440) ? "is" : "is not")
        << " heard, the one on the second output " << (hearsLately(1000) ? "is" : "is not");
    const auto audio = stopAndRead(*capture);
    // The file holds at least the half second the applications were heard in; exactly that
    // much when the capture stops on the buffer that made them heard (a busy machine).
    ASSERT_GE(audio.frames(), 22050);

    // What was heard last is in the file; this process's sound is nowhere in it.
    const long long lastHalfSecond = audio.frames() - 22050;
    double loudest = 0;
    if (c.meetingOnDefaultOutput) {
        const double meeting = tonePower(audio, 440, lastHalfSecond);
        EXPECT_GT(meeting, 0.001)
            << "the application on the default output is missing from the file";
        loudest = std::max(loudest, meeting);
    }
    if (c.otherAppOnSecondOutput) {
        const double other = tonePower(audio, 1000, lastHalfSecond);
        EXPECT_GT(other, 0.001) << "the application on the second output is missing from the file";
        loudest = std::max(loudest, other);
    }
    EXPECT_LT(tonePower(audio, 2500), loudest / 1000) << "this process's own sound was captured";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SystemAudioAllApplications,
    testing::Values(AllApplicationsCase{"onTheDefaultOutput", true, false, false, false},
                    AllApplicationsCase{"onAnotherOutput", false, true, false, false},
                    AllApplicationsCase{"besideOurOwnSound", true, false, true, false},
                    AllApplicationsCase{"bothOutputsBesideOurOwnSound", true, true, true, false},
                    AllApplicationsCase{"startingAfterTheCapture", true, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// With nothing playing on an output that runs, all applications' audio goes on as silence at
// the output's pace, as its monitor would give it, so that a meeting's chunks keep the
// meeting's time; this process's own sound stays out of it.
TEST_F(SystemAudioCapture, AllApplicationsKeepTimeWhileNothingPlays)
{
    OwnPlayback own(2500);
    ASSERT_TRUE(own.started());
    ASSERT_TRUE(waitForClient(QLatin1String(OwnPlayback::clientName)));
    auto capture = makeCapture();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(capture->startCaptureAllApps());
    ASSERT_TRUE(waitFor([&] { return frames.load() >= 44100; }, 20s))
        << frames.load() << " frames of silence";
    // About as much as the wall clock says, not a burst.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LE(static_cast<double>(frames.load()), 44100 * (seconds + 0.1));
    const auto audio = recordASecond(*capture);
    ASSERT_GT(audio.frames(), 0);
    EXPECT_LT(tonePower(audio, 2500), 1e-9) << "this process's own sound was captured";
}

// The sound server's index of the playback stream of the client with this name, or -1.
int sinkInputOf(const QString& clientName)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(10000))
        return -1;
    int index = -1;
    for (const QString& line :
         QString::fromUtf8(pactl.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("Sink Input #")))
            index = trimmed.mid(12).toInt();
        else if (trimmed == QStringLiteral("application.name = \"%1\"").arg(clientName))
            return index;
    }
    return -1;
}

TEST_F(SystemAudioCapture, AnApplicationMovedToAnotherOutputIsFollowed)
{
    SecondOutput second;
    ASSERT_TRUE(second.loaded());
    FakeApplication meeting(QStringLiteral("ZoomTest"), wav("low.wav"));
    ASSERT_TRUE(meeting.started());
    ASSERT_TRUE(waitForClient("ZoomTest"));
    auto capture = captureAllHearing(440);
    ASSERT_TRUE(capture);

    const int input = sinkInputOf(QStringLiteral("ZoomTest"));
    ASSERT_GE(input, 0);
    const long long atMove = heardFrames();
    ASSERT_EQ(QProcess::execute(QStringLiteral("pactl"),
                                {QStringLiteral("move-sink-input"), QString::number(input),
                                 QLatin1String(SecondOutput::name)}),
              0);
    // The move ends the application's stream on the old output; half a second on, its tone is
    // heard only if the capture followed it to the other output.
    EXPECT_TRUE(waitFor([&] { return hearsLately(440, atMove + 22050); }, 20s))
        << heardFrames() - atMove << " frames since the move, without the tone";
    const auto audio = stopAndRead(*capture);
    EXPECT_GT(tonePower(audio, 440, audio.frames() - 22050), 0.001);
}

// A stream that starts while the capture runs is heard from its first block: an output that
// nobody asks for low latency renders a new input up to two seconds at once, which would be
// gone before the input's own stream could be attached.
TEST_F(SystemAudioCapture, AllApplicationsHearAStreamThatStartsFromItsStart)
{
    ASSERT_TRUE(tone(440, "three-seconds.wav", 3));
    auto capture = makeCapture();
    ASSERT_TRUE(capture->startCaptureAllApps());
    {
        FakeApplication meeting(QStringLiteral("ZoomTest"), wav("three-seconds.wav"));
        ASSERT_TRUE(meeting.started());
        ASSERT_TRUE(meeting.finished(30000)) << "paplay did not finish its three seconds";
    }
    // Its last block has come once the output has gone on a little.
    const long long atEnd = frames.load();
    ASSERT_TRUE(waitFor([&] { return frames.load() >= atEnd + 13230; }, 20s));
    const auto audio = stopAndRead(*capture);
    const double seconds = secondsOfTone(audio, 440);
    EXPECT_GE(seconds, 2.4) << "of the three seconds played, " << seconds << " s were captured";
    EXPECT_LE(seconds, 3.1);
}

// A meeting's chunks are one capture each, the next started as the last stops: an application
// that plays across the change is in the next chunk from that chunk's start.
TEST_F(SystemAudioCapture, AllApplicationsHearAPlayingStreamFromTheNextCapturesStart)
{
    FakeApplication meeting(QStringLiteral("ZoomTest"), wav("low.wav"));
    ASSERT_TRUE(meeting.started());
    ASSERT_TRUE(waitForClient("ZoomTest"));
    auto capture = captureAllHearing(440);
    ASSERT_TRUE(capture);
    const auto first = stopAndRead(*capture);
    EXPECT_GT(tonePower(first, 440), 0.001);

    frames = 0;
    ASSERT_TRUE(capture->startCaptureAllApps());
    ASSERT_TRUE(waitFor([&] { return frames.load() >= 44100; }, 20s)) << frames.load() << " frames";
    const auto next = stopAndRead(*capture);
    ASSERT_GT(next.frames(), 0);
    const double seconds = secondsOfTone(next, 440);
    const double length = static_cast<double>(next.frames()) / next.sampleRate;
    EXPECT_GE(seconds, length - 0.25)
        << "of the next capture's " << length << " s, the tone sounds " << seconds << " s";
}

TEST_F(SystemAudioCapture, TheApplicationIsFollowedAcrossItsStreams)
{
    auto first = std::make_unique<FakeApplication>(QStringLiteral("zoom.real"), wav("low.wav"));
    ASSERT_TRUE(first->started());
    ASSERT_TRUE(waitForClient("zoom.real"));
    auto capture = makeCapture();
    auto& c = *capture;
    // The desktop's table knows the program "zoom.real" as the application "zoom".
    ASSERT_TRUE(c.startCapture(QStringLiteral("zoom")));
    ASSERT_TRUE(waitForCapture([&] { return frames.load() >= 4410; }, 20s));
    first.reset(); // its stream ends
    std::this_thread::sleep_for(300ms);
    const long long afterFirst = frames.load();
    FakeApplication second(QStringLiteral("zoom"), wav("high.wav"));
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(waitForCapture([&] { return frames.load() >= afterFirst + 44100; }, 20s))
        << "the application's new stream is captured too";
    frames = 44100; // recordASecond only needs what is there
    const auto audio = recordASecond(c);
    EXPECT_GT(tonePower(audio, 1000), 0.0001);
}

TEST_F(SystemAudioCapture, AnUnknownApplicationGivesThePartsErrorAndNoFile)
{
    auto capture = makeCapture();
    auto& c = *capture;
    const auto unknown = c.startCapture(QStringLiteral(" com.example.NotRunning "));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(descriptionOf(unknown.error()),
              "Couldn't find a running app with the application ID com.example.NotRunning.");
    const auto blank = c.startCapture(QStringLiteral(" \n"));
    ASSERT_FALSE(blank);
    EXPECT_EQ(descriptionOf(blank.error()),
              "A valid application ID is required for system audio capture.");
    EXPECT_TRUE(QDir(captures.path()).isEmpty());
}

// Keeps the test speakers suspended, so their monitor delivers nothing at all.
class SuspendedSpeakers {
public:
    SuspendedSpeakers() { suspend(true); }
    ~SuspendedSpeakers() { suspend(false); }
    bool suspend(bool on)
    {
        return QProcess::execute(QStringLiteral("pactl"),
                                 {QStringLiteral("suspend-sink"), test::systemAudioSinkName(),
                                  on ? QStringLiteral("1") : QStringLiteral("0")}) == 0;
    }
};

TEST_F(SystemAudioCapture, StopBeforeAnyAudioGivesNoFile)
{
    auto capture = makeCapture();
    auto& c = *capture;
    const auto idle = c.stopCapture();
    ASSERT_TRUE(idle);
    EXPECT_FALSE(*idle) << "a stop without a start returns nothing";

    SuspendedSpeakers suspended;
    ASSERT_TRUE(c.startCaptureAllApps());
    // Give a delivery the chance to come; none must.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(frames.load(), 0);
    const auto stopped = c.stopCapture();
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(*stopped);
    EXPECT_TRUE(QDir(captures.path()).isEmpty()) << "nothing is left in the folder";
}

TEST_F(SystemAudioCapture, ASecondStartEndsTheFirstAndRemovesItsFile)
{
    FakeApplication meeting(QStringLiteral("ZoomTest"), wav("low.wav"));
    ASSERT_TRUE(meeting.started());
    ASSERT_TRUE(waitForClient("ZoomTest"));
    auto capture = makeCapture();
    auto& c = *capture;
    ASSERT_TRUE(c.startCapture(QStringLiteral("ZoomTest")));
    ASSERT_TRUE(waitForCapture([&] { return frames.load() > 0; }, 20s));
    ASSERT_EQ(QDir(captures.path()).entryList(QDir::Files).size(), 1);
    const QString first = QDir(captures.path()).entryList(QDir::Files).front();
    frames = 0;
    ASSERT_TRUE(c.startCaptureAllApps());
    const auto audio = recordASecond(c);
    EXPECT_GT(audio.frames(), 0);
    EXPECT_FALSE(QFile::exists(QDir(captures.path()).filePath(first)));
    EXPECT_TRUE(QDir(captures.path()).isEmpty());
}

TEST_F(SystemAudioCapture, TheComposedCaptureWritesIntoThePrivateRuntimeFolder)
{
    test::TemporaryHome home;
    const QString runtime = QDir(home.path()).filePath("runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryGlobalHotKeys hotKeys;
    {
        DictationServices services({defaults, hotKeys, home.path(), {}});
        ASSERT_NE(services.systemAudioCapture, nullptr);
        FakeApplication meeting(QStringLiteral("ZoomTest"), wav("low.wav"));
        ASSERT_TRUE(meeting.started());
        ASSERT_TRUE(waitForClient("ZoomTest"));
        services.systemAudioCapture->setOnAudioBuffer(
            [this](const platform::AudioPCMBuffer& buffer) { frames += buffer.frameLength(); });
        ASSERT_TRUE(services.systemAudioCapture->startCapture(QStringLiteral("ZoomTest")));
        ASSERT_TRUE(waitForCapture([&] { return frames.load() >= 4410; }, 20s));
        const auto file = services.systemAudioCapture->stopCapture();
        ASSERT_TRUE(file && *file);
        const QFileInfo info((*file)->toLocalFile());
        EXPECT_EQ(info.absolutePath(), QDir(runtime).filePath("rezuror"));
        struct stat folder {};
        ASSERT_EQ(::stat(QFile::encodeName(info.absolutePath()).constData(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
        EXPECT_TRUE(QFile::remove(info.absoluteFilePath())) << "the stop handed the file over";
    }
    qputenv("XDG_RUNTIME_DIR", previous);
}

} // namespace
} // namespace rezuror
