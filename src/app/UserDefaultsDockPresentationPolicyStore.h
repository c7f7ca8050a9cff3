#pragma once

#include "app/DockPresentationPolicyStoring.h"

#include <QString>

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

// The policy under "app.launch.dockPresentationPolicy". Only the exact word "hidden" hides
// the program; nothing stored, or any other value, keeps it visible.
class UserDefaultsDockPresentationPolicyStore : public DockPresentationPolicyStoring {
public:
    static const QString key;

    explicit UserDefaultsDockPresentationPolicyStore(platform::UserDefaults& userDefaults);

    DockPresentationPolicy loadDockPresentationPolicy() const override;
    // Writes the raw value ("visible" or "hidden").
    void saveDockPresentationPolicy(DockPresentationPolicy policy) override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
