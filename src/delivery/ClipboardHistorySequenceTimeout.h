/*
 * Declares the fixed choices for how long a sequential-paste run waits, with their conversions to
 * a stored string and to seconds.
 */
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// How long a sequential-paste run waits for the next press.
enum class ClipboardHistorySequenceTimeout { seconds30, minute1, minutes3 };

// The lookup from a stored string walks this array, so a new time-out must be added here too.
inline constexpr std::array<ClipboardHistorySequenceTimeout, 3>
    allClipboardHistorySequenceTimeouts = {ClipboardHistorySequenceTimeout::seconds30,
                                           ClipboardHistorySequenceTimeout::minute1,
                                           ClipboardHistorySequenceTimeout::minutes3};

QString toRawValue(ClipboardHistorySequenceTimeout timeout);
std::optional<ClipboardHistorySequenceTimeout>
clipboardHistorySequenceTimeoutFromRawValue(const QString& raw);
double seconds(ClipboardHistorySequenceTimeout timeout);

} // namespace rezuror
