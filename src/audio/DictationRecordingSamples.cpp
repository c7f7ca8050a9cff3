/*
 * Hands samples between threads, keyed by recording path, under one lock. keep adds at the back
 * and trims the front; take moves the entry out, so a second take of that path gives null.
 */
#include "audio/DictationRecordingSamples.h"

#include <algorithm>

namespace rezuror {

void DictationRecordingSamples::keep(const QString& recordingPath, Samples samples)
{
    if (!samples) {
        return;
    }
    std::lock_guard guard(lock_);
    std::erase_if(kept_, [&](const auto& entry) { return entry.first == recordingPath; });
    kept_.emplace_back(recordingPath, std::move(samples));
    // With A and B kept, adding C drops A.
    while (kept_.size() > keptRecordingCount) {
        kept_.pop_front();
    }
}

DictationRecordingSamples::Samples DictationRecordingSamples::take(const QString& recordingPath)
{
    std::lock_guard guard(lock_);
    const auto found = std::find_if(kept_.begin(), kept_.end(), [&](const auto& entry) {
        return entry.first == recordingPath;
    });
    if (found == kept_.end()) {
        return nullptr;
    }
    Samples samples = std::move(found->second);
    kept_.erase(found);
    return samples;
}

} // namespace rezuror
