#pragma once

#include "delivery/AccessibilityDependentSettings.h"
#include "delivery/AccessibilityPermissionStatus.h"

#include <QObject>

#include <functional>

namespace rezuror {

class AccessibilityDependentSettingsStoring;
class AccessibilityPermissionAlertPresenting;
class AccessibilityPermissionControlling;

// The settings as applied: each flag only while the process is trusted. When neither flag
// is chosen, trust does not matter.
AccessibilityDependentSettings
effectiveAccessibilityDependentSettings(const AccessibilityDependentSettings& intended,
                                        AccessibilityPermissionStatus status);

// The intended and effective Accessibility-dependent settings with the trust status, and
// the rules that keep them in step. Features read `effectiveSettings()` only.
//
// GUI thread only.
class AccessibilityDependentSettingsModel : public QObject {
    Q_OBJECT
public:
    AccessibilityDependentSettingsModel(AccessibilityDependentSettingsStoring& store,
                                        AccessibilityPermissionControlling& permission,
                                        AccessibilityPermissionAlertPresenting& alertPresenter,
                                        std::function<void()> openAccessibilitySettings,
                                        QObject* parent = nullptr);

    const AccessibilityDependentSettings& intendedSettings() const { return intended_; }
    const AccessibilityDependentSettings& effectiveSettings() const { return effective_; }
    AccessibilityPermissionStatus permissionStatus() const { return status_; }

    // Re-reads the trust status, then revalidates: at start, on activation, on an explicit
    // refresh.
    void refreshPermissionStatus();
    // Reloads the intended settings and recomputes the effective ones: at the start of every
    // recording.
    void revalidate();
    // The setup centre's request: asks for access, re-reads the status, revalidates.
    void requestAccessibilityPermission();
    // A user change. Switching a flag on needs trust; without it the desktop is asked, and
    // when that does not help the alert explains why and nothing is saved (the toggle
    // springs back). Returns whether the change was saved.
    bool requestSettingsChange(const AccessibilityDependentSettings& requested);

signals:
    void intendedSettingsChanged();
    void effectiveSettingsChanged();
    void permissionStatusChanged();

private:
    void save(const AccessibilityDependentSettings& requested);
    void recomputeEffective();

    AccessibilityDependentSettingsStoring& store_;
    AccessibilityPermissionControlling& permission_;
    AccessibilityPermissionAlertPresenting& alertPresenter_;
    std::function<void()> openAccessibilitySettings_;
    AccessibilityDependentSettings intended_;
    AccessibilityDependentSettings effective_;
    AccessibilityPermissionStatus status_ = AccessibilityPermissionStatus::notTrusted;
};

} // namespace rezuror
