#pragma once

#include <QString>

#include <expected>

namespace rezuror::platform {

// Why an accessibility read or write gave no answer.
struct AccessibilityError {
    enum class Kind {
        disabled,      // accessibility is off for the session, or its bus cannot be reached
        noApplication, // the process has no accessible application on the bus
        defunct,       // the object is gone
        notSupported,  // the object does not offer the interface, method or property asked for
        noValue,       // the object answered, but has no such value (no focus, no document)
        timedOut,      // no answer in the time given, or no time was left to ask
        refused,       // the application declined a write; nothing was changed
        indeterminate, // a write was sent and whether it changed the text is unknown
        failed,        // any other error
    };
    Kind kind = Kind::failed;
    QString detail; // the bus's own words, never the text of the target

    QString description() const;
};

template <typename T> using AccessibilityResult = std::expected<T, AccessibilityError>;

} // namespace rezuror::platform
