#pragma once

#include <QString>

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

// Whether the program learns glossary terms from the user's corrections. Off by default.
struct EditFeedbackSettings {
    bool isLearningEnabled = false;
    bool operator==(const EditFeedbackSettings&) const = default;
};

class EditFeedbackSettingsStoring {
public:
    virtual ~EditFeedbackSettingsStoring();
    virtual EditFeedbackSettings loadEditFeedbackSettings() const = 0;
    virtual void saveEditFeedbackSettings(const EditFeedbackSettings& settings) = 0;
};

class UserDefaultsEditFeedbackSettingsStore final : public EditFeedbackSettingsStoring {
public:
    static inline const QString enabledKey = QStringLiteral("dictation.edit.feedback.enabled");

    explicit UserDefaultsEditFeedbackSettingsStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    // Off when the stored value is absent or not a Boolean.
    EditFeedbackSettings loadEditFeedbackSettings() const override;
    void saveEditFeedbackSettings(const EditFeedbackSettings& settings) override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
