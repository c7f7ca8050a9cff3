/*
 * Asks the audio hardware one question per call and returns the answer or a typed error. Nothing
 * is cached, so each result reflects the moment of the call. Hardware errors are passed on as
 * `osStatus` with their code; the lookup by application identifier can also fail with a blank or
 * unmatched identifier, hence its wider error type.
 */
#include "audio/PulseAudioPropertyReader.h"

namespace rezuror::PulseAudioPropertyReader {

std::expected<std::uint32_t, PulseAudioSystemAudioCaptureError> readDefaultSystemOutputDevice(
    platform::AudioHardware& hardware)
{
    const auto device = hardware.defaultSystemOutputDevice();
    if (!device) {
        return std::unexpected(PulseAudioSystemAudioCaptureError::osStatus(device.error()));
    }
    return *device;
}

std::expected<std::uint32_t, SystemAudioLookupError> resolveProcessObjectID(platform::AudioHardware& hardware,
                                                                           const QString& applicationIdentifier)
{
    const QString wanted = applicationIdentifier.trimmed();
    // Blank input is refused before the server is asked, and the empty-identifier check below
    // keeps nameless entries out of the matches.
    if (wanted.isEmpty()) {
        return std::unexpected(SystemAudioCaptureError{SystemAudioCaptureError::Kind::invalidAppIdentifier, {}});
    }
    const auto processes = hardware.processObjects();
    if (!processes) {
        return std::unexpected(PulseAudioSystemAudioCaptureError::osStatus(processes.error()));
    }
    // These pointers refer into `processes`, which must stay alive and unchanged until the return.
    std::vector<const platform::AudioProcessObject*> matches;
    for (const auto& process : *processes) {
        for (const QString& identifier : process.applicationIdentifiers) {
            if (!identifier.isEmpty() && identifier.compare(wanted, Qt::CaseInsensitive) == 0) {
                matches.push_back(&process);
                // One matching identifier is enough; going on could list the same process twice.
                break;
            }
        }
    }
    if (matches.empty()) {
        return std::unexpected(SystemAudioCaptureError{SystemAudioCaptureError::Kind::appNotFound, wanted});
    }
    // With matches 7 (silent) and 9 (playing) the result is 9. When none plays, the first in the
    // server's order wins, here 7.
    for (const auto* process : matches) {
        if (process->isRunningOutput) {
            return process->id;
        }
    }
    return matches.front()->id;
}

std::expected<std::uint32_t, PulseAudioSystemAudioCaptureError> translatePIDToProcessObjectID(
    platform::AudioHardware& hardware, std::int32_t pid)
{
    const auto processes = hardware.processObjects();
    if (!processes) {
        return std::unexpected(PulseAudioSystemAudioCaptureError::osStatus(processes.error()));
    }
    for (const auto& process : *processes) {
        // An entry with id 0 is passed over, so a successful result is never 0.
        if (process.pid == pid && process.id != 0) {
            return process.id;
        }
    }
    // The server answered but knows no such process.
    return std::unexpected(PulseAudioSystemAudioCaptureError::osStatus(0));
}

std::expected<platform::AudioStreamDescription, PulseAudioSystemAudioCaptureError> readTapStreamBasicDescription(
    platform::AudioHardware& hardware, std::uint32_t tapID)
{
    const auto description = hardware.tapStreamDescription(tapID);
    if (!description) {
        return std::unexpected(PulseAudioSystemAudioCaptureError::osStatus(description.error()));
    }
    return *description;
}

} // namespace rezuror::PulseAudioPropertyReader
