#pragma once

#include <QString>

#include <mutex>
#include <optional>

namespace rezuror {

// The one dictation recording waiting to be transcribed. Replacing it deletes the file it
// held; taking it hands the file over without deleting it. One instance serves the
// process (the composition root owns it); a recording nobody took is deleted with it.
class LatestDictationAudioStore final {
public:
    LatestDictationAudioStore() = default;
    ~LatestDictationAudioStore();
    LatestDictationAudioStore(const LatestDictationAudioStore&) = delete;
    LatestDictationAudioStore& operator=(const LatestDictationAudioStore&) = delete;

    void storeLatestRecordingURL(const std::optional<QString>& path);
    std::optional<QString> takeLatestRecordingURL();

private:
    std::mutex lock_;
    std::optional<QString> latestRecordingURL_;
};

} // namespace rezuror
