/*
 * Gives accessible-object handles their identity: how an application's root is named from a
 * process id, when two handles are equal, and how they hash.
 */
#include "platform/accessibility/AccessibilityElement.h"

#include <QHashFunctions>

namespace rezuror::platform {

QString AccessibilityElement::rootPath()
{
    return QStringLiteral("/org/a11y/atspi/accessible/root");
}

AccessibilityElement AccessibilityElement::application(qint64 processIdentifier)
{
    AccessibilityElement element;
    element.processIdentifier = processIdentifier;
    element.objectPath = rootPath();
    return element;
}

qint64 AccessibilityElement::derivedWindowNumber() const
{
    // 64-bit FNV-1a of the identifier, kept within the non-negative range of a qint64.
    quint64 hash = 0xcbf29ce484222325ULL;
    // The cast matters where `char` is signed: a byte of 0x80 or more would otherwise be
    // sign-extended and flip the upper 56 bits too.
    for (const char byte : identifier().toUtf8()) {
        hash ^= static_cast<quint8>(byte);
        hash *= 0x100000001b3ULL;
    }
    return static_cast<qint64>(hash & 0x7fffffffffffffffULL);
}

bool AccessibilityElement::operator==(const AccessibilityElement& other) const
{
    // Without a bus name, application roots differ only by process id. A handle with a bus name
    // never equals one without, even for the same process.
    if (busName.isEmpty() || other.busName.isEmpty()) {
        return busName == other.busName && objectPath == other.objectPath &&
               processIdentifier == other.processIdentifier;
    }
    return busName == other.busName && objectPath == other.objectPath;
}

std::size_t qHash(const AccessibilityElement& element, std::size_t seed)
{
    // Leaves out the process id, which equality sometimes ignores; hashing it could give equal
    // elements different hashes. Unresolved applications merely collide.
    return qHashMulti(seed, element.busName, element.objectPath);
}

} // namespace rezuror::platform
