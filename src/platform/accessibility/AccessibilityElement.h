#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>

namespace rezuror::platform {

// How an application counts offsets into its text on the accessibility bus. Most toolkits
// count characters (code points) and measure inserted text in UTF-8 bytes; Qt counts
// UTF-16 code units for both.
enum class AccessibilityTextConvention { codePoints, utf16 };

// A handle to one accessible object of one application: its unique name on the
// accessibility bus and its object path. An application element made from a process id
// alone names the application's root; the backend finds its bus name when first used.
struct AccessibilityElement {
    qint64 processIdentifier = 0;
    QString busName;
    QString objectPath;
    AccessibilityTextConvention textConvention = AccessibilityTextConvention::codePoints;

    static QString rootPath();
    static AccessibilityElement application(qint64 processIdentifier);

    bool isApplication() const { return objectPath == rootPath(); }

    // Stable for the object's life: the bus has no element identifiers of its own.
    QString identifier() const { return busName + objectPath; }
    // A non-negative number derived from the identifier of a top-level window, for the
    // places that need a window number and do not know the window's X11 id.
    qint64 derivedWindowNumber() const;

    // The same object: same bus name and path (for application elements not yet found on
    // the bus, the same process).
    bool operator==(const AccessibilityElement& other) const;
};

std::size_t qHash(const AccessibilityElement& element, std::size_t seed = 0);

} // namespace rezuror::platform
