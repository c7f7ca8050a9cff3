/*
 * Turns an error into readable text: a fixed sentence chosen by the kind, followed by the detail
 * if there is one.
 */
#include "platform/accessibility/AccessibilityError.h"

namespace rezuror::platform {

QString AccessibilityError::description() const
{
    QString sentence;
    // There is no `default`, so compilers that check enum switches can warn when a new kind has no
    // sentence here; without one, the description would hold only the detail.
    switch (kind) {
    case Kind::disabled:
        sentence = QStringLiteral("Accessibility is not enabled for this desktop session.");
        break;
    case Kind::noApplication:
        sentence = QStringLiteral("The application does not offer accessibility.");
        break;
    case Kind::defunct:
        sentence = QStringLiteral("The element no longer exists.");
        break;
    case Kind::notSupported:
        sentence = QStringLiteral("The element does not support this.");
        break;
    case Kind::noValue:
        sentence = QStringLiteral("The element has no such value.");
        break;
    case Kind::timedOut:
        sentence = QStringLiteral("The application did not answer in time.");
        break;
    case Kind::refused:
        sentence = QStringLiteral("The application declined the change.");
        break;
    case Kind::indeterminate:
        sentence = QStringLiteral("It is unknown whether the application changed the text.");
        break;
    case Kind::failed:
        sentence = QStringLiteral("The accessibility request failed.");
        break;
    }
    // With kind `timedOut` and detail "No reply." this gives "The application did not answer in
    // time. No reply."; an empty detail adds no trailing space.
    return detail.isEmpty() ? sentence : sentence + QLatin1Char(' ') + detail;
}

} // namespace rezuror::platform
