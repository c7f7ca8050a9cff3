/*
 * Keeps the taskbar presentation choice as a string in the user defaults. Loading answers hidden
 * for one exact word and visible for anything else; saving writes the raw value under the key that
 * loading reads.
 */
#include "app/UserDefaultsTaskbarPresentationPolicyStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

TaskbarPresentationPolicyStoring::~TaskbarPresentationPolicyStoring() = default;

// The same key as the dock presentation store's: over the same defaults, both stores read and
// write one value, so a save through either changes what the other loads.
const QString UserDefaultsTaskbarPresentationPolicyStore::key =
    QStringLiteral("app.launch.dockPresentationPolicy");

UserDefaultsTaskbarPresentationPolicyStore::UserDefaultsTaskbarPresentationPolicyStore(
    platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

TaskbarPresentationPolicy UserDefaultsTaskbarPresentationPolicyStore::loadTaskbarPresentationPolicy() const
{
    const auto stored = userDefaults_.stringValue(key);
    // The test for a stored value must come first, because dereferencing an empty optional is
    // undefined.
    if (stored && *stored == QLatin1String("hidden")) {
        return TaskbarPresentationPolicy::hidden;
    }
    return TaskbarPresentationPolicy::visible;
}

void UserDefaultsTaskbarPresentationPolicyStore::saveTaskbarPresentationPolicy(
    TaskbarPresentationPolicy policy)
{
    userDefaults_.setString(key, toRawValue(policy));
}

} // namespace rezuror
