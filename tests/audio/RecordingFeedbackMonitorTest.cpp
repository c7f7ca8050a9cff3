/*
 * Drives the microphone recorder with in-memory hardware and inspects the real files it leaves in
 * a private folder. A delivered 10 ms buffer reaches the capture callback, which reports a level,
 * while a separate writer puts the audio into a CAF file at intervals. stop() commits that file to
 * the latest-recording store, whereas cancel(), a new start() or destruction deletes it.
 * RecorderFixture holds the hardware, store and monitor that most of the tests share. Further
 * tests cover debug copies, samples kept in memory, slow or failing disks and the elapsed-time
 * text.
 */
#include "audio/DictationDebugAudioRetention.h"
#include "audio/DictationRecordingSamples.h"
#include "audio/LatestDictationAudioStore.h"
#include "audio/NoOpRecordingFeedbackMonitor.h"
#include "audio/RecordingLiveFeedbackState.h"
#include "audio/SystemRecordingFeedbackMonitor.h"
#include "platform/audio/InMemoryAudioHardware.h"
#include "platform/foundation/StandardLocations.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"
#include "transcription/WhisperAudioSamplesLoader.h"

#include "AudioTestBuffers.h"
#include "ScopedRuntimeDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <dlfcn.h>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// Every close() of this test program passes here: a close that finds no open descriptor
// means the descriptor had been closed before, and could as well have closed someone
// else's file or socket that got the number in between.
std::atomic<int> closesOfClosedDescriptors{0};
} // namespace

// Being defined in the executable, this takes the place of the C library's close for dynamically
// linked libraries too, so their calls are counted as well. It must pass on the result and leave
// errno as it was, since callers rely on both.
extern "C" int close(int descriptor)
{
    using Close = int (*)(int);
    // RTLD_NEXT finds the next definition after this one; a plain call to close here would recurse
    // without end. The static makes the lookup happen once, even with several threads.
    static const auto realClose = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
    const int result = realClose(descriptor);
    // EBADF alone means the descriptor was not open. Other failures, such as EIO, concern a
    // descriptor that was, and are not counted.
    if (result != 0 && errno == EBADF) {
        ++closesOfClosedDescriptors;
    }
    return result;
}

namespace rezuror {
namespace {

using Device = platform::InMemoryAudioHardware::Device;

struct RecordedFile {
    sf_count_t frames = 0;
    int sampleRate = 0;
    int channels = 0;
    int format = 0;
};

// Reads only the header facts of a recording. A file that cannot be opened gives all zeros, so the
// caller's expectation fails on the frame count instead of crashing.
RecordedFile readRecording(const QString& path)
{
    // libsndfile wants the format field to be zero when it opens a file for reading, hence the
    // braces.
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr) {
        return {};
    }
    sf_close(file);
    return {info.frames, info.samplerate, info.channels, info.format};
}

// Member order matters: runtime needs the path of home, and hardware, latest and printed are
// declared before monitor so that they outlive it.
struct RecorderFixture : ::testing::Test {
    test::TemporaryHome home;
    test::ScopedRuntimeDirectory runtime{home.path()};
    platform::InMemoryAudioHardware hardware;
    LatestDictationAudioStore latest;
    std::vector<QString> printed;
    platform::AudioDeviceID mic = 0;
    std::unique_ptr<SystemRecordingFeedbackMonitor> monitor;
    std::vector<RecordingFeedbackSample> samples;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        Device device;
        device.uid = "stereo-mic";
        device.name = "Stereo Mic";
        device.inputStreamChannelCounts = {2};
        mic = hardware.addDevice(device);
        // The tests start with no device named, so the recorder depends on this default.
        hardware.setDefaultInputDevice(mic);
        SystemRecordingFeedbackMonitor::Options options;
        options.diagnostics.printer = [this](const QString& line) { printed.push_back(line); };
        monitor = std::make_unique<SystemRecordingFeedbackMonitor>(hardware, latest, options);
    }

    QString temporaryFolder() const { return *platform::StandardLocations::privateTemporaryDirectory(); }

    // Gives bare file names, to be joined with temporaryFolder() before a file is opened.
    QStringList recordingFiles() const
    {
        return QDir(temporaryFolder()).entryList({QStringLiteral("rezuror-recording-*")}, QDir::Files);
    }

    bool start()
    {
        return monitor->start(std::nullopt, [this](const RecordingFeedbackSample& sample) { samples.push_back(sample); });
    }

    // One 10 ms cycle of a stereo tone whose channels are at `decibels`.
    void deliver(double decibels)
    {
        // Decibels to amplitude: -20 gives 0.1 and 0 gives 1.0.
        const double amplitude = std::pow(10.0, decibels / 20.0);
        // 960 floats are 480 frames of two channels, which is 10 ms at 48 kHz.
        std::vector<float> frames(960);
        for (std::size_t index = 0; index < frames.size(); ++index) {
            // index / 2 is the frame number, so both channels of a frame get the same value and
            // mixing them to mono cancels nothing. The sign flips with each frame while the size
            // stays, so the RMS equals the amplitude and the expected level can be worked out
            // exactly.
            frames[index] = static_cast<float>((index / 2) % 2 == 0 ? amplitude : -amplitude);
        }
        hardware.deliver(mic, frames);
    }
};

TEST_F(RecorderFixture, StoppedRecordingBecomesTheLatestCafFile)
{
    std::vector<std::uint32_t> channelsSeen;
    ASSERT_TRUE(monitor->start(
        std::nullopt, [this](const RecordingFeedbackSample& sample) { samples.push_back(sample); },
        [&](const platform::AudioPCMBufferPtr& buffer) { channelsSeen.push_back(buffer->format().channelCount()); }));
    for (int cycle = 0; cycle < 50; ++cycle) {
        deliver(-30);
    }
    monitor->stop();
    const auto path = latest.takeLatestRecordingURL();
    ASSERT_TRUE(path);
    const QFileInfo file(*path);
    EXPECT_EQ(file.absolutePath(), temporaryFolder());
    // The name ends in an upper-case UUID, grouped 8-4-4-4-12, which keeps recordings from
    // overwriting each other.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^rezuror-recording-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.caf$"))
                    .match(file.fileName())
                    .hasMatch())
        << file.fileName().toStdString();
    struct stat folderInfo {};
    ASSERT_EQ(::stat(QFile::encodeName(temporaryFolder()).constData(), &folderInfo), 0);
    // The mask drops the file type bits from st_mode. Recordings are private speech, so nobody but
    // the owner may enter the folder.
    EXPECT_EQ(folderInfo.st_mode & 0777, 0700u);
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    const RecordedFile recorded = readRecording(*path);
    // 24000 frames, half a second. stop() must also write what the writer had not yet fetched, or
    // the tail would be missing here.
    EXPECT_EQ(recorded.frames, 50 * 480);
    EXPECT_EQ(recorded.sampleRate, 48000);
    EXPECT_EQ(recorded.channels, 1); // conditioned to mono
    EXPECT_EQ(recorded.format, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
    // The buffer callback runs once per delivery and already sees the mono audio, not the two
    // channels of the device.
    EXPECT_EQ(channelsSeen, std::vector<std::uint32_t>(50, 1));

    ASSERT_EQ(samples.size(), 50u);
    for (const auto& sample : samples) {
        // The scale runs evenly from -60 dB at 0 to 0 dB at 1, so -30 gives (-30 + 60) / 60 = 0.5.
        EXPECT_NEAR(sample.level, 0.5, 1e-6); // -30 dBFS
        EXPECT_GE(sample.elapsedSeconds, 0.0);
    }
    // Whoever takes a recording from the store owns its file and has to delete it.
    QFile::remove(*path);
}

TEST_F(RecorderFixture, LevelsFollowTheMeterScale)
{
    ASSERT_TRUE(start());
    // Below the -60 dB floor the level is clamped, hence the exact comparison with 0 for this
    // sample. The others follow (dB + 60) / 60, so -15 gives 45 / 60 = 0.75.
    deliver(-70);
    deliver(-60);
    deliver(-15);
    deliver(0);
    monitor->cancel();
    ASSERT_EQ(samples.size(), 4u);
    EXPECT_DOUBLE_EQ(samples[0].level, 0.0);
    EXPECT_NEAR(samples[1].level, 0.0, 1e-6);
    EXPECT_NEAR(samples[2].level, 0.75, 1e-6);
    EXPECT_NEAR(samples[3].level, 1.0, 1e-6);
}

TEST_F(RecorderFixture, StopBeforeAnyBufferLeavesNoFileAndKeepsTheLatest)
{
    ASSERT_TRUE(start());
    deliver(-20);
    monitor->stop();
    const auto first = recordingFiles();
    ASSERT_EQ(first.size(), 1);
    ASSERT_TRUE(start());
    // With no audio there is nothing to commit, so this stop must neither make a file nor push the
    // first recording out of the store.
    monitor->stop();
    EXPECT_EQ(recordingFiles(), first);
    const auto kept = latest.takeLatestRecordingURL();
    ASSERT_TRUE(kept);
    EXPECT_EQ(QFileInfo(*kept).fileName(), first.front());
    QFile::remove(*kept);
}

TEST_F(RecorderFixture, StartingAgainDiscardsTheRunningRecording)
{
    ASSERT_TRUE(start());
    deliver(-20);
    // The file is made by the sink's writer, within one write interval.
    ASSERT_TRUE(test::waitUntil([&] { return recordingFiles().size() == 1; }));
    const QString discarded = recordingFiles().front();
    ASSERT_TRUE(start());
    // Checked without waiting: start() has to have deleted the old file by the time it returns.
    EXPECT_TRUE(recordingFiles().isEmpty());
    deliver(-20);
    monitor->stop();
    ASSERT_EQ(recordingFiles().size(), 1);
    EXPECT_NE(recordingFiles().front(), discarded);
    // Storing nothing also deletes the recording the store still held.
    latest.storeLatestRecordingURL(std::nullopt);
    EXPECT_TRUE(recordingFiles().isEmpty());
}

TEST_F(RecorderFixture, CancelAndDestructionDeleteTheFile)
{
    ASSERT_TRUE(start());
    deliver(-20);
    // There is no wait for the writer before this, so cancel() must leave nothing behind whether
    // or not the file had been made yet.
    monitor->cancel();
    EXPECT_TRUE(recordingFiles().isEmpty());
    EXPECT_FALSE(latest.takeLatestRecordingURL());

    ASSERT_TRUE(start());
    deliver(-20);
    // Makes sure there is a file for the destructor to delete; otherwise the check after it could
    // pass without proving anything.
    ASSERT_TRUE(test::waitUntil([&] { return recordingFiles().size() == 1; }));
    // Destruction while recording counts as a cancel, not as a stop.
    monitor.reset();
    EXPECT_TRUE(recordingFiles().isEmpty());
}

TEST_F(RecorderFixture, ASecondCommitDeletesTheFirstUnlessItWasTaken)
{
    ASSERT_TRUE(start());
    deliver(-20);
    monitor->stop();
    ASSERT_TRUE(start());
    deliver(-20);
    monitor->stop();
    // The store still owned the first file when the second was committed, and so deleted it.
    EXPECT_EQ(recordingFiles().size(), 1);

    const auto taken = latest.takeLatestRecordingURL();
    ASSERT_TRUE(start());
    deliver(-20);
    monitor->stop();
    // The taken file and the new one. Once taken, a recording is out of the store's reach and a
    // later commit leaves it alone.
    EXPECT_EQ(recordingFiles().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(*taken));
    QFile::remove(*taken);
}

TEST_F(RecorderFixture, FailedCaptureStartReturnsFalseAndLeavesNothing)
{
    // Without a usable default, falling back from the absent device cannot succeed either.
    hardware.setDefaultInputDevice(platform::unknownAudioDevice);
    EXPECT_FALSE(monitor->start(QStringLiteral("absent"), [](const auto&) {}));
    EXPECT_TRUE(recordingFiles().isEmpty());
    EXPECT_EQ(hardware.runningStreamCount(mic), 0);
}

TEST_F(RecorderFixture, RetentionCopiesEveryCommitAsLastDictation)
{
    const QString folder = QDir(home.dataHome()).filePath(QStringLiteral("rezuror/dictation-audio"));
    monitor->setDebugAudioRetentionDirectoryURL(folder);
    ASSERT_TRUE(start());
    deliver(-20);
    monitor->stop();
    const QString copy = QDir(folder).filePath(QStringLiteral("last-dictation.caf"));
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(readRecording(copy).frames, 480);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], QStringLiteral("[rezuror] Retained debug dictation audio: ") + copy);

    ASSERT_TRUE(start());
    for (int cycle = 0; cycle < 3; ++cycle) {
        deliver(-20);
    }
    monitor->stop();
    // The copy has a fixed name and is replaced by each commit: first 480 frames, now 1440, still
    // in a single file.
    EXPECT_EQ(readRecording(copy).frames, 3 * 480);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);

    // Retention off: nothing copied, nothing printed; a cancelled recording is not kept.
    monitor->setDebugAudioRetentionDirectoryURL(std::nullopt);
    // Removed so that any copy made with retention off would show up again.
    QFile::remove(copy);
    ASSERT_TRUE(start());
    deliver(-20);
    monitor->stop();
    ASSERT_TRUE(start());
    deliver(-20);
    monitor->cancel();
    EXPECT_FALSE(QFileInfo::exists(copy));
    // One line for each of the two retained commits, and none from the two recordings after them.
    EXPECT_EQ(printed.size(), 2u);
    // The cancelled recording did not touch the store, which still holds the one stopped before
    // it. Clearing it must empty the folder.
    latest.storeLatestRecordingURL(std::nullopt);
    EXPECT_TRUE(recordingFiles().isEmpty());
}

TEST_F(RecorderFixture, RetentionFolderThatCannotBeMadeIsReported)
{
    // An ordinary file sits where the folder should be, so creating the folder must fail.
    const QString blocker = QDir(home.path()).filePath(QStringLiteral("file-not-folder"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString recording = QDir(home.path()).filePath(QStringLiteral("r.caf"));
    // The source does exist, so the first failure can come only from the folder.
    QFile(recording).open(QIODevice::WriteOnly);
    std::vector<QString> lines;
    const AudioDiagnostics diagnostics{false, [&](const QString& line) { lines.push_back(line); }};
    EXPECT_FALSE(DictationDebugAudioRetention::retainRecordingIfEnabled(recording, blocker, true, diagnostics));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[rezuror] Failed to create dictation debug audio directory ") + blocker));
    // Switched off, the call returns false without trying the folder, so no line is added.
    EXPECT_FALSE(DictationDebugAudioRetention::retainRecordingIfEnabled(recording, blocker, false, diagnostics));
    // A missing source also gives false, but silently: the count below stays at one.
    EXPECT_FALSE(DictationDebugAudioRetention::retainRecordingIfEnabled(recording + "x", home.path(), true, diagnostics));
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(RecorderFixture, ConnectionKeeperHoldsOneSilentCapture)
{
    monitor->disconnect();
    // Connecting and disconnecting run on a queue, so each check has to wait for it first.
    monitor->waitForConnectionQueue();
    EXPECT_FALSE(monitor->isKeepingConnection());
    monitor->keepConnected(QStringLiteral("stereo-mic"));
    // Asking again for the device already held must not open another stream, as the single started
    // format below shows.
    monitor->keepConnected(QStringLiteral("stereo-mic"));
    monitor->waitForConnectionQueue();
    EXPECT_TRUE(monitor->isKeepingConnection());
    EXPECT_EQ(hardware.runningStreamCount(mic), 1);
    EXPECT_EQ(hardware.startedFormats(mic).size(), 1u);
    // A recording runs beside it.
    ASSERT_TRUE(start());
    EXPECT_EQ(hardware.runningStreamCount(mic), 2);
    // Ends the recording's own stream; the keeper's stays until disconnect().
    monitor->cancel();
    monitor->disconnect();
    monitor->waitForConnectionQueue();
    EXPECT_EQ(hardware.runningStreamCount(mic), 0);
}

// A committed recording's samples for the engine are converted while it is recorded: they
// are exactly what its file gives when read back and resampled, at any microphone rate.
struct KeptSamplesCase {
    const char* name;
    double sampleRate;
    std::uint32_t channels;
};

struct KeptSamplesTest : ::testing::TestWithParam<KeptSamplesCase> {
    test::TemporaryHome home;
    test::ScopedRuntimeDirectory runtime{home.path()};
    platform::InMemoryAudioHardware hardware;
    LatestDictationAudioStore latest;
    DictationRecordingSamples kept;
};

TEST_P(KeptSamplesTest, AreTheFileReadBackAndResampled)
{
    ASSERT_TRUE(home.isValid());
    Device device;
    device.uid = "mic";
    device.name = "Mic";
    device.inputStreamChannelCounts = {GetParam().channels};
    device.nominalSampleRate = GetParam().sampleRate;
    const platform::AudioDeviceID mic = hardware.addDevice(device);
    hardware.setDefaultInputDevice(mic);
    SystemRecordingFeedbackMonitor::Options options;
    options.diagnostics.printer = [](const QString&) {};
    options.recordingSamples = &kept;
    SystemRecordingFeedbackMonitor monitor(hardware, latest, options);

    ASSERT_TRUE(monitor.start(std::nullopt, [](const RecordingFeedbackSample&) {}));
    // Ten milliseconds of frames: 480 at 48 kHz, 441 at 44.1 kHz and 160 at 16 kHz.
    const auto framesPerCycle = static_cast<std::size_t>(GetParam().sampleRate / 100);
    std::uint32_t noise = 12345;
    for (int cycle = 0; cycle < 250; ++cycle) { // 2.5 s, some of it while the writer writes
        std::vector<float> frames(framesPerCycle * GetParam().channels);
        for (std::size_t index = 0; index < frames.size(); ++index) {
            // A small generator with a fixed seed, so each run gets the same noise. The unsigned
            // overflow wraps and is well defined.
            noise = noise * 1103515245u + 12345u;
            const double tone =
                std::sin(static_cast<double>(cycle * framesPerCycle + index) * 0.05);
            // The noise adds less than 0.05 to a tone of 0.3, so the signal stays far from
            // clipping. Only the upper bits are used because the low bits of such a generator
            // repeat quickly.
            frames[index] = static_cast<float>(0.3 * tone + ((noise >> 16) % 1000) / 20000.0);
        }
        hardware.deliver(mic, frames);
        // Five pauses, at cycles 0, 50, 100, 150 and 200, each longer than a write interval. The
        // writer thus works in the middle of the recording and the conversion has to carry on
        // across blocks.
        if (cycle % 50 == 0) {
            QThread::msleep(RecordingCaptureSink::writeInterval.count() + 20);
        }
    }
    monitor.stop();
    const auto path = latest.takeLatestRecordingURL();
    ASSERT_TRUE(path);
    const auto fromMemory = kept.take(*path);
    ASSERT_TRUE(fromMemory);
    const auto fromFile = WhisperAudioSamplesLoader::loadRecordingSamples(*path);
    ASSERT_TRUE(fromFile.has_value());
    // 2.5 s at 16 kHz are 40000 samples; the resampler may be off by a sample or two at the ends.
    EXPECT_NEAR(static_cast<double>(fromFile->size()), 2.5 * 16000, 2.0);
    // The samples must be equal bit for bit, not just close. Comparing inside EXPECT_TRUE reports
    // the two sizes on failure instead of dumping the vectors.
    EXPECT_TRUE(*fromMemory == *fromFile)
        << fromMemory->size() << " samples in memory, " << fromFile->size() << " from the file";
    EXPECT_FALSE(kept.take(*path)) << "handed out once";
    QFile::remove(*path);
}

// The rates cover a whole ratio (48000 / 16000 = 3), a fractional one and no change of rate at
// all. The names hold only letters and digits, as test names must.
INSTANTIATE_TEST_SUITE_P(Rates, KeptSamplesTest,
                         ::testing::Values(KeptSamplesCase{"mono48k", 48000, 1},
                                           KeptSamplesCase{"stereo44k1", 44100, 2},
                                           KeptSamplesCase{"mono16k", 16000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DictationRecordingSamples, KeepsOnlyTheNewestRecordings)
{
    DictationRecordingSamples kept;
    // The loop includes the limit and so keeps one recording too many, which must push out the
    // oldest, "0".
    for (int index = 0; index <= int(DictationRecordingSamples::keptRecordingCount); ++index) {
        kept.keep(QString::number(index), std::make_shared<const std::vector<float>>(3, 0.5f));
    }
    EXPECT_FALSE(kept.take(QStringLiteral("0")));
    for (int index = 1; index <= int(DictationRecordingSamples::keptRecordingCount); ++index) {
        EXPECT_TRUE(kept.take(QString::number(index))) << index;
    }
}

// The capture delivers a buffer every 10 ms; the file grows in blocks of many of them.
TEST_F(RecorderFixture, TheFileGrowsInBlocksNotOnceAPerBuffer)
{
    ASSERT_TRUE(start());
    constexpr int buffers = 150;
    std::set<qint64> sizesSeen;
    QElapsedTimer clock;
    clock.start();
    for (int index = 0; index < buffers; ++index) {
        deliver(-20);
        QThread::msleep(10); // the pace of a capture device
        const QStringList files = recordingFiles();
        // Until the writer's first turn there is no file to measure.
        if (!files.isEmpty()) {
            sizesSeen.insert(QFileInfo(QDir(temporaryFolder()).filePath(files.front())).size());
        }
    }
    // Read before stop(), so that only the time in which the sizes were sampled counts.
    const qint64 elapsed = clock.elapsed();
    monitor->stop();
    const auto path = latest.takeLatestRecordingURL();
    ASSERT_TRUE(path);
    // One size per write the file saw: about one every 100 ms of capture, whatever the
    // machine's pace, against one per buffer when each buffer is written by itself.
    const auto writesAllowed =
        static_cast<std::size_t>(elapsed / RecordingCaptureSink::writeInterval.count()) + 3;
    // With an interval of 100 ms, 1500 ms allow 15 + 3 = 18 sizes. The cap of 150 / 3 = 50 keeps
    // the test meaningful on a slow machine, where the time-based bound alone could grow to one
    // write per buffer.
    EXPECT_LE(sizesSeen.size(), std::min<std::size_t>(writesAllowed, buffers / 3))
        << "elapsed " << elapsed << " ms";
    QFile::remove(*path);
}

// A disk that stalls (here: the recording folder cannot be had for a while) never makes the
// capture callback wait; the audio it delivered meanwhile is in the file afterwards.
TEST_F(RecorderFixture, AStalledDiskNeverStallsTheCapture)
{
    std::mutex mutex;
    std::condition_variable released;
    bool diskBack = false;
    SystemRecordingFeedbackMonitor::Options options;
    // The recorder asks for its folder here, and the answer is held back until diskBack is set. If
    // the capture callback made this call, the deliveries would block with it.
    options.temporaryDirectory = [&]() -> std::expected<QString, QString> {
        std::unique_lock guard(mutex);
        released.wait(guard, [&] { return diskBack; });
        return platform::StandardLocations::privateTemporaryDirectory();
    };
    monitor = std::make_unique<SystemRecordingFeedbackMonitor>(hardware, latest, options);
    ASSERT_TRUE(start());

    std::atomic<int> delivered{0};
    // Delivering on a separate thread lets a blocked callback show up as a timeout instead of
    // hanging the test.
    std::thread capture([&] {
        for (int index = 0; index < 50; ++index) {
            deliver(-20);
            ++delivered;
        }
    });
    const bool captureKeptGoing =
        test::waitUntil([&] { return delivered == 50; }, std::chrono::seconds(20));
    {
        // Set under the mutex, so that the waiter cannot miss the change between its check and its
        // sleep.
        std::lock_guard guard(mutex);
        diskBack = true;
    }
    released.notify_all();
    // Safe to join only after the release above; a capture thread stuck on the disk would
    // otherwise never end.
    capture.join();
    EXPECT_TRUE(captureKeptGoing) << "the capture callback waited for the disk";

    monitor->stop();
    const auto path = latest.takeLatestRecordingURL();
    ASSERT_TRUE(path);
    // All 24000 frames, including those delivered while no file could be made.
    EXPECT_EQ(readRecording(*path).frames, 50 * 480);
    QFile::remove(*path);
}

// A file that cannot be written (here: over the file-size limit, as on a full disk) is
// given up and removed, and its descriptor is closed once, by its owner.
TEST_F(RecorderFixture, AFileThatCannotBeWrittenIsClosedOnceAndRemoved)
{
    // By default SIGXFSZ kills the process. Ignored, it lets the write fail with EFBIG, which is
    // the error the recorder has to handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previousLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    rlimit tiny = previousLimit;
    // Only the soft limit is lowered, because an unprivileged process could not raise the hard
    // limit again.
    tiny.rlim_cur = 16; // below the size of a recording file's header
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The counter covers the whole program, so only the difference across this test matters.
    const int closedTwiceBefore = closesOfClosedDescriptors;
    // Capture starts even though the file will fail. From here on the checks must not return
    // early, or the tiny limit would stay in force for later tests.
    EXPECT_TRUE(start());
    for (int index = 0; index < 30; ++index) {
        deliver(-20);
    }
    // Let the writer try more than once.
    QThread::msleep(3 * RecordingCaptureSink::writeInterval.count());
    monitor->stop();
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    // Restored after the limit; the other way round, a late write could still kill the process.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(closesOfClosedDescriptors - closedTwiceBefore, 0);
    EXPECT_TRUE(recordingFiles().isEmpty())
        << recordingFiles().join(QLatin1Char(' ')).toStdString();
    // A recording whose file was given up is not committed, so the store stays empty.
    EXPECT_FALSE(latest.takeLatestRecordingURL());
}

TEST(NoOpRecordingFeedbackMonitor, StartsWithoutCallingBack)
{
    NoOpRecordingFeedbackMonitor monitor;
    bool called = false;
    // Reports success although nothing is captured, so callers can go on as with a real recorder.
    EXPECT_TRUE(monitor.start(std::nullopt, [&](const auto&) { called = true; }, [&](const auto&) { called = true; }));
    monitor.setDebugAudioRetentionDirectoryURL(QStringLiteral("/tmp/x"));
    // The folder setting is still remembered and can be read back.
    EXPECT_EQ(monitor.debugAudioRetentionDirectoryURL(), QStringLiteral("/tmp/x"));
    monitor.stop();
    EXPECT_FALSE(called);
}

struct ElapsedCase {
    double seconds;
    const char* shown;

    // GoogleTest finds this through the argument's type and prints the expected text instead of
    // the raw bytes of the struct.
    friend void PrintTo(const ElapsedCase& c, std::ostream* os) { *os << c.shown; }
};

class ElapsedDisplay : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedDisplay, RoundsDownToWholeSeconds)
{
    // Only the seconds vary; the other two values are the same for every case.
    RecordingLiveFeedbackState state{true, GetParam().seconds, 0.3};
    EXPECT_EQ(state.elapsedDisplayString().toStdString(), GetParam().shown);
}

// The cases sit at the edges: 3599.99 would spill into the next hour if it were rounded up, and
// from 3600 an hour field appears without a leading zero. 3725 is 1 * 3600 + 2 * 60 + 5, so
// 1:02:05.
INSTANTIATE_TEST_SUITE_P(Cases, ElapsedDisplay,
                         ::testing::Values(ElapsedCase{0, "00:00"}, ElapsedCase{59.9, "00:59"},
                                           ElapsedCase{61, "01:01"}, ElapsedCase{3599.99, "59:59"},
                                           ElapsedCase{3600, "1:00:00"}, ElapsedCase{3725, "1:02:05"},
                                           ElapsedCase{36000, "10:00:00"}));

} // namespace
} // namespace rezuror
