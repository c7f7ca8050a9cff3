#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace rezuror::platform {
class NotificationCenter;
}

namespace rezuror {

class DictationMenuController;
enum class SettingsSection;

// A start the controller refused (no model, no key, no microphone) is said where the user
// looks: the main window shows it while it is on screen; otherwise a notification says it,
// with the refusal's fix as its button (and its click). A fix that lies in the settings opens
// the section that holds it, through `openSettingsSection`.
class StartRefusalNotifier : public QObject {
    Q_OBJECT
public:
    StartRefusalNotifier(DictationMenuController& controller,
                         platform::NotificationCenter& notifications,
                         std::function<bool()> isWindowShown,
                         std::function<void(SettingsSection)> openSettingsSection = {},
                         QObject* parent = nullptr);

    static inline const QString categoryPrefix = QStringLiteral("rezuror.start-refused.");
    static inline const QString fixActionIdentifier = QStringLiteral("fix");

private:
    void notify();

    DictationMenuController& controller_;
    platform::NotificationCenter& notifications_;
    std::function<bool()> isWindowShown_;
    std::function<void(SettingsSection)> openSettingsSection_;
};

} // namespace rezuror
