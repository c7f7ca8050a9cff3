/*
 * Runs a recording session from start to transcript with a scripted microphone, system capture and
 * transcriber, so that no real device or speech model is needed. A test builds the manager, starts
 * a session, delivers buffers by hand, closes chunks with a flush and ends the session; it then
 * compares the transcript, the capture's log of calls and the files left in a temporary folder.
 * Two ways of handling system audio are covered: cut into chunks by stopping and restarting the
 * capture, or streamed in one capture whose file can be transcribed afterwards. Results come
 * through callbacks, so the helpers wait on the event loop until one has run. Some fakes are
 * called from several threads and guard their state with a mutex.
 */
#include "AudioFileReading.h"
#include "audio/RecordingBufferWriter.h"
#include "meetings/HeuristicMeetingSpeakerDiarizer.h"
#include "meetings/SessionRecordingManager.h"
#include "platform/audio/AudioPCMBuffer.h"
#include "platform/foundation/Uuid.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace rezuror {
namespace {

using namespace std::chrono_literals;

// A microphone that delivers a buffer of 480 frames of a constant level whenever asked.
class ScriptedMicrophone final : public SessionAudioCapturing {
public:
    // Notes the requested device even when it refuses, and keeps the callback only on success, so
    // deliver() returns false after a refused start.
    bool start(const std::optional<QString>& deviceID, BufferCallback onBuffer) override
    {
        std::lock_guard guard(lock);
        startedWith = deviceID;
        if (refuseStart)
            return false;
        callback = std::move(onBuffer);
        return true;
    }
    // Takes the same lock as deliver(), so a delivery in progress finishes first and none reaches
    // the callback afterwards. Stops are counted even without a start, which the test with system
    // audio alone relies on.
    void stop() override
    {
        std::lock_guard guard(lock);
        callback = {};
        ++stops;
    }
    // Calls the manager on the caller's thread while holding the lock. The mutex isn't recursive,
    // so a callback that called start() or stop() here would deadlock. False means that nobody is
    // listening.
    bool deliver(float level, std::uint32_t frames = 4800)
    {
        std::lock_guard guard(lock);
        if (!callback)
            return false;
        auto buffer = platform::AudioPCMBuffer::make(
            *platform::AudioFormat::standard(48000, 1), frames);
        buffer->setFrameLength(frames);
        // Alternating signs give a signal with a mean of zero and a known strength: at 0.3 the
        // samples run -0.3, 0.3, -0.3, so both the peak and the RMS are 0.3.
        for (std::uint32_t i = 0; i < frames; ++i)
            buffer->floatChannelData(0)[i] = (i % 2 ? level : -level);
        callback(buffer);
        return true;
    }
    std::mutex lock;
    BufferCallback callback;
    std::optional<QString> startedWith;
    bool refuseStart = false;
    int stops = 0;
};

// A system capture that writes a small file per capture and records every call, failing when
// a call comes while another is in flight or out of order.
class RecordingSystemCapture final : public SystemAudioCapturing {
public:
    explicit RecordingSystemCapture(QString folder) : folder_(std::move(folder)) {}
    void setOnAudioBuffer(BufferCallback callback) override { onBuffer = std::move(callback); }
    // Logs the call before looking up the app, so a failed lookup shows in calls too, while
    // running stays as it was.
    std::expected<void, SystemAudioLookupError> startCapture(const QString& app) override
    {
        calls.push_back(QStringLiteral("start:") + app);
        if (!knownApps.contains(app))
            return std::unexpected(SystemAudioLookupError(
                SystemAudioCaptureError{SystemAudioCaptureError::Kind::appNotFound, app}));
        return begin();
    }
    std::expected<void, SystemAudioLookupError> startCaptureAllApps() override
    {
        calls.push_back(QStringLiteral("startAll"));
        return begin();
    }
    // Logs a stop even when nothing runs. A stop without a file is a success holding nullopt, not
    // an error; that is how a test plays a boundary at which nothing was recorded.
    std::expected<std::optional<QUrl>, SystemAudioLookupError> stopCapture() override
    {
        calls.push_back(QStringLiteral("stop"));
        if (!running)
            return std::nullopt;
        running = false;
        if (!recordSomething)
            return std::nullopt;
        // The number goes up only when there is something to record, so the first file is always
        // rezuror-system-audio-1.caf, even after empty stops.
        const QString path = QDir(folder_).filePath(QStringLiteral("rezuror-system-audio-%1.caf").arg(++files));
        if (recordedSeconds > 0) {
            // What the real capture leaves: 16-bit stereo CAF at 48 kHz, here with each
            // second's samples telling which second it is.
            const auto format = platform::AudioFormat::make(platform::AudioCommonFormat::pcmInt16, 48000, 2, true);
            auto writer = RecordingBufferWriter::create(path, *format);
            if (!writer)
                return std::nullopt;
            // One second of interleaved stereo: 48000 frames of two samples, so the write below is
            // given 48000 frames and not 96000.
            std::vector<std::int16_t> second(2 * 48000);
            for (int n = 0; n < recordedSeconds; ++n) {
                // Seconds counted from 0 hold 100 times their number plus one: second 0 holds 100,
                // second 6 holds 700 and second 14 holds 1500. The overlap test reads these values
                // back to find where a chunk begins.
                std::fill(second.begin(), second.end(), static_cast<std::int16_t>(100 * (n + 1)));
                (*writer)->write(reinterpret_cast<const std::byte*>(second.data()), 48000);
            }
            return QUrl::fromLocalFile(path);
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return std::nullopt;
        file.write("audio");
        return QUrl::fromLocalFile(path);
    }
    // Every start follows a stop (or nothing) and every stop a start.
    bool alternates() const
    {
        bool isRunning = false;
        for (const QString& call : calls) {
            // Other entries count as starts, "startAll" as well as "start:zoom", so one of each
            // with no stop between them gives false.
            if (call == QStringLiteral("stop")) {
                isRunning = false;
            } else {
                if (isRunning)
                    return false;
                isRunning = true;
            }
        }
        return true;
    }
    QStringList knownApps{QStringLiteral("zoom")};
    QStringList calls;
    bool running = false;
    // When false, stopCapture() still ends the capture and succeeds, but hands over no file.
    bool recordSomething = true;
    int recordedSeconds = 0; // a real recording of this length instead of a token file
    BufferCallback onBuffer;
    int files = 0;

private:
    std::expected<void, SystemAudioLookupError> begin()
    {
        running = true;
        return {};
    }
    QString folder_;
};

// Answers with the chunk's file name after an optional delay, or with a scripted text.
class ScriptedTranscriber final : public SessionChunkTranscribing {
public:
    std::expected<QString, SessionChunkTranscriptionFailure> transcribeChunk(const QString& path) override
    {
        // Raised before the delay and lowered after it, so a test can wait for inFlight to pass
        // zero and know that a transcription is under way.
        ++inFlight;
        maxInFlight = std::max(maxInFlight.load(), inFlight.load());
        std::this_thread::sleep_for(delay);
        --inFlight;
        // Taken only after the delay, so slow transcriptions don't hold each other up and a test
        // can read the list while one is sleeping.
        std::lock_guard guard(lock);
        transcribed.push_back(QFileInfo(path).fileName());
        if (text)
            return *text;
        // The spaces and the line break around the text are there to be trimmed by the manager;
        // tests compare against the bare text.
        return QStringLiteral("  text of %1 \n").arg(QFileInfo(path).fileName());
    }
    std::chrono::milliseconds delay{0};
    std::optional<QString> text;
    std::mutex lock;
    QStringList transcribed;
    std::atomic_int inFlight = 0;
    std::atomic_int maxInFlight = 0;
};

class RecordingManager : public testing::Test {
protected:
    test::TemporaryHome home;
    QTemporaryDir folder;
    ScriptedMicrophone microphone;
    RecordingSystemCapture system{folder.path()};
    ScriptedTranscriber transcriber;
    HeuristicMeetingSpeakerDiarizer diarizer;
    // Declared last and so destroyed first, while the microphone, capture and transcriber it works
    // with still exist.
    std::unique_ptr<SessionRecordingManager> manager;

    // The chunk length also decides who sets the boundaries. With 60 seconds the timer doesn't
    // fire within a quick test, so only flush() and the end close chunks; a short length such as
    // 0.2 leaves it to the timer. The overlap is fixed at 2 seconds.
    void make(double chunkSeconds, bool systemAudio = true)
    {
        manager = std::make_unique<SessionRecordingManager>(
            microphone, system, systemAudio, diarizer, transcriber,
            [this]() -> std::expected<QString, QString> { return folder.path(); },
            SessionRecordingConfiguration{chunkSeconds, 2, 1024});
    }
    std::optional<SessionTranscript> end()
    {
        // Two optionals, because "no transcript" is a valid answer: the outer one tells whether
        // the callback has run, the inner one whether there was a session to end.
        std::optional<std::optional<SessionTranscript>> result;
        manager->endSession([&](std::optional<SessionTranscript> transcript) { result = std::move(transcript); });
        // An ASSERT can't be used here, as it returns without a value and this method returns one.
        // After a timeout the caller gets nullopt, with the failure already recorded.
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60s));
        return result ? *result : std::nullopt;
    }
    // Returns once the manager reports the chunk as finished, so segments can be read right
    // afterwards. A failed ASSERT leaves only this helper, not the test that called it.
    void flush()
    {
        bool done = false;
        manager->flushCurrentChunk([&](auto) { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; }, 30s));
    }
    QStringList leftoverFiles() const
    {
        // Hidden files are listed too, so a forgotten temporary file with a leading dot would also
        // be noticed.
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    }
};

struct OverlapCase {
    const char* name;
    double chunk;
    double overlap;
    double effective;
};

class EffectiveOverlap : public testing::TestWithParam<OverlapCase> {};

TEST_P(EffectiveOverlap, StaysBelowTheChunk)
{
    // The outer parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_DOUBLE_EQ((SessionRecordingConfiguration{GetParam().chunk, GetParam().overlap, 1024}.effectiveOverlapSeconds()),
                     GetParam().effective);
}

// The expected values fit an overlap held 0.01 s under the chunk length, with that length taken as
// at least 0.05 s: 1 - 0.01 = 0.99, and 0.05 - 0.01 = 0.04 for the 0.03 s chunk. A negative
// overlap becomes 0.
INSTANTIATE_TEST_SUITE_P(Cases, EffectiveOverlap,
                         testing::Values(OverlapCase{"Standard", 8, 2, 2.0}, OverlapCase{"ShortChunk", 1, 2, 0.99},
                                         OverlapCase{"TinyChunk", 0.03, 2, 0.04},
                                         OverlapCase{"NegativeOverlap", 8, -1, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingManager, TinyChunksStillTickEveryFiftyMilliseconds)
{
    // A chunk of 10 ms would ask for a 10 ms timer; the interval must not go below 50 ms. The
    // timer exists only during a session, so after the end there is no interval.
    make(0.01);
    ASSERT_TRUE(manager->startSession({}, {}, {}, false));
    EXPECT_EQ(manager->chunkTimerIntervalMilliseconds(), 50);
    end();
    EXPECT_EQ(manager->chunkTimerIntervalMilliseconds(), std::nullopt);
}

TEST_F(RecordingManager, MicrophoneAndSystemSegmentsInterleaveAndEveryFileGoes)
{
    make(60); // boundaries are driven by hand here
    std::vector<TranscriptSegment> live;
    manager->setOnTranscriptSegmentsAppended([&](const auto& segments) {
        live.insert(live.end(), segments.begin(), segments.end());
    });
    // The blanks around the app's name must be gone by the time the capture sees it: the log
    // further down expects "start:zoom".
    const auto id =
        manager->startSession(QStringLiteral(" zoom\n"), QStringLiteral("usb-mic"), {}, true);
    ASSERT_TRUE(id);
    // The second call asks for no app and no device, yet the first session's choices stay: the
    // device is still usb-mic and the capture's log shows no extra start.
    EXPECT_EQ(manager->startSession({}, {}, {}, true), id) << "a running session is kept";
    EXPECT_EQ(microphone.startedWith, QStringLiteral("usb-mic"));
    // Two flushes close two chunks and the end closes the third, so both sides have three chunks
    // and six segments result.
    for (int boundary = 0; boundary < 2; ++boundary) {
        ASSERT_TRUE(microphone.deliver(0.3f));
        flush();
    }
    ASSERT_TRUE(microphone.deliver(0.3f));
    EXPECT_GT(manager->currentInputLevel(), 0.0);
    const auto transcript = end();
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->sessionID, *id);
    std::vector<int> micIndexes, systemIndexes;
    for (const auto& segment : transcript->segments) {
        (segment.source == TranscriptAudioSource::microphone ? micIndexes : systemIndexes).push_back(segment.index);
        EXPECT_FALSE(segment.text.startsWith(u' ')) << "texts are trimmed";
    }
    // Sorted first because the test sets no order between the two sides. With both in use, chunk n
    // gets index 2n for the microphone and 2n + 1 for the system: 0, 2, 4 and 1, 3, 5.
    std::sort(micIndexes.begin(), micIndexes.end());
    std::sort(systemIndexes.begin(), systemIndexes.end());
    EXPECT_EQ(micIndexes, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(systemIndexes, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(live.size(), 6u) << "each segment was delivered as it was made";
    // A boundary stops the capture to get its file and starts it again for the next chunk; the
    // last stop comes from the end and has no start after it.
    EXPECT_EQ(system.calls,
              (QStringList{"start:zoom", "stop", "start:zoom", "stop", "start:zoom", "stop"}));
    EXPECT_EQ(microphone.stops, 1);
    EXPECT_TRUE(leftoverFiles().isEmpty()) << leftoverFiles().join(u',').toStdString();
    ASSERT_EQ(transcript->speakers.size(), 2u) << "the local user and one participant";
    EXPECT_TRUE(std::any_of(transcript->speakers.begin(), transcript->speakers.end(),
                            [](const SessionSpeaker& s) { return s.speakerID == QStringLiteral("you") && s.isCurrentUser; }));
    EXPECT_EQ(end(), std::nullopt) << "a second end has no session";
}

TEST_F(RecordingManager, AnAbsentAppWarnsOnceAndLeavesOnlyMicrophoneIndexes)
{
    make(60);
    // An app that isn't running doesn't fail the start: the session goes on with the microphone,
    // and the lookup error becomes a warning that can still be read after the end.
    ASSERT_TRUE(manager->startSession(QStringLiteral("com.example.absent"), {}, {}, true));
    for (int boundary = 0; boundary < 3; ++boundary) {
        ASSERT_TRUE(microphone.deliver(0.3f));
        flush();
    }
    const auto transcript = end();
    ASSERT_TRUE(transcript);
    EXPECT_EQ(manager->consumeNonfatalWarnings(),
              QStringList{QStringLiteral("Couldn't find a running app with the application ID com.example.absent.")});
    EXPECT_TRUE(manager->consumeNonfatalWarnings().isEmpty()) << "consuming empties the list";
    // The microphone keeps the even numbers of a session with two sides, although the other side
    // never delivers.
    for (const auto& segment : transcript->segments)
        EXPECT_EQ(segment.index % 2, 0);
    // A single entry: the failed start isn't tried again at the three boundaries, and no stop is
    // sent to a capture that never ran.
    EXPECT_EQ(system.calls, QStringList{QStringLiteral("start:com.example.absent")});
}

TEST_F(RecordingManager, SystemAudioAloneNumbersItsChunksAndSkipsBoundariesWithNothingRecorded)
{
    make(60);
    ASSERT_TRUE(manager->startSession({}, {}, {}, false));
    EXPECT_EQ(manager->currentInputLevel(), 0.0);
    // Four boundaries, three files: this flush gives index 0, the next one records nothing, the
    // third gives 1 and the end gives 2. With one side only, the numbers run on without gaps.
    flush();
    system.recordSomething = false;
    flush();
    system.recordSomething = true;
    flush();
    const auto transcript = end();
    ASSERT_TRUE(transcript);
    std::vector<int> indexes;
    for (const auto& segment : transcript->segments)
        indexes.push_back(segment.index);
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2})) << "an empty boundary does not use up an index";
    EXPECT_EQ(microphone.stops, 1) << "the microphone is stopped even when it was not used";
}

TEST_F(RecordingManager, EmptyTextsWarnOnceInARowAndMakeNoSegment)
{
    make(60, false);
    // Not empty but blank, so the text counts as empty only after trimming.
    transcriber.text = QStringLiteral(" \n\t");
    ASSERT_TRUE(manager->startSession({}, {}, {}, true));
    for (int boundary = 0; boundary < 3; ++boundary) {
        ASSERT_TRUE(microphone.deliver(0.3f));
        flush();
    }
    // Read before the end, while the session is active: three blank chunks have left no segment
    // and only one warning.
    EXPECT_TRUE(manager->recentTranscriptSegments(10).empty());
    EXPECT_EQ(manager->consumeNonfatalWarnings(), QStringList{QStringLiteral("Chunk transcription returned empty text.")});
    const auto transcript = end();
    ASSERT_TRUE(transcript);
    EXPECT_TRUE(transcript->segments.empty());
    EXPECT_TRUE(leftoverFiles().isEmpty()) << "chunk files go whether or not text came";
}

TEST_F(RecordingManager, AMicrophoneThatDoesNotStartChangesNothing)
{
    make(60);
    microphone.refuseStart = true;
    const auto started = manager->startSession({}, {}, {}, true);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().description(), QStringLiteral("Couldn't start session recording."));
    EXPECT_FALSE(manager->isSessionActive());
    // The capture must not have been touched at all, so a refused microphone leaves nothing to
    // stop on the system's side.
    EXPECT_TRUE(system.calls.isEmpty());
    EXPECT_EQ(manager->chunkTimerIntervalMilliseconds(), std::nullopt);
}

// Transcriptions slower than a chunk: the timer keeps ticking, boundaries wait for each
// other, every chunk is transcribed, and the capture never sees a start before a stop.
TEST_F(RecordingManager, SlowTranscriptionsStillGetEveryChunkWithoutOverlappingBoundaries)
{
    // Chunks of 200 ms against transcriptions of 300 ms: new boundaries fall due before the
    // earlier ones are done.
    make(0.2);
    transcriber.delay = 300ms;
    ASSERT_TRUE(manager->startSession({}, {}, {}, true));
    std::atomic_bool feeding = true;
    std::thread feeder([&] {
        while (feeding) {
            // 960 frames at 48 kHz are 20 ms of sound, the same as the pause below, so audio
            // arrives at about its real speed.
            microphone.deliver(0.2f, 960);
            std::this_thread::sleep_for(20ms);
        }
    });
    // An EXPECT on purpose: leaving the test here would destroy a thread that hasn't been joined,
    // which terminates the program. The list is read under the lock because transcriptions may be
    // adding to it.
    EXPECT_TRUE(test::waitUntil([&] {
        std::lock_guard guard(transcriber.lock);
        return transcriber.transcribed.size() >= 6;
    }, 60s));
    feeding = false;
    feeder.join();
    const auto transcript = end();
    ASSERT_TRUE(transcript);
    EXPECT_TRUE(system.alternates()) << system.calls.join(u' ').toStdString();
    EXPECT_EQ(system.calls.last(), QStringLiteral("stop")) << "nothing restarts after the final stop";
    std::lock_guard guard(transcriber.lock);
    EXPECT_EQ(static_cast<qsizetype>(transcript->segments.size()), transcriber.transcribed.size())
        << "every transcribed chunk became a segment";
    EXPECT_TRUE(leftoverFiles().isEmpty()) << leftoverFiles().join(u',').toStdString();
}

// The user's stop ends both sides of the meeting at once, also while a boundary's
// transcription runs and while the last chunks are transcribed: the meeting's side is not
// recorded on after the stop.
class StopWhileTranscribing : public RecordingManager, public testing::WithParamInterface<bool> {};

TEST_P(StopWhileTranscribing, EndsTheMeetingsSideAtOnce)
{
    const bool streaming = GetParam();
    make(60);
    manager->setSystemAudioStreamingEnabled(streaming);
    // Long enough for the checks right after endSession() to run while the boundary's
    // transcription is still sleeping.
    transcriber.delay = 1500ms;
    ASSERT_TRUE(manager->startSession({}, {}, {}, true));
    ASSERT_TRUE(system.running);
    ASSERT_TRUE(microphone.deliver(0.3f));
    manager->flushCurrentChunk({});
    ASSERT_TRUE(test::waitUntil([&] { return transcriber.inFlight.load() > 0; }, 30s))
        << "the boundary's transcription never began";
    // Gives the microphone a second, unfinished chunk, so the end has audio of its own to deal
    // with besides the boundary in progress.
    ASSERT_TRUE(microphone.deliver(0.3f));

    std::optional<std::optional<SessionTranscript>> result;
    manager->endSession([&](std::optional<SessionTranscript> transcript) { result = std::move(transcript); });
    // These checks come straight after the call, with no wait on the event loop, so endSession()
    // itself has to stop both captures before it returns and leave only the transcribing for
    // later.
    EXPECT_FALSE(result.has_value()) << "the transcription still runs";
    EXPECT_FALSE(system.running) << "the meeting's side went on recording after the stop";
    EXPECT_FALSE(microphone.callback) << "the microphone went on recording after the stop";

    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60s));
    ASSERT_TRUE(*result);
    EXPECT_TRUE(system.alternates()) << system.calls.join(u' ').toStdString();
    EXPECT_EQ(system.calls.last(), QStringLiteral("stop")) << "nothing restarts after the final stop";
    // Only for chunks: a streamed session without an output folder keeps its captured file for
    // later, so the folder isn't empty then. The one system file counts for the whole session,
    // boundary and end together.
    if (!streaming) {
        std::lock_guard guard(transcriber.lock);
        EXPECT_EQ(transcriber.transcribed.filter(QStringLiteral("rezuror-system-audio")).size(), 1)
            << "the meeting's last chunk is transcribed once: " << transcriber.transcribed.join(u',').toStdString();
        EXPECT_TRUE(leftoverFiles().isEmpty()) << leftoverFiles().join(u',').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(RecordingManager, StopWhileTranscribing, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("StreamedSession") : std::string("ChunkedSession");
                         });

TEST_F(RecordingManager, AManagerThatGoesMidSessionLeavesNothingRecordingAndNoFile)
{
    make(60);
    transcriber.delay = 200ms;
    ASSERT_TRUE(manager->startSession({}, {}, {}, true));
    ASSERT_TRUE(microphone.deliver(0.3f));
    manager->flushCurrentChunk({}); // a transcription still running when the program quits
    ASSERT_TRUE(microphone.deliver(0.3f));
    // Nothing waits after this, so the destructor itself has to stop both captures, deal with the
    // running transcription and remove the chunk files before it returns.
    manager.reset();
    EXPECT_EQ(microphone.stops, 1);
    EXPECT_FALSE(system.running) << "the system capture was stopped";
    EXPECT_TRUE(leftoverFiles().isEmpty()) << leftoverFiles().join(u',').toStdString();
}

TEST_F(RecordingManager, RetainsTheLastSystemChunkBesideTheTranscript)
{
    make(60);
    QTemporaryDir retention;
    manager->setSystemAudioFileOutputDirectory(retention.path());
    const auto id = manager->startSession({}, {}, {}, false);
    ASSERT_TRUE(id);
    // Two flushes and the end make three system chunks. Only the last may remain, renamed after
    // the session, and the listing below shows that the earlier two left nothing in the output
    // folder.
    flush();
    flush();
    const auto transcript = end();
    ASSERT_TRUE(transcript && transcript->systemAudioFileURL);
    const QString expected = QDir(retention.path())
                                 .filePath(QStringLiteral("meeting-%1-last-system-audio.caf")
                                               .arg(platform::upperUuidString(*id)));
    EXPECT_EQ(transcript->systemAudioFileURL->toLocalFile(), expected);
    EXPECT_EQ(QDir(retention.path()).entryList(QDir::Files), QStringList{QFileInfo(expected).fileName()});
}

class CountingAssetWriter final : public SystemAudioAssetWriting {
public:
    explicit CountingAssetWriter(QString path) : path(std::move(path)) {}
    void appendPCMBuffer(const platform::AudioPCMBuffer&) override { ++appended; }
    std::optional<QUrl> finalize() override
    {
        // Without a single buffer there is no file to offer. Otherwise an empty file is created,
        // so that the returned URL points to something that exists.
        if (appended == 0)
            return std::nullopt;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return QUrl::fromLocalFile(path);
    }
    QString path;
    std::atomic_int appended = 0;
};

TEST_F(RecordingManager, StreamingStopsTheCaptureAndRemovesItsFileWithoutAnOutputFolder)
{
    make(60);
    manager->setSystemAudioStreamingEnabled(true);
    std::atomic_int forwarded = 0;
    // Set before the start, as are the other settings in these tests. The counter is atomic
    // because buffers may be handed over on another thread.
    manager->setOnSystemAudioBuffer([&](const platform::AudioPCMBufferPtr& buffer) {
        if (buffer)
            ++forwarded;
    });
    ASSERT_TRUE(manager->startSession({}, {}, {}, true));
    // The start has to install the callback on the capture; the test then plays the capture by
    // calling it directly.
    ASSERT_TRUE(system.onBuffer);
    auto buffer = platform::AudioPCMBuffer::make(*platform::AudioFormat::standard(48000, 2), 480);
    buffer->setFrameLength(480);
    system.onBuffer(*buffer);
    ASSERT_TRUE(microphone.deliver(0.3f));
    // This boundary concerns the microphone alone: the log below shows neither a stop nor a
    // restart for it.
    flush();
    const auto transcript = end();
    ASSERT_TRUE(transcript);
    EXPECT_EQ(forwarded.load(), 1) << "without an output folder buffers still reach the live consumer";
    EXPECT_EQ(system.calls, (QStringList{"startAll", "stop"})) << "no system chunks while streaming, one stop at the end";
    EXPECT_FALSE(transcript->systemAudioFileURL);
    for (const auto& segment : transcript->segments)
        EXPECT_EQ(segment.source, TranscriptAudioSource::microphone);
    EXPECT_EQ(leftoverFiles(), QStringList{QStringLiteral("rezuror-system-audio-1.caf")})
        << "only the captured system audio is kept, for a stream that gives no text";
    // The kept file belongs to the manager until it is transcribed, discarded or removed by the
    // next start; this call gives it up.
    manager->discardHeldSystemAudio();
    EXPECT_TRUE(leftoverFiles().isEmpty()) << leftoverFiles().join(u',').toStdString();
    EXPECT_FALSE(system.onBuffer) << "the end clears the capture's callback";
}

// A stream that gave no text: the system audio the session kept is cut into the chunks a
// chunked session would have made and transcribed into system segments.
TEST_F(RecordingManager, AStreamedSessionsKeptSystemAudioIsTranscribedInChunksOnRequest)
{
    // The chunk length set here also cuts the kept recording: 20 seconds become 0–8, 8–16 and
    // 16–20, hence the offsets 0, 8 and 16.
    make(8);
    system.recordedSeconds = 20;
    manager->setSystemAudioStreamingEnabled(true);
    ASSERT_TRUE(manager->startSession({}, {}, {}, true));
    // With a microphone chunk in the session the system segments get odd indexes, 1, 3 and 5.
    // Without one they would run 0, 1, 2, as the next test shows.
    ASSERT_TRUE(microphone.deliver(0.3f));
    const auto transcript = end();
    ASSERT_TRUE(transcript);
    ASSERT_EQ(transcript->segments.size(), 1u);

    std::optional<std::optional<SessionTranscript>> result;
    manager->transcribeHeldSystemAudio(*transcript, [&](std::optional<SessionTranscript> merged) { result = merged; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60s));
    ASSERT_TRUE(*result);
    const SessionTranscript& merged = **result;
    EXPECT_EQ(merged.sessionID, transcript->sessionID);
    EXPECT_EQ(merged.endedAt, transcript->endedAt);
    // Hides the fixture's capture of the same name for the rest of the test; from here on system
    // means the collected segments.
    std::vector<std::tuple<int, double, QString>> system;
    for (const auto& segment : merged.segments)
        if (segment.source == TranscriptAudioSource::system)
            system.emplace_back(segment.index, segment.offsetSeconds, segment.text);
    ASSERT_EQ(system.size(), 3u) << "20 s in chunks of 8 s";
    EXPECT_EQ(std::get<0>(system[0]), 1);
    EXPECT_EQ(std::get<0>(system[1]), 3);
    EXPECT_EQ(std::get<0>(system[2]), 5);
    EXPECT_DOUBLE_EQ(std::get<1>(system[0]), 0.0);
    EXPECT_DOUBLE_EQ(std::get<1>(system[1]), 8.0);
    EXPECT_DOUBLE_EQ(std::get<1>(system[2]), 16.0);
    EXPECT_EQ(std::get<2>(system[0]), QStringLiteral("text of rezuror-session-%1-system-0.caf")
                                          .arg(platform::upperUuidString(transcript->sessionID)));
    EXPECT_TRUE(std::any_of(merged.speakers.begin(), merged.speakers.end(),
                            [](const SessionSpeaker& speaker) { return !speaker.isCurrentUser; }))
        << "the far side gets a speaker";
    EXPECT_EQ(transcriber.transcribed.size(), 4u) << "the microphone's chunk and three system chunks";
    EXPECT_TRUE(leftoverFiles().isEmpty()) << leftoverFiles().join(u',').toStdString();

    std::optional<std::optional<SessionTranscript>> again;
    manager->transcribeHeldSystemAudio(*transcript, [&](std::optional<SessionTranscript> merged) { again = merged; });
    // Checked without waiting: when nothing is held, the callback has to run before the call
    // returns. The first request used up the recording, so a second can't add the same segments
    // twice.
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(*again) << "nothing is held any more";
}

TEST_F(RecordingManager, TheKeptSystemAudioIsCutWithTheChunkOverlap)
{
    make(8);
    system.recordedSeconds = 20;
    manager->setSystemAudioStreamingEnabled(true);
    std::vector<std::pair<long long, float>> chunks;
    std::mutex lock;
    // Reads the chunk during the call, because the manager removes the files afterwards. It keeps
    // the frame count and the first sample, enough to tell how long a chunk is and where it
    // starts.
    class ReadingTranscriber final : public SessionChunkTranscribing {
    public:
        ReadingTranscriber(std::vector<std::pair<long long, float>>& chunks, std::mutex& lock)
            : chunks_(chunks), lock_(lock)
        {
        }
        std::expected<QString, SessionChunkTranscriptionFailure> transcribeChunk(const QString& path) override
        {
            const auto audio = test::readAudioFile(path);
            std::lock_guard guard(lock_);
            if (audio && QFileInfo(path).fileName().contains(QStringLiteral("-system-")))
                chunks_.emplace_back(audio->frames(), audio->samples.front());
            return QStringLiteral("words");
        }

    private:
        std::vector<std::pair<long long, float>>& chunks_;
        std::mutex& lock_;
    };
    // Passing a transcriber here replaces the fixture's for this session. It must still be the one
    // in use after the end, when the kept audio is transcribed, or chunks would stay empty.
    ASSERT_TRUE(manager->startSession({}, {}, std::make_shared<ReadingTranscriber>(chunks, lock), false));
    const auto transcript = end();
    ASSERT_TRUE(transcript);
    std::optional<std::optional<SessionTranscript>> result;
    manager->transcribeHeldSystemAudio(*transcript, [&](std::optional<SessionTranscript> merged) { result = merged; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60s));
    ASSERT_TRUE(*result);
    std::lock_guard guard(lock);
    ASSERT_EQ(chunks.size(), 3u);
    // Chunk 0 is seconds 0–8; chunk 1 carries seconds 6–8 ahead of its own 8–16; chunk 2 is 14–20.
    EXPECT_EQ(chunks[0].first, 8 * 48000);
    EXPECT_EQ(chunks[1].first, 10 * 48000);
    EXPECT_EQ(chunks[2].first, 6 * 48000);
    // The reader gives floats, so multiplying by 32768 restores the 16-bit value that was written;
    // one step of tolerance allows for rounding.
    EXPECT_NEAR(chunks[0].second * 32768.0f, 100.0f, 1.0f) << "chunk 0 begins with second 1";
    EXPECT_NEAR(chunks[1].second * 32768.0f, 700.0f, 1.0f) << "chunk 1 begins with second 7";
    EXPECT_NEAR(chunks[2].second * 32768.0f, 1500.0f, 1.0f) << "chunk 2 begins with second 15";
    std::vector<int> indexes;
    for (const auto& segment : (*result)->segments)
        indexes.push_back(segment.index);
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2})) << "system audio alone numbers its chunks";
}

TEST_F(RecordingManager, TheNextStartRemovesSystemAudioThatNobodyAskedFor)
{
    make(60);
    system.recordedSeconds = 1;
    manager->setSystemAudioStreamingEnabled(true);
    ASSERT_TRUE(manager->startSession({}, {}, {}, false));
    ASSERT_TRUE(end());
    // The ended session still holds its recording, since nobody has asked for it or discarded it.
    ASSERT_EQ(leftoverFiles().size(), 1);
    // The second session must record nothing, or its own kept file would hide whether the first
    // one's was removed.
    system.recordedSeconds = 0;
    system.recordSomething = false;
    ASSERT_TRUE(manager->startSession({}, {}, {}, false));
    EXPECT_TRUE(leftoverFiles().isEmpty()) << leftoverFiles().join(u',').toStdString();
    const auto second = end();
    ASSERT_TRUE(second);
    std::optional<std::optional<SessionTranscript>> result;
    manager->transcribeHeldSystemAudio(*second, [&](std::optional<SessionTranscript> merged) { result = merged; });
    // Must give an empty answer at once, and must not fall back on the first session's recording.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result) << "a session that captured nothing held nothing";
}

TEST_F(RecordingManager, StreamingWritesTheWholeStreamIntoTheSessionsM4A)
{
    QTemporaryDir retention;
    std::shared_ptr<CountingAssetWriter> writer;
    // Built here and not with make(), because this test passes its own factory for the writer of
    // the streamed audio.
    manager = std::make_unique<SessionRecordingManager>(
        microphone, system, true, diarizer, transcriber,
        [this]() -> std::expected<QString, QString> { return folder.path(); },
        SessionRecordingConfiguration{60, 2, 1024}, SessionRecordingManager::Clock{},
        [&](const QString& path, double rate, std::uint32_t channels, int bitRate) {
            EXPECT_EQ(rate, 48000);
            EXPECT_EQ(channels, 2u);
            EXPECT_EQ(bitRate, 128000);
            // Kept outside the lambda so the test can count buffers. It being set after
            // startSession() proves that the writer is made at the start, before the first buffer
            // arrives.
            writer = std::make_shared<CountingAssetWriter>(path);
            return writer;
        });
    manager->setSystemAudioStreamingEnabled(true);
    manager->setSystemAudioFileOutputDirectory(retention.path());
    const auto id = manager->startSession({}, {}, {}, false);
    ASSERT_TRUE(id && writer);
    auto buffer = platform::AudioPCMBuffer::make(*platform::AudioFormat::standard(48000, 2), 480);
    buffer->setFrameLength(480);
    system.onBuffer(*buffer);
    system.onBuffer(*buffer);
    const auto transcript = end();
    ASSERT_TRUE(transcript && transcript->systemAudioFileURL);
    // Both buffers must have reached the writer before the file was finished. Its name has no
    // "last", as it holds the whole session and not one chunk.
    EXPECT_EQ(writer->appended.load(), 2);
    EXPECT_EQ(transcript->systemAudioFileURL->toLocalFile(),
              QDir(retention.path()).filePath(QStringLiteral("meeting-%1.m4a").arg(platform::upperUuidString(*id))));
}

TEST_F(RecordingManager, RecentSegmentsAreTheLastInSegmentOrder)
{
    make(60, false);
    ASSERT_TRUE(manager->startSession({}, {}, {}, true));
    EXPECT_TRUE(manager->recentTranscriptSegments(0).empty());
    for (int boundary = 0; boundary < 3; ++boundary) {
        ASSERT_TRUE(microphone.deliver(0.3f));
        flush();
    }
    // Three boundaries gave the indexes 0, 1 and 2; asking for two returns the newest two with the
    // older one first.
    const auto recent = manager->recentTranscriptSegments(2);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].index, 1);
    EXPECT_EQ(recent[1].index, 2);
    end();
}

TEST_F(RecordingManager, DebugRetentionKeepsOnlyTheNewestSessionAndTouchesNothingElse)
{
    make(60, false);
    QTemporaryDir debug;
    const QDir root(debug.path());
    // An earlier session's copies, a stranger's file and a link to a folder outside.
    const QString earlier = platform::newUpperUuidString();
    ASSERT_TRUE(root.mkdir(earlier));
    // The temporary QFile creates an empty file and closes it at the end of the statement, which
    // is all the cleanup needs to find.
    QFile(root.filePath(earlier + "/chunk-000-mic.caf")).open(QIODevice::WriteOnly);
    QFile(root.filePath("keep.txt")).open(QIODevice::WriteOnly);
    QTemporaryDir outside;
    QFile(QDir(outside.path()).filePath("chunk-000-mic.caf")).open(QIODevice::WriteOnly);
    // The link has a session's kind of name, so only its being a link sets it apart from a folder
    // that may be deleted. Following it would delete the file outside.
    const QString linked = platform::newUpperUuidString();
    ASSERT_TRUE(QFile::link(outside.path(), root.filePath(linked)));

    manager->setDebugAudioRetentionDirectory(debug.path());
    const auto id = manager->startSession({}, {}, {}, true);
    ASSERT_TRUE(id);
    ASSERT_TRUE(microphone.deliver(0.3f));
    flush();
    end();
    // The earlier folder goes because its name is a UUID, while keep.txt stays. The running
    // session's copies lie in a folder named by its ID, with chunks counted from 000.
    EXPECT_FALSE(root.exists(earlier));
    EXPECT_TRUE(root.exists("keep.txt"));
    EXPECT_TRUE(QFileInfo::exists(QDir(outside.path()).filePath("chunk-000-mic.caf"))) << "links are not followed";
    EXPECT_TRUE(QFileInfo::exists(root.filePath(platform::upperUuidString(*id) + "/chunk-000-mic.caf")));
}

} // namespace
} // namespace rezuror
