#pragma once

#include "cloud/LiveTranscriptionUpdate.h"
#include "support/SpeechSamples.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace rezuror::test {

// Spoken PCM16 little-endian mono at `sampleRate`, as a live session takes it.
inline QByteArray speechPCM16(const QString& text, int sampleRate)
{
    const auto samples = speechSamples(text, sampleRate);
    if (!samples) {
        return {};
    }
    QByteArray bytes(static_cast<qsizetype>(samples->size() * 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < samples->size(); ++i) {
        const float clamped = std::clamp((*samples)[i], -1.0f, 1.0f);
        qToLittleEndian(static_cast<qint16>(clamped * 32767.0f), bytes.data() + 2 * i);
    }
    return bytes;
}

inline std::vector<QByteArray> chunked(const QByteArray& bytes, qsizetype size)
{
    std::vector<QByteArray> chunks;
    for (qsizetype offset = 0; offset < bytes.size(); offset += size) {
        chunks.push_back(bytes.mid(offset, size));
    }
    return chunks;
}

// Collects the updates a session publishes, from whatever thread it calls.
class UpdateRecorder {
public:
    void operator()(const LiveTranscriptionUpdate& update)
    {
        {
            const std::lock_guard lock(mutex_);
            updates_.push_back(update);
        }
        changed_.notify_all();
    }

    std::vector<LiveTranscriptionUpdate> updates() const
    {
        const std::lock_guard lock(mutex_);
        return updates_;
    }

    std::vector<QString> transcripts() const
    {
        std::vector<QString> texts;
        for (const auto& update : updates()) {
            texts.push_back(update.transcript());
        }
        return texts;
    }

    bool waitForTranscript(const QString& text, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            return std::any_of(updates_.begin(), updates_.end(),
                               [&](const auto& update) { return update.transcript() == text; });
        });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<LiveTranscriptionUpdate> updates_;
};

} // namespace rezuror::test
