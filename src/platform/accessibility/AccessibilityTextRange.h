#pragma once

#include <QtGlobal>

namespace rezuror::platform {

// A range of text in UTF-16 code units, whatever unit the application counts in.
struct AccessibilityTextRange {
    qint64 location = 0;
    qint64 length = 0;

    qint64 end() const { return location + length; }
    bool operator==(const AccessibilityTextRange&) const = default;
};

} // namespace rezuror::platform
