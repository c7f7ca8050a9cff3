#pragma once

namespace rezuror::SessionSpeakerKeys {

// Speaker keys shared by segments, speakers and the session store.
inline constexpr const char* currentUser = "you";
inline constexpr const char* unknownSystem = "unknown_system";
inline constexpr const char* participantPrefix = "speaker_";

} // namespace rezuror::SessionSpeakerKeys
