#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace rezuror {

enum class AppContextFocusedElementClassification { text, secure, protected_, unclassifiable };

struct AppContextFocusedElement {
    AppContextFocusedElementClassification classification =
        AppContextFocusedElementClassification::unclassifiable;
    std::optional<QString> selectedText; // only ever present for `text`
    bool operator==(const AppContextFocusedElement&) const = default;
};

// The result of one read of the frontmost application's focused element.
struct AppContextAXRead {
    std::optional<QString> appBundleIdentifier;
    std::optional<AppContextFocusedElement> focusedElement; // none: no application or no focus
    bool operator==(const AppContextAXRead&) const = default;
};

// What the read worker answers: the read, or that it was refused or late.
struct AppContextAXOutcome {
    struct BudgetExceeded {
        bool operator==(const BudgetExceeded&) const = default;
    };
    std::variant<AppContextAXRead, BudgetExceeded> value = BudgetExceeded{};

    static AppContextAXOutcome completed(AppContextAXRead read) { return {std::move(read)}; }
    static AppContextAXOutcome budgetExceeded() { return {BudgetExceeded{}}; }
    const AppContextAXRead* completedRead() const { return std::get_if<AppContextAXRead>(&value); }
    bool operator==(const AppContextAXOutcome&) const = default;
};

} // namespace rezuror
