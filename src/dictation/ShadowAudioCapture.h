#pragma once

#include "platform/audio/AudioPCMBuffer.h"

#include <QByteArray>
#include <QHash>
#include <QUuid>

#include <memory>
#include <mutex>
#include <optional>

namespace rezuror {

class PCM16AudioResampler;

// The 16 kHz mono copy of one utterance's audio for the realtime gateway. Its converter is
// dropped when the utterance may send no more audio, and from then on it produces nothing.
class ShadowAudioCapture final {
public:
    static constexpr double gatewaySampleRate = 16000;

    explicit ShadowAudioCapture(const QUuid& utteranceID);
    ~ShadowAudioCapture();
    ShadowAudioCapture(const ShadowAudioCapture&) = delete;
    ShadowAudioCapture& operator=(const ShadowAudioCapture&) = delete;

    const QUuid& utteranceID() const { return utteranceID_; }

    // On the capture thread: the buffer as 16 kHz mono signed 16-bit little-endian bytes;
    // nothing once released or when the conversion fails.
    std::optional<QByteArray> convert(const platform::AudioPCMBuffer& buffer);
    void releaseResampler();
    bool isReleased() const;

private:
    const QUuid utteranceID_;
    mutable std::mutex lock_;
    std::unique_ptr<PCM16AudioResampler> resampler_;
};

// The live shadow captures by utterance. Lock order: the shadow operation queue's lock, then
// this registry's, then a capture's.
class ShadowAudioCaptureRegistry final {
public:
    void store(const std::shared_ptr<ShadowAudioCapture>& capture);
    // Idempotent: forgets the capture and stops its audio.
    void release(const QUuid& utteranceID);
    bool contains(const QUuid& utteranceID) const;

private:
    mutable std::mutex lock_;
    QHash<QUuid, std::shared_ptr<ShadowAudioCapture>> captures_;
};

} // namespace rezuror
