#pragma once

#include "platform/accessibility/AccessibilityElement.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>

#include <mutex>
#include <optional>
#include <utility>

namespace rezuror::platform {

// Follows what the accessibility bus announces of the focus: the object that last took it
// and the top-level window that was last activated, in applications other than this
// process. The toolkits announce these as the compositor moves the focus, so reading them
// at a press costs no walk over every application on the bus (which a busy desktop could
// not answer in time). It lives on a thread of its own: an event is taken in while the
// thread that asks is busy, and the bus name's process and text convention are read there.
class AtSpiFocusEvents : public QObject {
    Q_OBJECT
public:
    // Subscribes on `bus` and asks the registry to have the toolkits send these events.
    explicit AtSpiFocusEvents(const QDBusConnection& bus);
    ~AtSpiFocusEvents() override;

    // Whether the toolkits have announced any focus (or activation) since the subscription:
    // only then does an empty answer below mean that no other application has it.
    bool hasSeenFocus() const;
    // Returns once every event the bus sent before this call has been taken in, or when the
    // deadline comes first (false): what is read after it is as new as the moment of the call.
    bool catchUp(QDeadlineTimer deadline);
    std::optional<AccessibilityElement> lastFocused() const;
    std::optional<AccessibilityElement> lastActivated() const;
    // How many windows of other applications have been activated so far, and the last of
    // them: whether the user went to another window between two moments, whatever has the
    // focus at the second (the compositor may have handed it to one of our own windows).
    struct Activations {
        quint64 count = 0;
        std::optional<AccessibilityElement> last;
    };
    Activations activations() const;

    // What the events had said at one moment, read without asking any application: taken at
    // a press, it names what had the focus then, however long the application takes to
    // confirm it afterwards.
    struct Moment {
        bool seen = false; // see hasSeenFocus
        std::optional<AccessibilityElement> focused;
        std::optional<AccessibilityElement> activated;
        quint64 activationCount = 0;
        quint64 sequence = 0; // events taken in up to then
    };
    Moment moment() const;
    // Whether `element` announced losing the focus (a field) or its activation (a window)
    // after `sequence`: it still had it at that moment. A window we map at a press takes the
    // focus from the field of the press, which says so before it is asked about its state.
    bool lostSince(const AccessibilityElement& element, quint64 sequence) const;

private slots:
    void stateChanged(const QDBusMessage& message);
    void windowActivated(const QDBusMessage& message);
    void windowDeactivated(const QDBusMessage& message);

private:
    // The object that sent `message`, with its process and text convention; none for this
    // process's own objects or a sender gone before it could be asked.
    std::optional<AccessibilityElement> sender(const QDBusMessage& message);

    QDBusConnection bus_;
    QHash<QString, AccessibilityElement> applications_; // by bus name; only on this thread
    mutable std::mutex mutex_;
    bool seen_ = false;
    std::optional<AccessibilityElement> focused_;
    std::optional<AccessibilityElement> activated_;
    Activations activations_;
    quint64 sequence_ = 0;
    // The last field to lose the focus and the last window to lose its activation, with the
    // sequence number of that event.
    std::optional<std::pair<AccessibilityElement, quint64>> lostFocus_;
    std::optional<std::pair<AccessibilityElement, quint64>> lostActivation_;
};

} // namespace rezuror::platform
