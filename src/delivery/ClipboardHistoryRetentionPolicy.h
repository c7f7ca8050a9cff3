#pragma once

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// How long unpinned clipboard history entries are kept. `disabled` keeps them until they
// are removed; it does not switch the history off.
enum class ClipboardHistoryRetentionPolicy { disabled, days7, days30, days90 };

inline constexpr std::array<ClipboardHistoryRetentionPolicy, 4>
    allClipboardHistoryRetentionPolicies = {
        ClipboardHistoryRetentionPolicy::disabled, ClipboardHistoryRetentionPolicy::days7,
        ClipboardHistoryRetentionPolicy::days30, ClipboardHistoryRetentionPolicy::days90};

QString toRawValue(ClipboardHistoryRetentionPolicy policy);
std::optional<ClipboardHistoryRetentionPolicy>
clipboardHistoryRetentionPolicyFromRawValue(const QString& raw);
// How the settings name it: "Keep indefinitely" for `disabled`, else "7 days" and so on.
QString displayName(ClipboardHistoryRetentionPolicy policy);
// The maximum age of an unpinned entry in seconds; no value for `disabled`.
std::optional<qint64> maximumAgeSeconds(ClipboardHistoryRetentionPolicy policy);

} // namespace rezuror
