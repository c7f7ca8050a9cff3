#pragma once

#include "onboarding/ReadyCheckAction.h"

#include <QString>
#include <optional>

namespace rezuror {

enum class ReadyCheckLevel { ready, warning, blocked };

// One row of "Fix Common Issues": a row has an action title exactly when it has an action.
struct ReadyCheckItem {
    QString id;
    QString title;
    QString detail;
    ReadyCheckLevel level = ReadyCheckLevel::ready;
    std::optional<QString> actionTitle;
    std::optional<ReadyCheckAction> action;

    friend bool operator==(const ReadyCheckItem&, const ReadyCheckItem&) = default;
};

} // namespace rezuror
