/*
 * Keeps the dock presentation choice as a string in the user defaults. Loading compares the stored
 * text with one word and otherwise answers visible; saving writes the policy's raw value under the
 * same key. Nothing is cached, so each load reads the defaults again.
 */
#include "app/UserDefaultsDockPresentationPolicyStore.h"

#include "platform/defaults/UserDefaults.h"

namespace rezuror {

// The interface's destructor is defined here, so other implementations of the interface need this
// source linked too.
DockPresentationPolicyStoring::~DockPresentationPolicyStoring() = default;

const QString UserDefaultsDockPresentationPolicyStore::key =
    QStringLiteral("app.launch.dockPresentationPolicy");

UserDefaultsDockPresentationPolicyStore::UserDefaultsDockPresentationPolicyStore(
    platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

DockPresentationPolicy UserDefaultsDockPresentationPolicyStore::loadDockPresentationPolicy() const
{
    // An absent value and an unknown one end alike: the comparison is exact, so "Hidden" gives
    // visible.
    const auto stored = userDefaults_.stringValue(key);
    if (stored && *stored == QLatin1String("hidden")) {
        return DockPresentationPolicy::hidden;
    }
    return DockPresentationPolicy::visible;
}

void UserDefaultsDockPresentationPolicyStore::saveDockPresentationPolicy(
    DockPresentationPolicy policy)
{
    userDefaults_.setString(key, toRawValue(policy));
}

} // namespace rezuror
