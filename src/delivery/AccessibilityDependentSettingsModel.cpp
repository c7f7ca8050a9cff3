#include "delivery/AccessibilityDependentSettingsModel.h"

#include "delivery/AccessibilityDependentSettingsStoring.h"
#include "delivery/AccessibilityPermissionAlertPresenting.h"
#include "delivery/AccessibilityPermissionControlling.h"

namespace rezuror {

AccessibilityDependentSettings
effectiveAccessibilityDependentSettings(const AccessibilityDependentSettings& intended,
                                        AccessibilityPermissionStatus status)
{
    if (!intended.isContextEnabled && !intended.isAutoPasteEnabled) {
        return {};
    }
    const bool trusted = status == AccessibilityPermissionStatus::trusted;
    return {intended.isContextEnabled && trusted, intended.isAutoPasteEnabled && trusted};
}

AccessibilityDependentSettingsModel::AccessibilityDependentSettingsModel(
    AccessibilityDependentSettingsStoring& store, AccessibilityPermissionControlling& permission,
    AccessibilityPermissionAlertPresenting& alertPresenter,
    std::function<void()> openAccessibilitySettings, QObject* parent)
    : QObject(parent), store_(store), permission_(permission), alertPresenter_(alertPresenter),
      openAccessibilitySettings_(std::move(openAccessibilitySettings))
{
}

void AccessibilityDependentSettingsModel::recomputeEffective()
{
    const AccessibilityDependentSettings effective =
        effectiveAccessibilityDependentSettings(intended_, status_);
    if (effective != effective_) {
        effective_ = effective;
        emit effectiveSettingsChanged();
    }
}

void AccessibilityDependentSettingsModel::refreshPermissionStatus()
{
    const AccessibilityPermissionStatus status = permission_.currentStatus();
    if (status != status_) {
        status_ = status;
        emit permissionStatusChanged();
    }
    revalidate();
}

void AccessibilityDependentSettingsModel::revalidate()
{
    const AccessibilityDependentSettings stored = store_.loadAccessibilityDependentSettings();
    if (stored != intended_) {
        intended_ = stored;
        emit intendedSettingsChanged();
    }
    recomputeEffective();
}

void AccessibilityDependentSettingsModel::requestAccessibilityPermission()
{
    permission_.requestAccess();
    refreshPermissionStatus();
}

void AccessibilityDependentSettingsModel::save(const AccessibilityDependentSettings& requested)
{
    if (requested != intended_) {
        intended_ = requested;
        emit intendedSettingsChanged();
    }
    store_.saveAccessibilityDependentSettings(requested);
    recomputeEffective();
}

bool AccessibilityDependentSettingsModel::requestSettingsChange(
    const AccessibilityDependentSettings& requested)
{
    const bool switchesOn = (requested.isContextEnabled && !intended_.isContextEnabled) ||
                            (requested.isAutoPasteEnabled && !intended_.isAutoPasteEnabled);
    if (!switchesOn || permission_.currentStatus() == AccessibilityPermissionStatus::trusted ||
        permission_.requestAccess()) {
        save(requested);
        return true;
    }
    alertPresenter_.present(AccessibilityPermissionAlertConfiguration::standard(),
                            openAccessibilitySettings_);
    return false;
}

} // namespace rezuror
