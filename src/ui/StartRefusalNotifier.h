#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace rezuror::platform {
class NotificationCenter;
}

namespace rezuror {

class DictationMenuController;

// A start the controller refused (no model, no key, no microphone) is said where the user
// looks: the main window shows it while it is on screen; otherwise a notification says it,
// with the refusal's fix as its button (and its click).
class StartRefusalNotifier : public QObject {
    Q_OBJECT
public:
    StartRefusalNotifier(DictationMenuController& controller,
                         platform::NotificationCenter& notifications,
                         std::function<bool()> isWindowShown, QObject* parent = nullptr);

    static inline const QString categoryPrefix = QStringLiteral("rezuror.start-refused.");
    static inline const QString fixActionIdentifier = QStringLiteral("fix");

private:
    void notify();

    DictationMenuController& controller_;
    platform::NotificationCenter& notifications_;
    std::function<bool()> isWindowShown_;
};

} // namespace rezuror
