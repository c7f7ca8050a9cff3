// Whole meeting recordings over the test services' sound server: the pipe microphone, a fake
// meeting application playing into the null sink, and the recorder the composition root
// builds (8 s chunks, 2 s overlap), driven through the controller that composes it.
#include "meetings/AudioFileReading.h"
#include "meetings/PulseAudioSinkInputSystemAudioCapture.h"
#include "meetings/HeuristicMeetingSpeakerDiarizer.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "meetings/PlayingApplication.h"
#include "meetings/SessionRecordingManager.h"
#include "meetings/SystemSessionAudioCapture.h"
#include "dictation/AppSettingsWindowOpening.h"
#include "dictation/DictationMenuController.h"
#include "platform/audio/PulseAudioHardware.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/foundation/StandardLocations.h"
#include "platform/foundation/Uuid.h"
#include "platform/hotkeys/InMemoryGlobalHotKeys.h"
#include "support/EventLoopWait.h"
#include "support/MicrophoneFeeder.h"
#include "support/SpeechSamples.h"
#include "support/TemporaryHome.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "sessions/SQLiteSessionRecordingSummaryStore.h"
#include "ui/CompositionRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::PlayingApplication;

// Samples per second of the fake application's track. The sentence, its placement and the WAV
// header must all use the same rate, or the start times and the pitch would shift.
constexpr int appRate = 44100;

// Stands in for speech recognition only: "speech" when the chunk file holds sound, nothing
// when it is silent, so a segment proves that its source's audio reached its chunk.
class SoundTranscriber final : public SessionChunkTranscribing {
public:
    // A delay longer than a chunk makes transcription fall behind the recording, which the last
    // test uses.
    explicit SoundTranscriber(std::chrono::milliseconds delay = 0ms) : delay_(delay) {}
    std::expected<QString, SessionChunkTranscriptionFailure> transcribeChunk(const QString& path) override
    {
        // Sleeping and reading happen outside the lock, so `files()` and `seconds()` can be called
        // from the test while a transcription is still running.
        std::this_thread::sleep_for(delay_);
        const auto audio = test::readAudioFile(path);
        {
            // The name and the length are added under one lock, so the two lists stay in step.
            // This comes before the sound check, so silent and unreadable chunks are counted too.
            std::lock_guard guard(lock_);
            files_.append(QFileInfo(path).fileName());
            // The length is frames divided by rate: 384000 frames at 48000 are 8.0 s. An
            // unreadable file or a rate of 0 is entered as 0.0, which keeps the lists equally
            // long.
            seconds_.push_back(audio && audio->sampleRate > 0
                                   ? double(audio->frames()) / audio->sampleRate
                                   : 0.0);
        }
        // Also keeps the division by the sample count below from being one by zero. An empty text
        // is a normal result here, not a failure.
        if (!audio || audio->samples.empty())
            return QString();
        double energy = 0;
        for (float sample : audio->samples)
            energy += double(sample) * sample;
        // Root mean square over the whole chunk, so a short sentence is thinned out by the silence
        // around it. A chunk that is one quarter sound at a level of 0.02 gives the root of 0.25 ×
        // 0.0004, which is 0.01 and still above the limit of 0.005.
        const double rms = std::sqrt(energy / double(audio->samples.size()));
        return rms > 0.005 ? QStringLiteral("speech") : QString();
    }
    // Gives a copy made under the lock, so the caller can go through it while more chunks arrive.
    QStringList files() const
    {
        std::lock_guard guard(lock_);
        return files_;
    }
    // How long each chunk it was given is, in the order they came.
    std::vector<double> seconds() const
    {
        std::lock_guard guard(lock_);
        return seconds_;
    }

private:
    const std::chrono::milliseconds delay_;
    // Mutable because the const readers have to lock it too.
    mutable std::mutex lock_;
    QStringList files_;
    std::vector<double> seconds_;
};

// The system capture the composition root builds, with a log of the calls it is given.
class LoggedSystemCapture final : public SystemAudioCapturing {
public:
    // Keeps only a reference, so the wrapped capture must outlive this object.
    explicit LoggedSystemCapture(SystemAudioCapturing& capture) : capture_(capture) {}
    void setOnAudioBuffer(BufferCallback callback) override { capture_.setOnAudioBuffer(std::move(callback)); }
    std::expected<void, SystemAudioLookupError> startCapture(const QString& app) override
    {
        // Logged before the call is passed on, so a start that fails is in the log as well.
        calls.append(QStringLiteral("start"));
        return capture_.startCapture(app);
    }
    std::expected<void, SystemAudioLookupError> startCaptureAllApps() override
    {
        // The same word as for a single application: the log is about the order of starts and
        // stops, not about their target.
        calls.append(QStringLiteral("start"));
        return capture_.startCaptureAllApps();
    }
    std::expected<std::optional<QUrl>, SystemAudioLookupError> stopCapture() override
    {
        calls.append(QStringLiteral("stop"));
        return capture_.stopCapture();
    }
    QStringList calls;

private:
    SystemAudioCapturing& capture_;
};

// Fills the window slot that the controller's dependencies ask for, without opening anything.
class NoWindow final : public AppSettingsWindowOpening {
public:
    void openAppSettings() override {}
};

// Writes a PCM WAV file with a 44-byte header and the mono track copied to both channels. Returns
// false if the file can't be opened or the samples aren't written in full.
bool writeWav(const QString& path, const std::vector<float>& mono, int rate)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const quint32 frames = static_cast<quint32>(mono.size());
    // Two channels of 2 bytes each. A 45 s track at 44100 has 1984500 frames and so 7938000 data
    // bytes.
    const quint32 dataBytes = frames * 4; // 16-bit stereo
    QByteArray header("RIFF");
    // Copies the number's bytes as they lie in memory. WAV fields are little-endian, so this
    // relies on a little-endian machine.
    auto u32 = [&](quint32 v) { header.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { header.append(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, and the samples come on top.
    u32(36 + dataBytes);
    header.append("WAVEfmt ");
    // In order: format chunk size, 1 for PCM, channels, sample rate, bytes per second, bytes per
    // frame, bits per sample. At a rate of 44100 the bytes per second are 176400.
    u32(16); u16(1); u16(2); u32(static_cast<quint32>(rate)); u32(static_cast<quint32>(rate) * 4); u16(4); u16(16);
    header.append("data");
    u32(dataBytes);
    file.write(header);
    QByteArray body;
    body.reserve(static_cast<qsizetype>(dataBytes));
    for (float sample : mono) {
        // Clamped before scaling, since a sample beyond 1.0 would not fit into 16 bits: 1.5
        // becomes 32767 and -1.5 becomes -32767.
        const qint16 value = static_cast<qint16>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767));
        // The same value goes in twice, once for the left and once for the right channel.
        body.append(reinterpret_cast<const char*>(&value), 2);
        body.append(reinterpret_cast<const char*>(&value), 2);
    }
    return file.write(body) == body.size();
}

// `speech` placed at each start second of a track of `seconds`.
std::vector<float> placed(const std::vector<float>& speech, std::initializer_list<double> starts, double seconds, int rate)
{
    // Starts as silence, so whatever lies between the sentences stays at zero.
    std::vector<float> track(static_cast<std::size_t>(seconds * rate), 0.0f);
    for (double start : starts) {
        // Second 3.0 at a rate of 44100 is index 132300.
        const auto at = static_cast<std::size_t>(start * rate);
        // Speech that would run past the end is cut off there. Samples are set, not added, so
        // where two placements overlap the later one wins.
        for (std::size_t i = 0; i < speech.size() && at + i < track.size(); ++i)
            track[at + i] = speech[i];
    }
    return track;
}

// Lists PulseAudio's source outputs, which are the streams now recording from a source. Trimming
// lets the tests compare with an empty string when nothing records.
QString sourceOutputs()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    pactl.waitForFinished(10000);
    return QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
}

// Lists the files directly in the folder whose names start with the program's prefix; subfolders
// are not searched.
QStringList rezurorFilesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("rezuror-*")}, QDir::Files | QDir::Hidden);
}

// Builds the services on a temporary home with in-memory defaults and hot keys. Tests make the
// controller themselves, because one of them changes its dependencies first and another needs
// none.
class MeetingRecording : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_PULSE();
        REZUROR_REQUIRE_MICROPHONE();
        ASSERT_TRUE(media.isValid());
        services = std::make_unique<DictationServices>(
            DictationServices::Inputs{defaults, hotKeys, home.path(), {}});
        // The recorder's temporary files are looked for here at the end of each test.
        temporaryFolder = *platform::StandardLocations::privateTemporaryDirectory();
    }
    void TearDown() override
    {
        // The controller was built from what the services handed out, so it goes before them.
        controller.reset();
        services.reset();
    }
    // The fake meeting application's track: sentence B at the given seconds, silence between.
    QString meetingTrack(std::initializer_list<double> starts, double seconds)
    {
        // Made at the same rate that `placed` and `writeWav` are given below.
        const auto speech = test::speechSamples(QStringLiteral("The budget review is finished"), appRate);
        // EXPECT because an ASSERT can't return from a function that gives back a value. After a
        // failure the track is built from an empty sentence, so the function still ends normally.
        EXPECT_TRUE(speech) << (speech ? "" : speech.error().toStdString());
        const QString path = QDir(media.path()).filePath(QStringLiteral("meeting.wav"));
        EXPECT_TRUE(writeWav(path, placed(speech.value_or(std::vector<float>{}), starts, seconds, appRate), appRate));
        return path;
    }
    // Waits until the sound server lists a client with this name. The tests call it before they
    // start a session, because the capture looks the application up by name and would otherwise
    // race with the player's start.
    bool waitForClient(const QString& name)
    {
        platform::PulseAudioHardware hardware;
        return test::waitUntil([&] {
            const auto processes = hardware.processObjects();
            return processes && std::any_of(processes->begin(), processes->end(),
                                            [&](const auto& p) { return p.applicationIdentifiers.contains(name); });
        }, 15s);
    }
    std::optional<SessionTranscript> endSession(SessionRecordingManaging& manager)
    {
        // The outer optional says whether the callback has run, the inner one whether it brought a
        // transcript. Without the outer one, a session that ended with no transcript would look
        // like one still ending.
        std::optional<std::optional<SessionTranscript>> ended;
        manager.endSession([&](std::optional<SessionTranscript> transcript) { ended = std::move(transcript); });
        // Generous, because the end also waits for chunks that are still to be transcribed.
        EXPECT_TRUE(test::waitUntil([&] { return ended.has_value(); }, 120s));
        return ended ? *ended : std::nullopt;
    }
    // Lets time pass with the event loop running, which a plain sleep would block. The limit lies
    // 5 s past the deadline, so normally the condition ends the wait and not the limit.
    void runEventsFor(std::chrono::milliseconds duration)
    {
        const auto deadline = std::chrono::steady_clock::now() + duration;
        test::waitUntil([&] { return std::chrono::steady_clock::now() >= deadline; }, duration + 5s);
    }

    // Members are destroyed from the last to the first, so the home, the defaults and the hot keys
    // outlive the services built on them.
    test::TemporaryHome home;
    QTemporaryDir media;
    platform::InMemoryUserDefaults defaults;
    platform::InMemoryGlobalHotKeys hotKeys;
    NoWindow window;
    std::unique_ptr<DictationServices> services;
    std::unique_ptr<DictationMenuController> controller;
    QString temporaryFolder;
};

TEST_F(MeetingRecording, ThirtySecondsOfMicrophoneAndMeetingAudioBecomeInterleavedSegments)
{
    // Has to come before the retention folder is read, because building the controller is what
    // sets that folder on the recorder.
    controller = std::make_unique<DictationMenuController>(services->controllerDependencies(window));
    SessionRecordingManager& manager = *services->sessionRecordingManager;
    // The chunk and index numbers below follow from these 8 s chunks with 2 s of overlap, so a
    // changed configuration stops the test here.
    ASSERT_EQ(manager.configuration(), (SessionRecordingConfiguration{8, 2, 1024}));
    const auto retention = manager.systemAudioFileOutputDirectory();
    ASSERT_TRUE(retention) << "meeting audio is kept by default";
    ASSERT_TRUE(services->applicationSupportRoot);
    EXPECT_EQ(*retention, QDir(*services->applicationSupportRoot).filePath(QStringLiteral("meeting-audio")))
        << "the controller points the recorder at the channel's meeting-audio folder";

    // Longer than the 30 s recording, so the application is still playing when the session ends.
    PlayingApplication meeting(QStringLiteral("ZoomTest"), meetingTrack({3.0, 19.0}, 45));
    ASSERT_TRUE(meeting.started());
    ASSERT_TRUE(waitForClient(QStringLiteral("ZoomTest")));
    test::MicrophoneFeeder microphone(test::MicrophoneFeeder::Pacing::realTime);
    ASSERT_TRUE(microphone.start()) << microphone.error().toStdString();

    auto transcriber = std::make_shared<SoundTranscriber>();
    // The system side is chosen by the application's name and the microphone by its source name.
    // The transcriber given here is the one that records the chunk files checked below.
    const auto id = manager.startSession(QStringLiteral("ZoomTest"), test::microphoneSourceName(), transcriber, true);
    ASSERT_TRUE(id) << id.error().description().toStdString();
    // Uses the recorder's id, so that the live session and the recording are the same one.
    services->meetingSessionCoordinator->startSession(*id);
    // Sentence A at about 1 s and 18 s, in the first and third chunks (0–8 s, 16–24 s).
    const auto sentenceA = test::speechSamples(QStringLiteral("Please send me the slides"), test::MicrophoneFormat::sampleRate);
    ASSERT_TRUE(sentenceA);
    // The second sentence starts 2 s after the chunk boundary at 16 s, which keeps it away from
    // the edge.
    const auto micTrack = placed(*sentenceA, {1.0, 18.0}, 24, test::MicrophoneFormat::sampleRate);
    microphone.feedSamples(micTrack);
    // Covers three full chunks, 0–8, 8–16 and 16–24 s, and a fourth that is cut short when the
    // session ends.
    runEventsFor(30s);
    const auto transcript = endSession(manager);
    ASSERT_TRUE(transcript);

    std::vector<int> micIndexes, systemIndexes;
    for (const auto& segment : transcript->segments)
        (segment.source == TranscriptAudioSource::microphone ? micIndexes : systemIndexes).push_back(segment.index);
    // Sorted so that the comparison does not depend on the order in which the segments were
    // stored.
    std::sort(micIndexes.begin(), micIndexes.end());
    std::sort(systemIndexes.begin(), systemIndexes.end());
    // The two sources share one numbering: chunk n, counted from 0, has index 2n for the
    // microphone and 2n + 1 for the system. The first and third chunks are thus 0 and 4 here, and
    // 1 and 5 on the system side.
    EXPECT_EQ(micIndexes, (std::vector<int>{0, 4})) << "the microphone chunks that hold sentence A";
    EXPECT_EQ(systemIndexes, (std::vector<int>{1, 5})) << "the system chunks that hold sentence B";
    // Silent chunks are handed over as well, so all 8 files appear although only 4 of them give a
    // segment.
    EXPECT_EQ(transcriber->files().size(), 8) << "four microphone and four system chunks";
    EXPECT_EQ(services->meetingSessionCoordinator->transcriptBuffer().segments().size(), transcript->segments.size())
        << "every segment reached the live session as it was made";

    EXPECT_EQ(sourceOutputs(), QString()) << "nothing records any more";
    EXPECT_EQ(rezurorFilesIn(temporaryFolder), QStringList()) << "no temporary file is left";
    const QString kept = QStringLiteral("meeting-%1-last-system-audio.caf").arg(platform::upperUuidString(*id));
    // An exact list: the system audio of earlier chunks must not stay behind beside the last one.
    EXPECT_EQ(QDir(*retention).entryList(QDir::Files), QStringList{kept});
    ASSERT_TRUE(transcript->systemAudioFileURL);
    EXPECT_EQ(transcript->systemAudioFileURL->toLocalFile(), QDir(*retention).filePath(kept));
    const auto lastChunk = test::readAudioFile(QDir(*retention).filePath(kept));
    ASSERT_TRUE(lastChunk);
    // The kept audio is the meeting side's last chunk as it was transcribed, one of the two
    // the stop flushed. How long it is depends on how much audio the meeting application got
    // to play in the last seconds, which a loaded machine shortens.
    ASSERT_GT(lastChunk->frames(), 0) << "the last system chunk holds audio";
    const double keptSeconds = double(lastChunk->frames()) / lastChunk->sampleRate;
    const std::vector<double> given = transcriber->seconds();
    // The iterator arithmetic below needs at least two entries.
    ASSERT_GE(given.size(), 2u);
    // Either of the last two may be the system chunk, so both are tried. The 0.05 s of room allows
    // for small differences in length between the two readings.
    EXPECT_TRUE(std::any_of(given.end() - 2, given.end(),
                            [&](double seconds) { return std::abs(seconds - keptSeconds) < 0.05; }))
        << "kept " << keptSeconds << " s; the last chunks transcribed were " << given.end()[-2]
        << " s and " << given.back() << " s";
}

// The controller's own meeting start, as the tray's "Start Meeting Recording" calls it, over
// the composed recorder: the microphone and the meeting application's audio become the
// segments of one stored session when the tray's stop saves it.
TEST_F(MeetingRecording, TheControllersMeetingStartRecordsBothSidesAndItsStopSavesThemInTheSessionDatabase)
{
    // A real ggml model: the composition root's model checker looks inside the file.
    const QString downloaded = QDir(home.tempDir()).filePath(QStringLiteral("model.bin"));
    // QFile::copy does not overwrite, so a file already at this path would make the copy fail.
    QFile::remove(downloaded);
    // The store is given a copy, so the cached model that other tests use stays where it is.
    ASSERT_TRUE(QFile::copy(test::cachedTestWhisperModelPath(), downloaded));
    ASSERT_TRUE(services->downloadedModelStore->markModelDownloaded(
        QStringLiteral("whisper-tiny-en"),
        DownloadedModelArtifact{QUrl::fromLocalFile(downloaded), std::nullopt,
                                QFileInfo(downloaded).size()}));
    // Changed before the controller is built, so that the controller is made with the replaced
    // factory.
    auto dependencies = services->controllerDependencies(window);
    auto transcriber = std::make_shared<SoundTranscriber>();
    std::vector<SessionChunkTranscriptionMode> modes;
    // Notes the mode the controller asks for and hands out the same sound transcriber each time.
    // The rest of the recording path stays as composed.
    dependencies.meetingSessionChunkTranscriberFactory = [&](const SessionChunkTranscriptionMode& mode) {
        modes.push_back(mode);
        return transcriber;
    };
    controller = std::make_unique<DictationMenuController>(dependencies);

    PlayingApplication meeting(QStringLiteral("ZoomTest"), meetingTrack({3.0}, 30));
    ASSERT_TRUE(meeting.started());
    ASSERT_TRUE(waitForClient(QStringLiteral("ZoomTest")));
    test::MicrophoneFeeder microphone(test::MicrophoneFeeder::Pacing::realTime);
    ASSERT_TRUE(microphone.start()) << microphone.error().toStdString();

    controller->startMeetingRecording();
    // Checked right after the call, so the start must have taken effect by the time it returns. On
    // failure the controller's message tells why.
    ASSERT_EQ(controller->menuState().recordingState, DictationRecordingState::recording)
        << controller->dictationUXState().message.toStdString();
    // Must hold before `front()` is used below, just as the check for the local mode must hold
    // before `std::get`.
    ASSERT_EQ(modes.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<SessionChunkLocalMode>(modes.front()));
    EXPECT_TRUE(std::get<SessionChunkLocalMode>(modes.front()).modelFilePath.endsWith(QStringLiteral(".bin")));
    const auto sentenceA = test::speechSamples(QStringLiteral("Please send me the slides"), test::MicrophoneFormat::sampleRate);
    ASSERT_TRUE(sentenceA);
    microphone.feedSamples(placed(*sentenceA, {1.0}, 12, test::MicrophoneFormat::sampleRate));
    // Covers the 12 s microphone track and leaves 4 s of room above the 10 elapsed seconds
    // expected below.
    runEventsFor(14s);
    EXPECT_TRUE(controller->liveFeedback().isVisible) << "the live status ticks";
    EXPECT_GT(controller->liveFeedback().elapsedSeconds, 10.0);

    ASSERT_TRUE(controller->stopDictation(false, false, true)) << "the tray's Stop Meeting Recording";
    // The stop returns before the session is stored, so the test waits for that work to end before
    // it looks at the result.
    ASSERT_TRUE(test::waitUntil([&] { return !controller->isSessionSummaryInProgress(); }, 120s));
    EXPECT_EQ(controller->dictationUXState().message, QStringLiteral("Session saved."))
        << controller->sessionSummaryWarningMessage().value_or(QString()).toStdString();
    ASSERT_EQ(controller->sessionRecordingSummaries().size(), 1u);
    // Read back through the store, so the checks below see what was saved and not what the
    // controller still holds.
    const auto detail = services->sessionRecordingStore->loadSessionRecordingDetail(
        controller->sessionRecordingSummaries().front().id);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->record.source, QStringLiteral("manual"));
    int microphoneSegments = 0, systemSegments = 0;
    for (const auto& segment : detail->segments)
        ++(segment.source == TranscriptAudioSource::microphone ? microphoneSegments : systemSegments);
    // A lower bound is enough: the sentences at 1 s and 3 s each fall into the first 8 s chunk of
    // their side, and a neighbouring chunk may hold sound too.
    EXPECT_GE(microphoneSegments, 1);
    EXPECT_GE(systemSegments, 1);
    // Must be an ASSERT, since the next lines read through the optional.
    ASSERT_TRUE(controller->latestMeetingSessionDiagnostics());
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->action, QStringLiteral("saved_transcript_only"));
    // The tray's start names no application, so the capture takes in every application that plays,
    // the fake meeting among them.
    EXPECT_EQ(controller->latestMeetingSessionDiagnostics()->systemAudioTarget, QStringLiteral("all_apps"));
    EXPECT_FALSE(controller->activeCaptureKind());
    EXPECT_EQ(sourceOutputs(), QString()) << "nothing records any more";
    EXPECT_EQ(rezurorFilesIn(temporaryFolder), QStringList()) << "no temporary file is left";
}

TEST_F(MeetingRecording, StreamingKeepsTheWholeMeetingAsAnM4AAndStopsTheCapture)
{
    // Needed for its effect on the recorder alone: it sets the folder that the finished file goes
    // to.
    controller = std::make_unique<DictationMenuController>(services->controllerDependencies(window));
    SessionRecordingManager& manager = *services->sessionRecordingManager;
    const auto retention = manager.systemAudioFileOutputDirectory();
    ASSERT_TRUE(retention);
    PlayingApplication meeting(QStringLiteral("ZoomTest"), meetingTrack({0.5, 2.5, 4.5}, 20));
    ASSERT_TRUE(meeting.started());
    ASSERT_TRUE(waitForClient(QStringLiteral("ZoomTest")));
    // Set before the session starts and taken back after it ends, so the mode does not change
    // during a recording.
    manager.setSystemAudioStreamingEnabled(true);
    // Atomic, so it does not matter which thread delivers the buffers.
    std::atomic_llong streamed = 0;
    manager.setOnSystemAudioBuffer([&](const platform::AudioPCMBufferPtr& buffer) { streamed += buffer->frameLength(); });
    auto sounds = std::make_shared<SoundTranscriber>();
    // An empty microphone name and false leave the microphone out, so any segment could only come
    // from the system side.
    const auto id = manager.startSession(QStringLiteral("ZoomTest"), {}, sounds, false);
    ASSERT_TRUE(id);
    // 192000 frames, which are 4 s at 48 kHz. Waiting for audio instead of for a fixed time makes
    // sure that the later transcription has sound to work on, even on a slow machine.
    ASSERT_TRUE(test::waitUntil([&] { return streamed.load() >= 4 * 48000; }, 30s)) << streamed.load();
    const auto transcript = endSession(manager);
    manager.setSystemAudioStreamingEnabled(false);
    ASSERT_TRUE(transcript && transcript->systemAudioFileURL);
    // The whole meeting's file has a shorter name than the last chunk kept in chunked recording.
    const QString m4a = QDir(*retention).filePath(QStringLiteral("meeting-%1.m4a").arg(platform::upperUuidString(*id)));
    EXPECT_EQ(transcript->systemAudioFileURL->toLocalFile(), m4a);
    QProcess ffprobe;
    // Asks for the codec and the channel count alone, as bare comma-separated values, so the
    // output is a single short line to compare.
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                              QStringLiteral("stream=codec_name,channels"), QStringLiteral("-of"),
                                              QStringLiteral("csv=p=0"), m4a});
    ASSERT_TRUE(ffprobe.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed(), QStringLiteral("aac,2"));
    EXPECT_EQ(sourceOutputs(), QString()) << "the end stopped the system capture";
    EXPECT_TRUE(transcript->segments.empty()) << "no system chunks are transcribed while streaming";
    // The capture's file is kept for a stream that gives no text: cut into chunks and
    // transcribed, it gives the far side's segments, and then it is gone.
    EXPECT_EQ(rezurorFilesIn(temporaryFolder).size(), 1) << rezurorFilesIn(temporaryFolder).join(u',').toStdString();
    // Two optionals for the same reason as in `endSession`: the callback may run and still bring
    // no transcript.
    std::optional<std::optional<SessionTranscript>> fallback;
    manager.transcribeHeldSystemAudio(*transcript, [&](std::optional<SessionTranscript> merged) { fallback = merged; });
    ASSERT_TRUE(test::waitUntil([&] { return fallback.has_value(); }, 60s));
    ASSERT_TRUE(*fallback);
    // Keeps the loop below from passing on an empty list without checking anything.
    ASSERT_FALSE((*fallback)->segments.empty()) << "the meeting application's sound was transcribed: "
                                                 << sounds->files().join(u',').toStdString();
    for (const auto& segment : (*fallback)->segments) {
        EXPECT_EQ(segment.source, TranscriptAudioSource::system);
        EXPECT_EQ(segment.text, QStringLiteral("speech"));
    }
    EXPECT_EQ(rezurorFilesIn(temporaryFolder), QStringList()) << "and removed its temporary file";
}

// The recorder over the composed captures with shorter chunks: an absent meeting application
// warns once however many boundaries pass, and transcriptions slower than a chunk still get
// every chunk while the capture sees strictly alternating stops and starts.
TEST_F(MeetingRecording, AnAbsentApplicationWarnsOnceAndSlowTranscriptionsGetEveryChunk)
{
    // Wraps the composed capture, so real audio still flows while the order of calls is noted.
    LoggedSystemCapture logged(*services->systemAudioCapture);
    // Each transcription takes at least 1.5 s against chunks of 1 s, so work is still open when
    // the session ends.
    SoundTranscriber slow(1500ms);
    // Declared after the capture log and the transcriber it refers to, so it is destroyed before
    // them.
    SessionRecordingManager manager(*services->sessionAudioCapture, logged, true, *services->meetingSpeakerDiarizer, slow,
                                    [] { return platform::StandardLocations::privateTemporaryDirectory(); },
                                    SessionRecordingConfiguration{1, 0.5, 1024});
    test::MicrophoneFeeder microphone(test::MicrophoneFeeder::Pacing::realTime);
    ASSERT_TRUE(microphone.start()) << microphone.error().toStdString();
    // The empty transcriber argument makes the recorder use the one from its constructor, which is
    // why `slow` sees the files.
    ASSERT_TRUE(manager.startSession(QStringLiteral("com.example.NotRunning"), test::microphoneSourceName(), {}, true));
    // Long enough for several 1 s boundaries, each of which could repeat the warning.
    runEventsFor(4500ms);
    ASSERT_TRUE(endSession(manager));
    // The filter leaves out warnings of other kinds; of this kind there must be exactly one.
    EXPECT_EQ(manager.consumeNonfatalWarnings().filter(QStringLiteral("Couldn't find a running app")),
              QStringList{QStringLiteral("Couldn't find a running app with the application ID com.example.NotRunning.")});

    PlayingApplication meeting(QStringLiteral("ZoomTest"), meetingTrack({0.2, 2.2, 4.2}, 30));
    ASSERT_TRUE(meeting.started());
    ASSERT_TRUE(waitForClient(QStringLiteral("ZoomTest")));
    // Drops the calls of the first session, so the order check below starts from a stopped
    // capture.
    logged.calls.clear();
    ASSERT_TRUE(manager.startSession(QStringLiteral("ZoomTest"), test::microphoneSourceName(), {}, true));
    runEventsFor(6s);
    // Taken before the end, so the comparison below shows that chunks were still transcribed while
    // the session was ending.
    const int transcribedBeforeEnd = static_cast<int>(slow.files().size());
    const auto transcript = endSession(manager);
    ASSERT_TRUE(transcript);
    const QStringList files = slow.files();
    EXPECT_GT(files.size(), transcribedBeforeEnd) << "the end waited for the last chunks";
    EXPECT_GE(files.filter(QStringLiteral("system-audio")).size(), 2);
    EXPECT_GE(files.filter(QStringLiteral("-chunk-")).size(), 2);
    bool running = false;
    for (const QString& call : logged.calls) {
        // `running` is the state before this call, so a start is right only when it is false and a
        // stop only when it is true. Start, stop, start passes; a second start in a row compares
        // true with true and fails.
        EXPECT_NE(call == QStringLiteral("start"), running) << logged.calls.join(u' ').toStdString();
        running = call == QStringLiteral("start");
    }
    // The loop would accept a log that ends on a start, so the final stop is checked separately.
    EXPECT_EQ(logged.calls.last(), QStringLiteral("stop"));
    EXPECT_EQ(sourceOutputs(), QString());
    EXPECT_EQ(rezurorFilesIn(temporaryFolder), QStringList());
}

} // namespace
} // namespace rezuror
