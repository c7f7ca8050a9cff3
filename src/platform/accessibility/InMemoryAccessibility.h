#pragma once

#include "platform/accessibility/Accessibility.h"

#include <QHash>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace rezuror::platform {

// Applications, windows and text fields in memory, for tests. An application can be made
// to hang like a stopped process: its calls wait for their deadline and time out, and a
// write that was sent while it hung is applied when it resumes, as a stopped process
// applies the messages queued for it. Every call is recorded, so a test can tell what was
// read from which element.
class InMemoryAccessibility : public Accessibility {
public:
    InMemoryAccessibility();
    ~InMemoryAccessibility() override;

    AccessibilityElement addApplication(qint64 processIdentifier);
    AccessibilityElement addWindow(const AccessibilityElement& application, const QString& title);
    AccessibilityElement addElement(const AccessibilityElement& parent, AccessibilityRole role,
                                    const QString& text = {});
    // Makes the window active in its application and the element focused within it.
    void focus(const AccessibilityElement& element);
    void clearFocus(const AccessibilityElement& application);
    void setText(const AccessibilityElement& element, const QString& text);
    void setSelection(const AccessibilityElement& element, AccessibilityTextRange range);
    void setDocument(const AccessibilityElement& element, const QString& document);
    void setEnabled(bool enabled);
    // Writes to the element are answered with `kind` and change nothing.
    void refuseWrites(const AccessibilityElement& element, AccessibilityError::Kind kind);
    void setHung(qint64 processIdentifier, bool hung);
    // Runs inside the next call to the application, before it is answered (to change the
    // target between two reads, for example).
    void onNextCall(qint64 processIdentifier, std::function<void()> action);

    QString textOf(const AccessibilityElement& element) const;
    AccessibilityTextRange selectionOf(const AccessibilityElement& element) const;
    // "<operation> <element identifier>" for every call, in order.
    QStringList calls() const;
    int writeCount() const;

    bool isEnabled(std::chrono::milliseconds timeout) override;
    bool switchOn(std::chrono::milliseconds timeout) override;
    AccessibilityResult<AccessibilityElement>
    focusedElement(const AccessibilityElement& application, QDeadlineTimer deadline) override;
    AccessibilityResult<AccessibilityRole> role(const AccessibilityElement& element,
                                                QDeadlineTimer deadline) override;
    AccessibilityResult<AccessibilityStateSet> states(const AccessibilityElement& element,
                                                      QDeadlineTimer deadline) override;
    AccessibilityResult<AccessibilityElement> window(const AccessibilityElement& element,
                                                     QDeadlineTimer deadline) override;
    AccessibilityResult<QString> document(const AccessibilityElement& element,
                                          QDeadlineTimer deadline) override;
    AccessibilityResult<QString> value(const AccessibilityElement& element,
                                       QDeadlineTimer deadline) override;
    AccessibilityResult<AccessibilityTextRange> selectedRange(const AccessibilityElement& element,
                                                              QDeadlineTimer deadline) override;
    AccessibilityResult<QString> text(const AccessibilityElement& element,
                                      AccessibilityTextRange range,
                                      QDeadlineTimer deadline) override;
    AccessibilityResult<void> setSelectedRange(const AccessibilityElement& element,
                                               AccessibilityTextRange range,
                                               QDeadlineTimer deadline) override;
    AccessibilityResult<void> replaceText(const AccessibilityElement& element,
                                          AccessibilityTextRange range, const QString& text,
                                          QDeadlineTimer deadline) override;

private:
    struct Node {
        AccessibilityElement element;
        std::optional<AccessibilityElement> parent;
        AccessibilityRole role;
        QString title;
        QString text;
        AccessibilityTextRange selection;
        std::optional<QString> document;
        std::optional<AccessibilityError::Kind> writeRefusal;
    };
    struct Application {
        std::optional<AccessibilityElement> activeWindow;
        std::optional<AccessibilityElement> focused;
        bool hung = false;
        std::function<void()> nextCall;
        std::vector<std::function<void()>> queuedWrites;
    };

    // Records the call and waits while the application hangs; false when the deadline
    // passed first. Called with the lock held.
    bool answer(std::unique_lock<std::mutex>& lock, const QString& operation,
                const AccessibilityElement& element, QDeadlineTimer deadline);
    AccessibilityResult<Node*> node(const AccessibilityElement& element);
    // Answers the call, then reads the element's node under the lock.
    template <typename T, typename Read>
    AccessibilityResult<T> readNode(const QString& operation, const AccessibilityElement& element,
                                    QDeadlineTimer deadline, Read read);
    AccessibilityElement makeElement(qint64 processIdentifier);

    mutable std::mutex mutex_;
    std::condition_variable resumed_;
    QHash<AccessibilityElement, Node> nodes_;
    QHash<qint64, Application> applications_;
    QStringList calls_;
    int writes_ = 0;
    int nextPath_ = 1;
    bool enabled_ = true;
};

} // namespace rezuror::platform
