#pragma once

#include <optional>

namespace rezuror {

class DictationMenuController;
enum class ReadyCheckAction;
enum class SettingsSection;

// The settings section whose controls fix what `action` is offered for in the controller's
// present state: the missing Deepgram key and the models in Models, the Google Translation
// key in Translation. None when the fix lies outside the program's settings (the desktop's
// sound or privacy pages, the microphone prompt, registering the shortcut again), which the
// controller's own action performs. Every place that offers a refusal's fix (Home, Support,
// the notification) asks here, so that the same refusal opens the same section everywhere.
std::optional<SettingsSection> settingsSectionFixing(ReadyCheckAction action,
                                                     const DictationMenuController& controller);

} // namespace rezuror
