/*
 * Converts one utterance's audio under a per-capture lock until its converter is taken away, and
 * keeps the live captures in a table by utterance. Releasing through the registry both forgets the
 * capture and stops it, so anyone still holding the shared pointer gets nothing from later
 * conversions.
 */
#include "dictation/ShadowAudioCapture.h"

#include "audio/PCM16AudioResampler.h"

namespace rezuror {

ShadowAudioCapture::ShadowAudioCapture(const QUuid& utteranceID)
    : utteranceID_(utteranceID),
      resampler_(std::make_unique<PCM16AudioResampler>(gatewaySampleRate))
{
}

ShadowAudioCapture::~ShadowAudioCapture() = default;

std::optional<QByteArray> ShadowAudioCapture::convert(const platform::AudioPCMBuffer& buffer)
{
    const std::lock_guard lock(lock_);
    if (!resampler_)
        return std::nullopt;
    return resampler_->convertToPCM16Mono(buffer);
}

void ShadowAudioCapture::releaseResampler()
{
    // Declared outside the locked scope so that the converter is destroyed after the lock is let
    // go.
    std::unique_ptr<PCM16AudioResampler> released;
    {
        const std::lock_guard lock(lock_);
        // The move leaves resampler_ null, which is the released state the other methods test; a
        // second release moves a null pointer and changes nothing.
        released = std::move(resampler_);
    }
}

bool ShadowAudioCapture::isReleased() const
{
    const std::lock_guard lock(lock_);
    return !resampler_;
}

void ShadowAudioCaptureRegistry::store(const std::shared_ptr<ShadowAudioCapture>& capture)
{
    const std::lock_guard lock(lock_);
    captures_.insert(capture->utteranceID(), capture);
}

void ShadowAudioCaptureRegistry::release(const QUuid& utteranceID)
{
    std::shared_ptr<ShadowAudioCapture> capture;
    {
        const std::lock_guard lock(lock_);
        // An unknown utterance gives a null pointer here, which makes a repeated release harmless.
        capture = captures_.take(utteranceID);
        // The capture's lock is taken inside the registry's, as the lock order says, so a
        // conversion under way finishes before the release is seen as done.
        if (capture)
            capture->releaseResampler();
    }
}

bool ShadowAudioCaptureRegistry::contains(const QUuid& utteranceID) const
{
    const std::lock_guard lock(lock_);
    return captures_.contains(utteranceID);
}

} // namespace rezuror
