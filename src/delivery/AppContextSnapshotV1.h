#pragma once

#include "delivery/AppContextSelectedTextDenialReason.h"
#include "delivery/AppContextSnapshotLimits.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace rezuror {

// Which application the user dictates into and, where that is safe, what is selected there:
// the application context handed to the realtime gateway. Its encoded form never exceeds
// the snapshot byte limit.
struct AppContextSnapshotV1 {
    int version = 1;
    std::optional<QString> appIdentifier; // sent as "appBundleIdentifier": the gateway's key
    std::optional<QString> selectedText;
    std::optional<AppContextSelectedTextDenialReason> selectedTextDenialReason;
    bool selectedTextWasTruncated = false;

    bool operator==(const AppContextSnapshotV1&) const = default;

    // Compact JSON, keys in declaration order, absent values left out, every "/" escaped,
    // non-ASCII characters as UTF-8. The byte limits are measured on exactly this text.
    QByteArray encode() const;
    // Needs "version" and "selectedTextWasTruncated"; an unknown denial reason fails.
    static std::optional<AppContextSnapshotV1> decode(const QByteArray& json);

    // A snapshot within the limits: the selected text is cut to its UTF-8 limit on whole
    // characters, then shortened a character at a time while the encoding is too large, and
    // only then is the identifier shortened.
    static AppContextSnapshotV1
    bounded(const std::optional<QString>& appIdentifier,
            const std::optional<QString>& selectedText,
            std::optional<AppContextSelectedTextDenialReason> selectedTextDenialReason,
            const AppContextSnapshotLimits& limits);

    // The longest prefix of whole characters (grapheme clusters) that fits the byte limit.
    static QString utf8Truncated(const QString& text, int byteLimit);
};

} // namespace rezuror
