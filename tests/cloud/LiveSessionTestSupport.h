#pragma once

#include "cloud/CloudSpeechToTextError.h"
#include "cloud/LiveTranscriptionUpdate.h"
#include "platform/audio/AudioPCMBuffer.h"
#include "support/LocalWebSocketServer.h"
#include "support/SpeechSamples.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <type_traits>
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

// 48 kHz stereo float capture buffers of `frames` frames holding `samples` on both channels,
// as the sound server hands them over.
inline std::vector<platform::AudioPCMBufferPtr> captureBuffers(const std::vector<float>& samples,
                                                               std::uint32_t frames)
{
    const auto format = platform::AudioFormat::standard(48000, 2);
    std::vector<platform::AudioPCMBufferPtr> buffers;
    for (std::size_t offset = 0; offset < samples.size(); offset += frames) {
        const auto count =
            static_cast<std::uint32_t>(std::min<std::size_t>(frames, samples.size() - offset));
        auto buffer = platform::AudioPCMBuffer::make(*format, frames);
        buffer->setFrameLength(count);
        for (std::uint32_t channel = 0; channel < 2; ++channel) {
            std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(offset), count,
                        buffer->floatChannelData(channel));
        }
        buffers.push_back(buffer);
    }
    return buffers;
}

// Every binary frame a stand-in received on one connection, joined in order; the size of
// each frame goes to `frameSizes` when one is given.
inline QByteArray binaryStream(const LocalWebSocketServer::Connection& connection,
                               std::vector<qsizetype>* frameSizes = nullptr)
{
    QByteArray bytes;
    for (const auto& message : connection.received) {
        if (message.binary) {
            bytes += message.data;
            if (frameSizes) {
                frameSizes->push_back(message.data.size());
            }
        }
    }
    return bytes;
}

// Starts `makeSession()`'s session on a stand-in that completes the upgrade and never reads,
// feeds it chunks until it gives up, and returns the error its finalize then reports (none
// when it never gave up or finalize succeeded).
template <typename MakeSession>
std::optional<CloudSpeechToTextError> overflowOnAPeerThatStopsReading(MakeSession makeSession,
                                                                      qsizetype chunkBytes)
{
    StalledWebSocketServer stalled;
    if (!stalled.listen()) {
        return std::nullopt;
    }
    auto session = makeSession(stalled.url(QString()));
    if (!session->start().has_value() || !stalled.waitForUpgrade(std::chrono::seconds(10))) {
        return std::nullopt;
    }
    using State = typename std::decay_t<decltype(*session)>::State;
    const QByteArray chunk(chunkBytes, '\x02');
    // Far more than the socket buffers and the queue can hold together.
    for (int i = 0; i < 20000 && session->state() != State::failed; ++i) {
        session->appendAudio(chunk);
    }
    if (session->state() != State::failed) {
        return std::nullopt;
    }
    const auto text = session->finalize();
    if (text.has_value()) {
        return std::nullopt;
    }
    const auto* error = std::get_if<CloudSpeechToTextError>(&text.error());
    return error ? std::optional(*error) : std::nullopt;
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
