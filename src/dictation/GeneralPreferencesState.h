#pragma once

#include "app/DictationLanguage.h"
#include "app/TaskbarPresentationPolicy.h"

namespace rezuror {

// The general preferences (announced by settingsChanged()): the dictation language, the
// taskbar policy the desktop took, the session silence prompt and the analytics consent.
// The controller inherits it, and only the controller writes its values.
class GeneralPreferencesState {
public:
    DictationLanguage dictationLanguage() const { return dictationLanguage_; }
    TaskbarPresentationPolicy taskbarPresentationPolicy() const
    {
        return taskbarPresentationPolicy_;
    }
    int sessionSilencePromptSeconds() const { return sessionSilencePromptSeconds_; }
    bool isAnalyticsEnabled() const { return isAnalyticsEnabled_; }

protected:
    GeneralPreferencesState() = default;
    ~GeneralPreferencesState() = default;

    DictationLanguage dictationLanguage_ = DictationLanguage::automatic;
    TaskbarPresentationPolicy taskbarPresentationPolicy_ = TaskbarPresentationPolicy::visible;
    int sessionSilencePromptSeconds_ = 600;
    bool isAnalyticsEnabled_ = false;
};

} // namespace rezuror
