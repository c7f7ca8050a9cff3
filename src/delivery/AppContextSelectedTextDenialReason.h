#pragma once

#include <QString>

#include <optional>

namespace rezuror {

// Why an application-context snapshot carries no selected text.
enum class AppContextSelectedTextDenialReason {
    secureField,                  // a password field
    protectedContent,             // the element says it holds protected content
    unclassifiableFocusedElement, // role unreadable, or not a text control
    unavailableFocusedElement,    // no frontmost application or no focused element
    captureBudgetExceeded,        // the read did not finish in time, or one was still running
};

QString toRawValue(AppContextSelectedTextDenialReason reason);
std::optional<AppContextSelectedTextDenialReason>
appContextSelectedTextDenialReasonFromRawValue(const QString& raw);

} // namespace rezuror
