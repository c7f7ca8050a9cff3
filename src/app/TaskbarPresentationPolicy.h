#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// Whether the program shows as a normal application (a taskbar entry for its windows) or
// lives in the tray only.
enum class TaskbarPresentationPolicy {
    hidden,
    visible,
};

QString toRawValue(TaskbarPresentationPolicy policy);
// Exactly "hidden" or "visible"; anything else gives no value.
std::optional<TaskbarPresentationPolicy> taskbarPresentationPolicyFromRawValue(const QString& rawValue);

} // namespace rezuror
