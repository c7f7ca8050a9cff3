/*
 * Declares a store for the backend used to transcribe notes, kept through a borrowed UserDefaults
 * object.
 */
#pragma once

#include "models/NotesBackendSettingsStoring.h"

namespace rezuror {
namespace platform {
class UserDefaults;
}

class UserDefaultsNotesBackendSettingsStore final : public NotesBackendSettingsStoring {
public:
    // Changing this text would leave a choice saved under the old key unread.
    static constexpr const char* key = "dictation.notes.transcription.backend";

    explicit UserDefaultsNotesBackendSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    NotesTranscriptionBackend loadNotesTranscriptionBackend() const override;
    void saveNotesTranscriptionBackend(NotesTranscriptionBackend backend) override;

private:
    // Must outlive this store, which only refers to it.
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
