#pragma once

#include <QString>

#include <array>

namespace rezuror {

// Whether notes and meetings are transcribed on the device or by the meeting selection's
// cloud provider.
enum class NotesTranscriptionBackend { offline, cloud };

inline constexpr std::array<NotesTranscriptionBackend, 2> allNotesTranscriptionBackends = {
    NotesTranscriptionBackend::offline, NotesTranscriptionBackend::cloud};

QString toRawValue(NotesTranscriptionBackend backend);
// Exactly "cloud" is `cloud`; every other text is `offline`.
NotesTranscriptionBackend notesTranscriptionBackendFromRawValue(const QString& raw);

} // namespace rezuror
