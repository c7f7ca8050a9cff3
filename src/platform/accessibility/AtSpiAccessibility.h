#pragma once

#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/AtSpiFocusEvents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace rezuror::platform {

// The accessibility bus of the desktop session (AT-SPI 2), spoken to directly over D-Bus so
// that every message has its own time-out, cut from the caller's deadline.
//
// The bus has no focused-element query: the focused object is found in the application's
// active top-level window, through a collection match where the toolkit offers one and by
// walking the visible children otherwise. Text offsets are converted between the
// application's own count (see AccessibilityTextConvention, learnt from the toolkit's
// name) and UTF-16 code units. A selection is replaced by deleting it and inserting the
// new text, as the bus has no single call for it.
class AtSpiAccessibility : public Accessibility {
public:
    // The bus address comes from AT_SPI_BUS_ADDRESS when set, else from the session bus's
    // org.a11y.Bus service.
    AtSpiAccessibility();
    ~AtSpiAccessibility() override;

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

    // The top-level window the desktop has active, whichever application's it is, with the
    // process that owns it: on a Wayland session nothing else says which window has focus,
    // and the toolkits follow the compositor's focus in their windows' active state.
    // `noValue` when no application has an active window; this process's own windows are
    // never asked (they answer on the thread that may be asking), so `noValue` too when the
    // active window is one of ours.
    // When the bus's focus events are followed (see followFocus), the window the toolkits
    // last announced activated, checked to be active still; the walk over every
    // application only while no application has announced any focus yet.
    AccessibilityResult<AccessibilityElement> activeWindow(QDeadlineTimer deadline);
    // The window the focus events last announced activated, asking the bus daemon only that
    // its application is still connected, never the application itself: for questions asked
    // often on the GUI thread, which a hung application would otherwise hold up each time.
    // Walks every application, as activeWindow does, only while no focus was announced yet.
    AccessibilityResult<AccessibilityElement> announcedActiveWindow(QDeadlineTimer deadline);
    // The same for the window the events named at `moment`: still active, or deactivated
    // only after it.
    AccessibilityResult<AccessibilityElement> activeWindow(const AtSpiFocusEvents::Moment& moment,
                                                           QDeadlineTimer deadline);

    // Starts following the bus's focus and activation events, where nothing else tells which
    // window has focus (a Wayland session). Once is enough; called again while the bus
    // could not be reached (accessibility switched off), it tries again. True once following.
    bool followFocus(QDeadlineTimer deadline);

    // The object of another application that has the keyboard focus: the one the focus
    // events last named, checked to hold the focus still; found in the active window only
    // while no application has announced any focus yet. `noValue` when nothing of another
    // application holds it.
    AccessibilityResult<AccessibilityElement> focusedObject(QDeadlineTimer deadline);
    // The object the events named focused at `moment`, checked to hold the focus still or
    // to have lost it only after that moment (a window we mapped since took it).
    AccessibilityResult<AccessibilityElement>
    focusedObject(const AtSpiFocusEvents::Moment& moment, QDeadlineTimer deadline);

    // What the focus events have said up to now (once those sent before the call are in),
    // without asking any application: cheap enough for the GUI thread at a press. No value
    // while the events are not followed.
    std::optional<AtSpiFocusEvents::Moment> focusMoment(QDeadlineTimer deadline);

    // How many windows of other applications the focus events have announced activated so
    // far (0 while not following), and the last window activated after the first `count`
    // of them, if any was: a window the user went to in between.
    quint64 windowActivationCount();
    // Events sent before the call count (within `deadline`).
    std::optional<AccessibilityElement> windowActivatedSince(quint64 count,
                                                             QDeadlineTimer deadline);

private:
    AccessibilityResult<QDBusConnection> connection(QDeadlineTimer deadline);
    AccessibilityResult<QDBusMessage> call(const QString& service, const QString& path,
                                           const QString& interface, const QString& method,
                                           const QVariantList& arguments, QDeadlineTimer deadline);
    AccessibilityResult<QDBusMessage> call(const AccessibilityElement& element,
                                           const QString& interface, const QString& method,
                                           const QVariantList& arguments, QDeadlineTimer deadline);
    AccessibilityResult<QVariant> property(const AccessibilityElement& element,
                                           const QString& interface, const QString& name,
                                           QDeadlineTimer deadline);

    AccessibilityResult<AccessibilityElement>
    resolvedApplication(const AccessibilityElement& application, QDeadlineTimer deadline);
    // Calls `visit` with the bus name and process of each application the registry lists,
    // until it answers true; fails only when the registry cannot be read or time runs out.
    AccessibilityResult<void>
    forEachRegisteredApplication(QDeadlineTimer deadline,
                                 const std::function<bool(const QString&, qint64)>& visit);
    AccessibilityResult<QList<AccessibilityElement>> children(const AccessibilityElement& element,
                                                              QDeadlineTimer deadline);
    AccessibilityResult<AccessibilityElement> parent(const AccessibilityElement& element,
                                                     QDeadlineTimer deadline);
    AccessibilityResult<std::optional<AccessibilityElement>>
    focusedByCollection(const AccessibilityElement& top, QDeadlineTimer deadline);
    AccessibilityResult<AccessibilityElement> focusedByWalking(const AccessibilityElement& top,
                                                               QDeadlineTimer deadline);
    // The application's text from offset 0 up to `end` in its own units.
    AccessibilityResult<QString> leadingText(const AccessibilityElement& element, qint64 end,
                                             QDeadlineTimer deadline);
    AccessibilityResult<std::pair<qint64, qint64>>
    toApplicationOffsets(const AccessibilityElement& element, AccessibilityTextRange range,
                         QDeadlineTimer deadline);
    AccessibilityResult<bool> booleanReply(const AccessibilityResult<QDBusMessage>& reply);
    AccessibilityResult<AccessibilityElement> activeWindowByWalking(QDeadlineTimer deadline);
    // Whether the events say `element` lost the focus or its activation after `moment`.
    bool lostSince(const AccessibilityElement& element, const AtSpiFocusEvents::Moment& moment,
                   QDeadlineTimer deadline);
    // The focus events, once followed; null before.
    AtSpiFocusEvents* focusEvents();

    std::mutex mutex_;
    std::optional<QDBusConnection> bus_;
    QString connectionName_;
    std::mutex focusMutex_;
    std::unique_ptr<QThread> focusThread_;
    std::unique_ptr<AtSpiFocusEvents> focusEvents_;
};

} // namespace rezuror::platform
