#pragma once

namespace rezuror {

class DictationMenuController;

// The controller's loading of the general preferences at start and the one body of both
// silence auto-stop setters, which store the two limits together. The published values stay
// in GeneralPreferencesState and LiveRecordingState; the controller owns this part and alone
// calls it, on the GUI thread.
class DictationGeneralPreferencesRuntime {
public:
    explicit DictationGeneralPreferencesRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    void loadGeneralPreferences();
    // `published` is the limit the setter changes.
    void setSilenceAutoStopSeconds(int& published, int seconds);

private:
    void persistSilenceAutoStopSettings();

    DictationMenuController& controller_;
};

} // namespace rezuror
