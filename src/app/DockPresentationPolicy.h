#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// Whether the program shows as a normal application (a taskbar entry for its windows) or
// lives in the tray only.
enum class DockPresentationPolicy {
    hidden,
    visible,
};

QString toRawValue(DockPresentationPolicy policy);
// Exactly "hidden" or "visible"; anything else gives no value.
std::optional<DockPresentationPolicy> dockPresentationPolicyFromRawValue(const QString& rawValue);

} // namespace rezuror
