#include "meetings/AudioFileReading.h"
#include "meetings/CoreAudioProcessTapSystemAudioCapture.h"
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
#include <numbers>
#include <sys/stat.h>
#include <thread>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Power of one frequency in the left channel (Goertzel), per sample.
double tonePower(const test::DecodedAudio& audio, double frequency)
{
    const double w = 2 * std::numbers::pi * frequency / audio.sampleRate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    const long long frames = audio.frames();
    for (long long i = 0; i < frames; ++i) {
        const double s =
            audio.samples[static_cast<std::size_t>(i * audio.channels)] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return frames > 0 ? power / static_cast<double>(frames) / static_cast<double>(frames) : 0;
}

using FakeApplication = test::PlayingApplication;

class SystemAudioCapture : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_PULSE();
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(tone(440, "low.wav"));
        ASSERT_TRUE(tone(1000, "high.wav"));
    }

    bool tone(int frequency, const char* name)
    {
        return QProcess::execute(
                   QStringLiteral("sox"),
                   {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                    QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                    QStringLiteral("16"), QDir(folder.path()).filePath(name),
                    QStringLiteral("synth"), QStringLiteral("8"), QStringLiteral("sine"),
                    QString::number(frequency), QStringLiteral("vol"), QStringLiteral("0.4")}) == 0;
    }
    QString wav(const char* name) const { return QDir(folder.path()).filePath(name); }

    bool waitForClient(const QString& name)
    {
        return waitFor(
            [&] {
                const auto processes = hardware.processObjects();
                return processes &&
                       std::any_of(processes->begin(), processes->end(), [&](const auto& p) {
                           return p.bundleIdentifiers.contains(name);
                       });
            },
            15s);
    }

    std::unique_ptr<CoreAudioProcessTapSystemAudioCapture> makeCapture()
    {
        auto capture = std::make_unique<CoreAudioProcessTapSystemAudioCapture>(
            hardware, [this]() -> std::expected<QString, QString> { return captures.path(); });
        capture->setOnAudioBuffer(
            [this](const platform::AudioPCMBuffer& buffer) { frames += buffer.frameLength(); });
        return capture;
    }

    // Records until a second of audio has arrived, then stops and reads the file.
    test::DecodedAudio recordASecond(CoreAudioProcessTapSystemAudioCapture& capture)
    {
        EXPECT_TRUE(waitFor([&] { return frames.load() >= 44100; }, 20s))
            << frames.load() << " frames";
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

TEST_F(SystemAudioCapture, TheApplicationIsFollowedAcrossItsStreams)
{
    auto first = std::make_unique<FakeApplication>(QStringLiteral("zoom"), wav("low.wav"));
    ASSERT_TRUE(first->started());
    ASSERT_TRUE(waitForClient("zoom"));
    auto capture = makeCapture();
    auto& c = *capture;
    // The desktop's table knows "zoom" as the meeting application's identifier.
    ASSERT_TRUE(c.startCapture(QStringLiteral("us.zoom.xos")));
    ASSERT_TRUE(waitFor([&] { return frames.load() >= 4410; }, 20s));
    first.reset(); // its stream ends
    std::this_thread::sleep_for(300ms);
    const long long afterFirst = frames.load();
    FakeApplication second(QStringLiteral("zoom"), wav("high.wav"));
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(waitFor([&] { return frames.load() >= afterFirst + 44100; }, 20s))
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
              "Couldn't find a running app for bundle identifier com.example.NotRunning.");
    const auto blank = c.startCapture(QStringLiteral(" \n"));
    ASSERT_FALSE(blank);
    EXPECT_EQ(descriptionOf(blank.error()),
              "A valid app bundle identifier is required for system audio capture.");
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
    ASSERT_TRUE(waitFor([&] { return frames.load() > 0; }, 20s));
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
        ASSERT_TRUE(waitFor([&] { return frames.load() >= 4410; }, 20s));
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
