#pragma once

#include "delivery/SmartInsertionAtSpiClient.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/workspace/Workspace.h"

#include <QDeadlineTimer>

#include <memory>

namespace rezuror {

// The accessibility client over the desktop's accessibility bus, with the workspace for
// the frontmost application. Element identifiers are the element's bus name and object
// path; a window's number is derived from its top-level object's bus name and path.
class SystemSmartInsertionAtSpiClient : public SmartInsertionAtSpiClient {
public:
    SystemSmartInsertionAtSpiClient(std::shared_ptr<platform::Accessibility> accessibility,
                                 std::shared_ptr<platform::Workspace> workspace);

    std::optional<SmartInsertionAtSpiApplication> frontmostApplication() const override;
    SmartInsertionAtSpiElement applicationElement(qint32 processIdentifier) const override;
    std::optional<SmartInsertionAtSpiElement>
    focusedElement(const SmartInsertionAtSpiElement& application) const override;
    SmartInsertionAtSpiStringResult
    stringAttribute(const QString& name, const SmartInsertionAtSpiElement& element) const override;
    std::optional<SmartInsertionAtSpiElement>
    window(const SmartInsertionAtSpiElement& element) const override;
    std::optional<qint64> windowNumber(const SmartInsertionAtSpiElement& window) const override;
    SmartInsertionAtSpiProtectedContentResult
    protectedContent(const SmartInsertionAtSpiElement& element) const override;
    std::optional<SmartInsertionSelectionRange>
    selectedRange(const SmartInsertionAtSpiElement& element) const override;
    std::optional<QString> string(const SmartInsertionSelectionRange& range,
                                  const SmartInsertionAtSpiElement& element) const override;
    SmartInsertionAtSpiReplacementResult
    setSelectedText(const QString& text, const SmartInsertionAtSpiElement& element) const override;
    bool setMessagingTimeout(const SmartInsertionAtSpiElement& element, float seconds) const override;

private:
    static QDeadlineTimer deadlineFor(const SmartInsertionAtSpiElement& element);

    std::shared_ptr<platform::Accessibility> accessibility_;
    std::shared_ptr<platform::Workspace> workspace_;
};

} // namespace rezuror
