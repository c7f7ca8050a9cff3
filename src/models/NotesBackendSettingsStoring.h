#pragma once

#include "models/NotesTranscriptionBackend.h"

namespace rezuror {

// Never fails to load: anything but a stored "cloud" is `offline`.
class NotesBackendSettingsStoring {
public:
    virtual ~NotesBackendSettingsStoring() = default;
    virtual NotesTranscriptionBackend loadNotesTranscriptionBackend() const = 0;
    virtual void saveNotesTranscriptionBackend(NotesTranscriptionBackend backend) = 0;
};

} // namespace rezuror
