#pragma once

#include "audio/RecordingBufferWriter.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace rezuror {

// The file side of one recording: the file is created when the first buffer arrives, in
// the private temporary folder, as "rezuror-recording-<UUID>.caf".
class RecordingCaptureSink final {
public:
    using DirectoryProvider = std::function<std::expected<QString, QString>()>;

    struct Finalized {
        std::optional<QString> url;
        bool hasCapturedFrames = false;
    };

    explicit RecordingCaptureSink(DirectoryProvider temporaryDirectory);

    void append(const platform::AudioPCMBuffer& buffer);
    // Closes the file. Buffers that arrive afterwards are dropped.
    Finalized finalize();

    static QString recordingFileName();

private:
    const DirectoryProvider temporaryDirectory_;
    std::mutex lock_;
    std::unique_ptr<RecordingBufferWriter> recordingBufferWriter_;
    std::optional<QString> recordingFileURL_;
    bool finalized_ = false;
};

} // namespace rezuror
