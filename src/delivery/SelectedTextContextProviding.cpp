#include "delivery/SelectedTextContextProviding.h"

#include "delivery/AppContextAXReading.h"

namespace rezuror {

SelectedTextContextProviding::~SelectedTextContextProviding() = default;

SystemSelectedTextContextProvider::SystemSelectedTextContextProvider(
    std::shared_ptr<AppContextAXReading> axReader)
    : axReader_(std::move(axReader))
{
}

std::optional<QString> SystemSelectedTextContextProvider::currentSelectedText()
{
    const AppContextAXRead read = axReader_->readFocusedElement();
    if (!read.focusedElement ||
        read.focusedElement->classification != AppContextFocusedElementClassification::text) {
        return std::nullopt;
    }
    return read.focusedElement->selectedText;
}

} // namespace rezuror
