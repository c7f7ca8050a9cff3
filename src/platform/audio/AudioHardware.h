#pragma once

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioPCMBuffer.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rezuror::platform {

// Identifies a device while the process runs; 0 is never a device.
using AudioDeviceID = std::uint32_t;
inline constexpr AudioDeviceID unknownAudioDevice = 0;

// Transport types as four-character codes, the values device lists compare against.
namespace AudioTransportType {
constexpr std::uint32_t fourCharacterCode(const char (&code)[5])
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}
inline constexpr std::uint32_t builtIn = fourCharacterCode("bltn");
inline constexpr std::uint32_t aggregate = fourCharacterCode("grup");
inline constexpr std::uint32_t virtualDevice = fourCharacterCode("virt");
inline constexpr std::uint32_t pci = fourCharacterCode("pci ");
inline constexpr std::uint32_t usb = fourCharacterCode("usb ");
inline constexpr std::uint32_t fireWire = fourCharacterCode("1394");
inline constexpr std::uint32_t bluetooth = fourCharacterCode("blue");
inline constexpr std::uint32_t thunderbolt = fourCharacterCode("thun");
// Remote microphones of a paired phone, wired and wireless. No Linux device has them.
inline constexpr std::uint32_t continuityCaptureWired = fourCharacterCode("ccwd");
inline constexpr std::uint32_t continuityCaptureWireless = fourCharacterCode("ccwl");
} // namespace AudioTransportType

// An application that plays audio, as system-audio capture addresses it.
struct AudioProcessObject {
    std::uint32_t id = 0;
    // The names the application goes by (application id, program name), any of which a
    // caller may look it up with.
    QStringList applicationIdentifiers;
    std::optional<std::int32_t> pid;
    bool isRunningOutput = false;
};

// A failed query of the sound server: its error code, never 0.
using AudioStatus = std::int32_t;

class SystemAudioStream;
struct SystemAudioTapDescription;
// Receives captured system audio; see SystemAudioStream.h.
using SystemAudioProc = std::function<void(const AudioPCMBuffer&)>;

// Whether this session can capture audio at all.
enum class AudioCaptureAvailability { available, accessDenied, unavailable };

// Fills a capture buffer with the samples of one I/O cycle. Returns 0 on success, any
// other value is a failure status and the buffer's contents are undefined.
class AudioInputRenderer {
public:
    virtual ~AudioInputRenderer() = default;
    virtual std::int32_t render(AudioPCMBuffer& buffer) = 0;
};

// Called once per I/O cycle on the backend's audio thread with the cycle's frame count.
// It must not block; it may render the cycle's samples through the renderer.
using AudioInputProc = std::function<std::int32_t(std::uint32_t frameCount, AudioInputRenderer& renderer)>;

// A record stream on one device. After stop() (and destruction) the proc is never called
// again.
class AudioInputStream {
public:
    virtual ~AudioInputStream() = default;
    virtual bool start() = 0;
    virtual void stop() = 0;
    // `onLost` runs once, on the backend's thread, when a started stream ends without a
    // stop() because its device went away; it must return quickly. A backend whose devices
    // cannot go away never calls it.
    virtual void setDeviceLostHandler(std::function<void()> onLost) { (void)onLost; }
};

// The audio hardware as the capture, device list and hardware observer see it. Reads
// return no value when the query fails. Safe to call from any thread except the backend's
// audio thread.
class AudioHardware {
public:
    virtual ~AudioHardware();

    // Every device in the system's order (inputs only; monitors of outputs are not
    // devices). No value when the list cannot be read.
    virtual std::optional<std::vector<AudioDeviceID>> deviceIDs() = 0;
    // The system default input; unknownAudioDevice when there is none.
    virtual std::optional<AudioDeviceID> defaultInputDevice() = 0;

    virtual std::optional<QString> deviceUID(AudioDeviceID device) = 0;
    virtual std::optional<QString> deviceName(AudioDeviceID device) = 0;
    // Channel count of each input stream of the device.
    virtual std::optional<std::vector<std::uint32_t>> inputStreamChannelCounts(AudioDeviceID device) = 0;
    virtual std::optional<double> nominalSampleRate(AudioDeviceID device) = 0;
    virtual std::optional<std::uint32_t> transportType(AudioDeviceID device) = 0;
    // For an aggregate device, the UID of the sub-device that drives it.
    virtual std::optional<QString> aggregateMainSubDeviceUID(AudioDeviceID device) = 0;

    virtual AudioCaptureAvailability captureAvailability() = 0;

    // For system-audio capture: the default output device, the applications playing
    // audio, and the stream format of a capture tap.
    virtual std::expected<std::uint32_t, AudioStatus> defaultSystemOutputDevice() = 0;
    virtual std::expected<std::vector<AudioProcessObject>, AudioStatus> processObjects() = 0;
    virtual std::expected<AudioStreamDescription, AudioStatus> tapStreamDescription(std::uint32_t tap) = 0;

    // `onChange` runs on the backend's thread whenever the device list or the default
    // input changes; it must return quickly. Returns a token for removal.
    using ListenerToken = std::uint64_t;
    virtual ListenerToken addHardwareListener(std::function<void()> onChange) = 0;
    // After it returns the listener is not running and never runs again.
    virtual void removeHardwareListener(ListenerToken token) = 0;

    // A stream delivering `format` (32-bit float, one plane per channel) from `device`.
    // No value when the device or format cannot be used.
    virtual std::unique_ptr<AudioInputStream> makeInputStream(AudioDeviceID device, const AudioFormat& format,
                                                              AudioInputProc proc) = 0;

    // A capture of what applications play (see SystemAudioStream.h). No stream from a
    // backend that cannot capture system audio.
    virtual std::unique_ptr<SystemAudioStream> makeSystemAudioStream(SystemAudioTapDescription description,
                                                                     SystemAudioProc proc);

    // Between the two, the device queries of the calling thread may be answered from one
    // reading of the device list and the defaults, taken at the first query, instead of
    // asking the system at each: a caller that looks at every device (or resolves one and
    // reads its format) asks once. A change the system reports meanwhile is read afresh.
    // They nest; the backend's thread never calls them. Use AudioDeviceQueryBatch.
    virtual void beginDeviceQueryBatch() {}
    virtual void endDeviceQueryBatch() {}
};

// The device queries of this thread in its scope share one reading of the device list.
class AudioDeviceQueryBatch {
public:
    explicit AudioDeviceQueryBatch(AudioHardware& hardware) : hardware_(hardware)
    {
        hardware_.beginDeviceQueryBatch();
    }
    ~AudioDeviceQueryBatch() { hardware_.endDeviceQueryBatch(); }
    AudioDeviceQueryBatch(const AudioDeviceQueryBatch&) = delete;
    AudioDeviceQueryBatch& operator=(const AudioDeviceQueryBatch&) = delete;

private:
    AudioHardware& hardware_;
};

} // namespace rezuror::platform
