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
struct AppContextAtSpiRead {
    std::optional<QString> appIdentifier;
    std::optional<AppContextFocusedElement> focusedElement; // none: no application or no focus
    bool operator==(const AppContextAtSpiRead&) const = default;
};

// What the read worker answers: the read, or that it was refused or late.
struct AppContextAtSpiOutcome {
    struct BudgetExceeded {
        bool operator==(const BudgetExceeded&) const = default;
    };
    std::variant<AppContextAtSpiRead, BudgetExceeded> value = BudgetExceeded{};

    static AppContextAtSpiOutcome completed(AppContextAtSpiRead read) { return {std::move(read)}; }
    static AppContextAtSpiOutcome budgetExceeded() { return {BudgetExceeded{}}; }
    const AppContextAtSpiRead* completedRead() const { return std::get_if<AppContextAtSpiRead>(&value); }
    bool operator==(const AppContextAtSpiOutcome&) const = default;
};

} // namespace rezuror
