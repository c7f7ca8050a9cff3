/*
 * Declares a store for two independent model selections, one for dictation and one for meetings,
 * over a UserDefaults object that it borrows.
 */
#pragma once

#include "models/ModeModelSelectionSettingsStoring.h"

namespace rezuror {
namespace platform {
class UserDefaults;
}

// Each selection is stored as its JSON document, as a data value.
class UserDefaultsModeModelSelectionSettingsStore final : public ModeModelSelectionSettingsStoring {
public:
    // The two keys must stay different, or saving one selection would replace the other. A changed
    // key no longer finds what was saved under the old one.
    static constexpr const char* dictationKey = "dictation.model.selection";
    static constexpr const char* meetingKey = "meeting.model.selection";

    explicit UserDefaultsModeModelSelectionSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    std::optional<TranscriptionModelSelection> loadDictationModelSelection() const override;
    void saveDictationModelSelection(const TranscriptionModelSelection& selection) override;
    std::optional<TranscriptionModelSelection> loadMeetingModelSelection() const override;
    void saveMeetingModelSelection(const TranscriptionModelSelection& selection) override;

private:
    std::optional<TranscriptionModelSelection> load(const char* key) const;
    void save(const TranscriptionModelSelection& selection, const char* key);

    // Not owned: it must outlive this store.
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
