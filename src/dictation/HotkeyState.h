#pragma once

#include "app/DictationHotkey.h"
#include "app/HotkeyTestState.h"

#include <QString>

#include <optional>

namespace rezuror {

// The shortcuts as the controller publishes them (announced by hotkeyStateChanged()): the
// dictation and translation shortcuts, their warnings, the shortcut test, and what the keys
// and the settings capture field are doing now.
// The controller inherits it, and only the controller writes its values.
class HotkeyState {
public:
    const DictationHotkey& hotkey() const { return hotkey_; }
    const std::optional<DictationHotkey>& translationHotkey() const { return translationHotkey_; }
    const std::optional<QString>& hotkeyWarningMessage() const { return hotkeyWarningMessage_; }
    const std::optional<QString>& translationHotkeyWarningMessage() const
    {
        return translationHotkeyWarningMessage_;
    }
    HotkeyTestState hotkeyTestState() const { return hotkeyTestState_; }
    bool isHotkeyPressed() const { return isHotkeyPressed_; }
    bool isHotkeyCaptureActive() const { return isHotkeyCaptureActive_; }
    bool isCancelHotkeyRegistered() const { return isCancelHotkeyRegistered_; }
    const std::optional<QString>& hotkeyRegistrationIssueMessage() const
    {
        return hotkeyRegistrationIssueMessage_;
    }
    // Whether the desktop binds no shortcut for the program, so that the user binds a key in
    // the desktop to run its dictation commands (the setup then shows the lines to paste).
    bool needsDesktopShortcutBinding() const { return needsDesktopShortcutBinding_; }
    // The dictation shortcut as the user sees it: the combination the desktop reports it
    // granted where a desktop binds it (it may keep one of its own), else the setting's.
    QString hotkeyDisplayString() const
    {
        return grantedHotkeyDisplayString_ ? *grantedHotkeyDisplayString_ : hotkey_.displayString();
    }

protected:
    HotkeyState() = default;
    ~HotkeyState() = default;

    DictationHotkey hotkey_ = DictationHotkey::defaultDictationHotkey();
    std::optional<DictationHotkey> translationHotkey_;
    std::optional<QString> hotkeyWarningMessage_;
    std::optional<QString> translationHotkeyWarningMessage_;
    HotkeyTestState hotkeyTestState_ = HotkeyTestState::idle;
    bool isHotkeyPressed_ = false;
    bool isHotkeyCaptureActive_ = false;
    bool isCancelHotkeyRegistered_ = false;
    std::optional<QString> hotkeyRegistrationIssueMessage_;
    std::optional<QString> grantedHotkeyDisplayString_;
    bool needsDesktopShortcutBinding_ = false;
};

} // namespace rezuror
