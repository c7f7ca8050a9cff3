#pragma once

#include "platform/audio/AudioHardware.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

namespace rezuror {

// Whether a known meeting application is in a call rather than merely running: of a set of
// application identifiers, the first application (in the sound server's stream order) that
// has a running, uncorked playback stream that actually carries sound. A stream that plays
// only silence counts as not using audio, so each candidate is listened to for a short
// window of its sound once the server delivers it. Never prompts and never fails; blocks for
// at most one delivery time-out and one window per candidate.
namespace MeetingAppAudioActivityDetector {

inline constexpr std::chrono::milliseconds defaultListenWindow{500};
// The server mixes up to two seconds ahead for a generously buffered player.
inline constexpr std::chrono::milliseconds defaultDeliveryTimeout{4000};

// The identifier as the application reports it (or as the desktop's table names it), or none.
std::optional<QString> activeApplicationIdentifier(platform::AudioHardware& hardware,
                                              const QSet<QString>& applicationIdentifiers,
                                              std::chrono::milliseconds listenWindow = defaultListenWindow,
                                              std::chrono::milliseconds deliveryTimeout = defaultDeliveryTimeout);

} // namespace MeetingAppAudioActivityDetector

} // namespace rezuror
