/*
 * Maps each retention policy to its stored string, its display text and its age limit in seconds.
 * Reading a stored string back goes through toRawValue, so the spellings stand in one place and
 * both directions agree.
 */
#include "delivery/ClipboardHistoryRetentionPolicy.h"

namespace rezuror {

QString toRawValue(ClipboardHistoryRetentionPolicy policy)
{
    switch (policy) {
    case ClipboardHistoryRetentionPolicy::disabled:
        return QStringLiteral("disabled");
    case ClipboardHistoryRetentionPolicy::days7:
        return QStringLiteral("7-days");
    case ClipboardHistoryRetentionPolicy::days30:
        return QStringLiteral("30-days");
    case ClipboardHistoryRetentionPolicy::days90:
        return QStringLiteral("90-days");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new policy lacks a case.
    return QStringLiteral("disabled");
}

std::optional<ClipboardHistoryRetentionPolicy>
clipboardHistoryRetentionPolicyFromRawValue(const QString& raw)
{
    // A policy missing from this array could be written but not read back. The match is exact,
    // case included.
    for (ClipboardHistoryRetentionPolicy policy : allClipboardHistoryRetentionPolicies) {
        if (toRawValue(policy) == raw) {
            return policy;
        }
    }
    return std::nullopt;
}

QString displayName(ClipboardHistoryRetentionPolicy policy)
{
    switch (policy) {
    case ClipboardHistoryRetentionPolicy::disabled:
        return QStringLiteral("Keep indefinitely");
    case ClipboardHistoryRetentionPolicy::days7:
        return QStringLiteral("7 days");
    case ClipboardHistoryRetentionPolicy::days30:
        return QStringLiteral("30 days");
    case ClipboardHistoryRetentionPolicy::days90:
        return QStringLiteral("90 days");
    }
    return {};
}

std::optional<qint64> maximumAgeSeconds(ClipboardHistoryRetentionPolicy policy)
{
    constexpr qint64 day = 86'400;
    switch (policy) {
    case ClipboardHistoryRetentionPolicy::disabled:
        return std::nullopt;
    case ClipboardHistoryRetentionPolicy::days7:
        return 7 * day;
    case ClipboardHistoryRetentionPolicy::days30:
        return 30 * day;
    case ClipboardHistoryRetentionPolicy::days90:
        return 90 * day;
    }
    // No value means no age limit, so here a value outside the enum keeps everything.
    return std::nullopt;
}

} // namespace rezuror
