#pragma once

#include "audio/SystemSettingsOpening.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace rezuror {

// Opens the settings program of the running desktop (GNOME, KDE Plasma, Xfce) on the
// matching page, or the PulseAudio volume control for sound pages elsewhere. The system-audio
// page is the sound output settings.
class SystemSettingsOpener final : public SystemSettingsOpening {
public:
    using Page = SystemSettingsPage;

    struct Environment {
        QString currentDesktop; // $XDG_CURRENT_DESKTOP
        std::function<bool(const QString& program)> programExists;
        // Starts the program (a name looked up on PATH) detached; the result is ignored.
        std::function<void(const QString& program, const QStringList& arguments)> launch;
        static Environment system();
    };

    SystemSettingsOpener();
    explicit SystemSettingsOpener(Environment environment);

    void openMicrophonePrivacySettings() override { open(Page::microphonePrivacy); }
    void openScreenRecordingPrivacySettings() override { open(Page::screenRecordingPrivacy); }
    void openNotificationsSettings() override { open(Page::notifications); }
    void openSoundInputSettings() override { open(Page::soundInput); }
    void openAccessibilityPrivacySettings() override { open(Page::accessibilityPrivacy); }
    bool canOpen(Page page) const override;

    // The program and arguments that show the page on this desktop; no value when none.
    static std::optional<QStringList>
    settingsCommand(Page page, const QString& currentDesktop,
                    const std::function<bool(const QString&)>& programExists);

private:
    void open(Page page);

    Environment environment_;
};

} // namespace rezuror
