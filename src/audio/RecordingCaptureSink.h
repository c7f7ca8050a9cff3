#pragma once

#include "audio/RecordingBufferWriter.h"
#include "audio/WhisperInputResampler.h"

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace rezuror {

// The file side of one recording. The capture thread only copies each buffer into a
// bounded in-memory block; a writer thread of the sink creates the file (in the private
// temporary folder, as "rezuror-recording-<UUID>.caf") and writes the block about ten
// times a second, so the capture callback never waits for the disk. Should the disk stall
// for long enough to fill the block, further buffers are dropped rather than waited for.
// Audio the folder's disk refuses (it is full) is held, up to the same bound, and written as
// soon as the disk takes it again; what is still held at the end goes to the fallback folder,
// when there is one, so that the recording keeps what can be kept. The end says why audio was
// not written.
class RecordingCaptureSink final {
public:
    using DirectoryProvider = std::function<std::expected<QString, QString>()>;

    struct Finalized {
        std::optional<QString> url;
        bool hasCapturedFrames = false;
        // Why some or all of the audio could not be written, when it could not.
        std::optional<QString> writeFailure;
        // The file's audio as the engine takes it; none for a recording longer than
        // `maximumWhisperSamples` or in a sample format other than 32-bit float.
        std::shared_ptr<const std::vector<float>> whisperSamples;
    };

    // How long the writer lets frames gather before it writes them.
    static constexpr std::chrono::milliseconds writeInterval{100};
    // Bytes the capture side may hold for the writer (about 40 s of 48 kHz mono float).
    static constexpr std::size_t pendingByteLimit = std::size_t(8) << 20;
    // Ten minutes of the engine's samples (about 38 MB); a longer recording is read from
    // its file.
    static constexpr std::size_t maximumWhisperSamples =
        std::size_t(10) * 60 * WhisperInputResampler::whisperSampleRate;

    explicit RecordingCaptureSink(DirectoryProvider temporaryDirectory, DirectoryProvider fallbackDirectory = {});
    ~RecordingCaptureSink();
    RecordingCaptureSink(const RecordingCaptureSink&) = delete;
    RecordingCaptureSink& operator=(const RecordingCaptureSink&) = delete;

    // On the capture thread: copies the frames for the writer. The first buffer fixes the
    // recording's format; buffers of another format are dropped.
    void append(const platform::AudioPCMBuffer& buffer);
    // Writes what is still pending and closes the file. Buffers that arrive afterwards are
    // dropped.
    Finalized finalize();

    static QString recordingFileName();

private:
    void runWriter();
    // On the writer thread.
    void writeBlock(const std::vector<std::byte>& frames, bool last);
    bool openRecording(const DirectoryProvider& directory);

    const DirectoryProvider temporaryDirectory_;
    const DirectoryProvider fallbackDirectory_;

    // Shared with the capture thread, under lock_ (held only to copy or swap bytes).
    std::mutex lock_;
    std::condition_variable wake_;
    std::optional<platform::AudioFormat> format_;
    std::vector<std::byte> pending_;
    bool finalizing_ = false;
    bool finalized_ = false;

    // The writer thread's own.
    std::unique_ptr<RecordingBufferWriter> recordingBufferWriter_;
    std::unique_ptr<WhisperInputResampler> whisperInput_;
    std::optional<QString> recordingFileURL_;
    std::vector<std::byte> unwritten_; // refused by the disk, written once it takes it
    std::optional<QString> writeFailure_;
    bool droppedAudio_ = false;
    std::thread writer_;
};

} // namespace rezuror
