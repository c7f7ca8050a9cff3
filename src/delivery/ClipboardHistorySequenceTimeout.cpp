/*
 * Turns each sequence time-out into its stored string and its length in seconds, and finds the
 * time-out for a stored string by comparing it with what toRawValue writes.
 */
#include "delivery/ClipboardHistorySequenceTimeout.h"

namespace rezuror {

QString toRawValue(ClipboardHistorySequenceTimeout timeout)
{
    switch (timeout) {
    case ClipboardHistorySequenceTimeout::seconds30:
        return QStringLiteral("30-seconds");
    case ClipboardHistorySequenceTimeout::minute1:
        return QStringLiteral("1-minute");
    case ClipboardHistorySequenceTimeout::minutes3:
        return QStringLiteral("3-minutes");
    }
    return QStringLiteral("1-minute");
}

std::optional<ClipboardHistorySequenceTimeout>
clipboardHistorySequenceTimeoutFromRawValue(const QString& raw)
{
    for (ClipboardHistorySequenceTimeout timeout : allClipboardHistorySequenceTimeouts) {
        if (toRawValue(timeout) == raw) {
            return timeout;
        }
    }
    // An unknown or empty string gives no value, which leaves the fallback to the caller.
    return std::nullopt;
}

double seconds(ClipboardHistorySequenceTimeout timeout)
{
    switch (timeout) {
    case ClipboardHistorySequenceTimeout::seconds30:
        return 30;
    case ClipboardHistorySequenceTimeout::minute1:
        return 60;
    case ClipboardHistorySequenceTimeout::minutes3:
        return 180;
    }
    // Matches the fallback of toRawValue: a value outside the enum counts as one minute.
    return 60;
}

} // namespace rezuror
