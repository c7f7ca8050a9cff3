#pragma once

#include <QString>

#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace rezuror {

// The samples the engine takes (16 kHz mono float) of the latest dictation recordings,
// converted while they were recorded and kept beside their files, so that the engine does
// not read a recording back from the disk and resample it after the stop. Each is handed
// out once; only the newest few are kept, so memory stays bounded when the text came by
// another road. Shared by the recorder's and the engine's threads.
class DictationRecordingSamples final {
public:
    using Samples = std::shared_ptr<const std::vector<float>>;

    static constexpr std::size_t keptRecordingCount = 2;

    void keep(const QString& recordingPath, Samples samples);
    // The samples of that recording, which are then forgotten; none when none are kept.
    Samples take(const QString& recordingPath);

private:
    std::mutex lock_;
    std::deque<std::pair<QString, Samples>> kept_; // newest last
};

} // namespace rezuror
