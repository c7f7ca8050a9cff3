/*
 * Opens one input stream and passes each rendered block to the installed callback. `start` chooses
 * the device, then either swaps the callbacks of the running stream or builds a new one, storing
 * it with its format before starting it. From then on the audio thread enters `inputCallback`,
 * which copies what it needs under `lock_` and renders with the lock released. `stop` empties the
 * same fields first and stops the stream afterwards.
 */
#include "audio/PulseAudioMicrophoneCapture.h"

#include "audio/PulseAudioDeviceQueries.h"

#include <algorithm>

namespace rezuror {

using platform::AudioDeviceID;
using platform::AudioFormat;
using platform::AudioPCMBuffer;

PulseAudioMicrophoneCapture::PulseAudioMicrophoneCapture(platform::AudioHardware& hardware,
                                           AudioDiagnostics diagnostics)
    : hardware_(hardware), diagnostics_(std::move(diagnostics))
{
}

PulseAudioMicrophoneCapture::~PulseAudioMicrophoneCapture()
{
    stop();
}

std::optional<AudioFormat> PulseAudioMicrophoneCapture::captureFormat(AudioDeviceID device)
{
    const auto nominal = hardware_.nominalSampleRate(device);
    // A missing, zero or negative rate becomes 48000, and a device reporting no input channels is
    // opened with one, so a device that answers neither question is tried as 48000 Hz mono.
    const double rate = nominal && *nominal > 0 ? *nominal : 48000.0;
    const std::uint32_t channels =
        std::max<std::uint32_t>(1, PulseAudioDeviceQueries::inputChannelCount(hardware_, device));
    return AudioFormat::standard(rate, channels);
}

bool PulseAudioMicrophoneCapture::start(const std::optional<QString>& inputDeviceID,
                                 BufferCallback onBuffer, DeviceLostCallback onDeviceLost)
{
    // The device, its UID and its format from one reading of the device list: each reading
    // is a trip to the sound server, on the way from the key to the first samples. It ends
    // before the stream starts.
    std::optional<platform::AudioDeviceQueryBatch> batch;
    batch.emplace(hardware_);
    std::optional<AudioDeviceID> device;
    if (inputDeviceID) {
        device = PulseAudioDeviceQueries::audioDeviceID(hardware_, *inputDeviceID);
    }
    if (!device) {
        const auto fallback = hardware_.defaultInputDevice();
        // This return comes before `stop()`, so a capture that is already running carries on with
        // its old callbacks when no input can be found.
        if (!fallback || *fallback == platform::unknownAudioDevice) {
            return false;
        }
        device = fallback;
    }
    const std::optional<QString> uid = PulseAudioDeviceQueries::deviceUID(hardware_, *device);
    auto callback = std::make_shared<const BufferCallback>(std::move(onBuffer));
    auto lostCallback = std::make_shared<const DeviceLostCallback>(std::move(onDeviceLost));
    {
        std::lock_guard guard(lock_);
        // Both UIDs must be known and equal. An unreadable UID never counts as the same device, so
        // the stream is rebuilt in that case.
        if (audioUnit_ && uid && selectedDeviceUID_ && *uid == *selectedDeviceUID_) {
            onBuffer_ = std::move(callback);
            onDeviceLost_ = std::move(lostCallback);
            return true;
        }
    }
    // The old capture ends here; a failure further down leaves the object stopped, not back on the
    // previous device.
    stop();
    const auto format = captureFormat(*device);
    if (!format) {
        return false;
    }
    auto unit = hardware_.makeInputStream(
        *device, *format, [this](std::uint32_t frameCount, platform::AudioInputRenderer& renderer) {
            return inputCallback(frameCount, renderer);
        });
    if (!unit) {
        return false;
    }
    // Kept as a raw pointer because `unit` is moved into `audioUnit_` before the stream is
    // started.
    platform::AudioInputStream* stream = unit.get();
    stream->setDeviceLostHandler([this] {
        std::shared_ptr<const DeviceLostCallback> lost;
        {
            std::lock_guard guard(lock_);
            // Copied so the handler runs without the lock and may call back into this object's
            // getters.
            lost = onDeviceLost_;
        }
        if (lost && *lost) {
            (*lost)();
        }
    });
    // Read before locking: the lock is never held across a call into the sound server,
    // whose audio thread takes this lock inside its own.
    std::optional<QString> selectedUID = PulseAudioDeviceQueries::deviceUID(hardware_, *device);
    {
        std::lock_guard guard(lock_);
        audioUnit_ = std::move(unit);
        audioFormat_ = format;
        onBuffer_ = std::move(callback);
        onDeviceLost_ = std::move(lostCallback);
        selectedDeviceUID_ = std::move(selectedUID);
    }
    batch.reset();
    if (!stream->start()) {
        // Clears the fields installed above, so `isRunning` does not report a stream that failed
        // to start.
        stop();
        return false;
    }
    std::optional<QString> shownUID;
    {
        std::lock_guard guard(lock_);
        // `selectedUID` was moved from, so the value for the message is read back from the field.
        shownUID = selectedDeviceUID_;
    }
    diagnostics_.debugPrint(
        QStringLiteral(
            "[rezuror] Started PulseAudio microphone capture device=%1 sampleRate=%2 channels=%3")
            .arg(shownUID.value_or(QStringLiteral("system-default")))
            .arg(QString::number(format->sampleRate(), 'f', 0))
            .arg(format->channelCount()));
    return true;
}

void PulseAudioMicrophoneCapture::stop()
{
    std::unique_ptr<platform::AudioInputStream> unit;
    {
        std::lock_guard guard(lock_);
        // Moving the stream out under the lock makes late cycles of `inputCallback` return early.
        // The stream is then stopped and destroyed with the lock free, since its audio thread may
        // be waiting for it. A second call finds nothing to stop.
        unit = std::move(audioUnit_);
        audioFormat_.reset();
        onBuffer_.reset();
        onDeviceLost_.reset();
        selectedDeviceUID_.reset();
    }
    if (unit) {
        unit->stop();
    }
}

bool PulseAudioMicrophoneCapture::isRunning() const
{
    std::lock_guard guard(lock_);
    // True from the moment the stream is stored, slightly before it starts. Losing the device does
    // not change it; `stop` does.
    return audioUnit_ != nullptr;
}

std::optional<QString> PulseAudioMicrophoneCapture::selectedDeviceUID() const
{
    std::lock_guard guard(lock_);
    return selectedDeviceUID_;
}

std::optional<AudioFormat> PulseAudioMicrophoneCapture::audioFormat() const
{
    std::lock_guard guard(lock_);
    return audioFormat_;
}

std::int32_t PulseAudioMicrophoneCapture::inputCallback(std::uint32_t frameCount,
                                                 platform::AudioInputRenderer& renderer)
{
    std::optional<AudioFormat> format;
    std::shared_ptr<const BufferCallback> onBuffer;
    {
        std::lock_guard guard(lock_);
        if (!audioUnit_ || !audioFormat_ || !onBuffer_) {
            // A dropped block reports 0, the same as a delivered one; a non-zero result comes only
            // from a failed render.
            return 0;
        }
        format = audioFormat_;
        // This copy keeps the callback alive through the call even if `start` swaps it or `stop`
        // clears it meanwhile.
        onBuffer = onBuffer_;
    }
    auto buffer = AudioPCMBuffer::make(*format, frameCount);
    if (!buffer) {
        return 0;
    }
    buffer->setFrameLength(frameCount);
    if (const std::int32_t status = renderer.render(*buffer); status != 0) {
        return status;
    }
    (*onBuffer)(buffer);
    return 0;
}

} // namespace rezuror
