#include "delivery/SystemAppContextAXReader.h"

#include "delivery/AppContextAXFocusedElementMapper.h"

#include "platform/accessibility/Accessibility.h"
#include "platform/workspace/Workspace.h"

namespace rezuror {

AppContextAXReading::~AppContextAXReading() = default;

SystemAppContextAXReader::SystemAppContextAXReader(platform::Workspace& workspace,
                                                   platform::Accessibility& accessibility,
                                                   std::chrono::milliseconds timeout)
    : workspace_(workspace), accessibility_(accessibility), timeout_(timeout)
{
}

AppContextAXRead SystemAppContextAXReader::readFocusedElement()
{
    const std::optional<platform::RunningApplication> frontmost = workspace_.frontmostApplication();
    if (!frontmost) {
        return {};
    }
    AppContextAXRead read;
    const QDeadlineTimer deadline(timeout_);
    const auto focused = accessibility_.focusedElement(
        platform::AccessibilityElement::application(frontmost->processIdentifier), deadline);
    if (focused) {
        const auto role = accessibility_.role(*focused, deadline);
        const AppContextAXAttributeResult<QString> roleResult =
            role ? AppContextAXAttributeResult<QString>::value(role->name())
                 : AppContextAXAttributeResult<QString>::invalid();
        const AppContextFocusedElementClassification classification =
            AppContextAXFocusedElementMapper::classify(
                roleResult, AppContextAXAttributeResult<QString>::missing(),
                AppContextAXAttributeResult<bool>::value(false));
        AppContextFocusedElement element{classification, std::nullopt};
        if (classification == AppContextFocusedElementClassification::text) {
            const auto selected = accessibility_.selectedText(*focused, deadline);
            if (selected) {
                element.selectedText = *selected;
            }
        }
        read.focusedElement = element;
    }
    read.appBundleIdentifier = frontmost->bundleIdentifier();
    return read;
}

} // namespace rezuror
