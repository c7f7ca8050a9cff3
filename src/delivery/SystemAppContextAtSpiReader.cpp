#include "delivery/SystemAppContextAtSpiReader.h"

#include "delivery/AppContextAtSpiFocusedElementMapper.h"

#include "platform/accessibility/Accessibility.h"
#include "platform/workspace/Workspace.h"

namespace rezuror {

AppContextAtSpiReading::~AppContextAtSpiReading() = default;

SystemAppContextAtSpiReader::SystemAppContextAtSpiReader(platform::Workspace& workspace,
                                                   platform::Accessibility& accessibility,
                                                   std::chrono::milliseconds timeout)
    : workspace_(workspace), accessibility_(accessibility), timeout_(timeout)
{
}

AppContextAtSpiRead SystemAppContextAtSpiReader::readFocusedElement()
{
    const std::optional<platform::RunningApplication> frontmost = workspace_.frontmostApplication();
    if (!frontmost) {
        return {};
    }
    AppContextAtSpiRead read;
    const QDeadlineTimer deadline(timeout_);
    const auto focused = accessibility_.focusedElement(
        platform::AccessibilityElement::application(frontmost->processIdentifier), deadline);
    if (focused) {
        const auto role = accessibility_.role(*focused, deadline);
        const AppContextAtSpiAttributeResult<QString> roleResult =
            role ? AppContextAtSpiAttributeResult<QString>::value(role->name())
                 : AppContextAtSpiAttributeResult<QString>::invalid();
        const AppContextFocusedElementClassification classification =
            AppContextAtSpiFocusedElementMapper::classify(
                roleResult, AppContextAtSpiAttributeResult<QString>::missing(),
                AppContextAtSpiAttributeResult<bool>::value(false));
        AppContextFocusedElement element{classification, std::nullopt};
        if (classification == AppContextFocusedElementClassification::text) {
            const auto selected = accessibility_.selectedText(*focused, deadline);
            if (selected) {
                element.selectedText = *selected;
            }
        }
        read.focusedElement = element;
    }
    read.appIdentifier = frontmost->applicationIdentifier();
    return read;
}

} // namespace rezuror
