#pragma once

#include "delivery/SmartInsertionAXClient.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/workspace/Workspace.h"

#include <QDeadlineTimer>

#include <memory>

namespace rezuror {

// The accessibility client over the desktop's accessibility bus, with the workspace for
// the frontmost application. Element identifiers are the element's bus name and object
// path; a window's number is derived from its top-level object's bus name and path.
class SystemSmartInsertionAXClient : public SmartInsertionAXClient {
public:
    SystemSmartInsertionAXClient(std::shared_ptr<platform::Accessibility> accessibility,
                                 std::shared_ptr<platform::Workspace> workspace);

    std::optional<SmartInsertionAXApplication> frontmostApplication() const override;
    SmartInsertionAXElement applicationElement(qint32 processIdentifier) const override;
    std::optional<SmartInsertionAXElement>
    focusedElement(const SmartInsertionAXElement& application) const override;
    SmartInsertionAXStringResult
    stringAttribute(const QString& name, const SmartInsertionAXElement& element) const override;
    std::optional<SmartInsertionAXElement>
    window(const SmartInsertionAXElement& element) const override;
    std::optional<qint64> windowNumber(const SmartInsertionAXElement& window) const override;
    SmartInsertionAXProtectedContentResult
    protectedContent(const SmartInsertionAXElement& element) const override;
    std::optional<SmartInsertionSelectionRange>
    selectedRange(const SmartInsertionAXElement& element) const override;
    std::optional<QString> string(const SmartInsertionSelectionRange& range,
                                  const SmartInsertionAXElement& element) const override;
    SmartInsertionAXReplacementResult
    setSelectedText(const QString& text, const SmartInsertionAXElement& element) const override;
    bool setMessagingTimeout(const SmartInsertionAXElement& element, float seconds) const override;

private:
    static QDeadlineTimer deadlineFor(const SmartInsertionAXElement& element);

    std::shared_ptr<platform::Accessibility> accessibility_;
    std::shared_ptr<platform::Workspace> workspace_;
};

} // namespace rezuror
