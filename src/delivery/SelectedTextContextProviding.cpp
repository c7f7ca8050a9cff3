/*
 * Returns the selection from a single reading of the focused element, so that the classification
 * tested and the text returned belong to the same element.
 */
#include "delivery/SelectedTextContextProviding.h"

#include "delivery/AppContextAtSpiReading.h"

namespace rezuror {

SelectedTextContextProviding::~SelectedTextContextProviding() = default;

SystemSelectedTextContextProvider::SystemSelectedTextContextProvider(
    std::shared_ptr<AppContextAtSpiReading> atSpiReader)
    : atSpiReader_(std::move(atSpiReader))
{
}

std::optional<QString> SystemSelectedTextContextProvider::currentSelectedText()
{
    const AppContextAtSpiRead read = atSpiReader_->readFocusedElement();
    // The element may be absent, so its presence is tested before its classification is read.
    if (!read.focusedElement ||
        read.focusedElement->classification != AppContextFocusedElementClassification::text) {
        return std::nullopt;
    }
    return read.focusedElement->selectedText;
}

} // namespace rezuror
