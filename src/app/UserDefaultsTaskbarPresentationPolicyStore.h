#pragma once

#include "app/TaskbarPresentationPolicyStoring.h"

#include <QString>

namespace rezuror::platform {
class UserDefaults;
}

namespace rezuror {

// The policy under "app.launch.dockPresentationPolicy". Only the exact word "hidden" hides
// the program; nothing stored, or any other value, keeps it visible.
class UserDefaultsTaskbarPresentationPolicyStore : public TaskbarPresentationPolicyStoring {
public:
    static const QString key;

    explicit UserDefaultsTaskbarPresentationPolicyStore(platform::UserDefaults& userDefaults);

    TaskbarPresentationPolicy loadTaskbarPresentationPolicy() const override;
    // Writes the raw value ("visible" or "hidden").
    void saveTaskbarPresentationPolicy(TaskbarPresentationPolicy policy) override;

private:
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
