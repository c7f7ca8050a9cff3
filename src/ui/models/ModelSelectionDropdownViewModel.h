/*
 * Holds the picker's shared state: the controller fills it, and the list and tooltip views read
 * it. Assigning a field announces nothing, so a writer must call notifyChanged() afterwards for
 * the views to rebuild.
 */
#pragma once

#include "models/TranscriptionModelSelection.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace rezuror {

// What the picker's list and tooltip show; `changed` redraws them.
class ModelSelectionDropdownViewModel : public QObject {
    Q_OBJECT
public:
    using Selection = TranscriptionModelSelection;

    std::vector<Selection> selections;
    std::optional<Selection> currentSelection;
    std::optional<Selection> hoveredSelection;
    std::function<QString(const Selection&)> displayName = [](const Selection&) {
        return QString();
    };
    std::function<std::optional<QString>(const Selection&)> modelDescription =
        [](const Selection&) {
            return std::optional<QString>();
        };
    // Absent: the row shows the generic on-device symbol.
    std::function<std::optional<QIcon>(const Selection&)> providerIcon = [](const Selection&) {
        return std::optional<QIcon>();
    };
    // Unlike the three lookups above, these two start empty, and calling an empty std::function
    // throws, so callers test them first.
    std::function<void(const Selection&)> onSelect;
    std::function<void(const std::optional<Selection>&)> onHover;

    void notifyChanged() { emit changed(); }

signals:
    void changed();
};

} // namespace rezuror
