#include "delivery/EditFeedbackSettings.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

EditFeedbackSettingsStoring::~EditFeedbackSettingsStoring() = default;

EditFeedbackSettings UserDefaultsEditFeedbackSettingsStore::loadEditFeedbackSettings() const
{
    const std::optional<QVariant> stored = userDefaults_.object(enabledKey);
    if (!stored || stored->typeId() != QMetaType::Bool)
        return {};
    return {stored->toBool()};
}

void UserDefaultsEditFeedbackSettingsStore::saveEditFeedbackSettings(
    const EditFeedbackSettings& settings)
{
    userDefaults_.setBool(enabledKey, settings.isLearningEnabled);
}

} // namespace rezuror
