/*
 * Declares a store for one optional model id, which works through a UserDefaults object that it
 * borrows.
 */
#pragma once

#include "models/ActiveModelStoring.h"

namespace rezuror {
namespace platform {
class UserDefaults;
}

class UserDefaultsActiveModelStore final : public ActiveModelStoring {
public:
    static constexpr const char* key = "dictation.models.active.id";

    explicit UserDefaultsActiveModelStore(platform::UserDefaults& userDefaults)
        : userDefaults_(userDefaults)
    {
    }

    std::optional<QString> loadActiveModelID() const override;
    void saveActiveModelID(const std::optional<QString>& modelID) override;

private:
    // Held by reference, so the object given to the constructor must outlive this store.
    platform::UserDefaults& userDefaults_;
};

} // namespace rezuror
