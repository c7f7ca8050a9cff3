/*
 * Converts the policy to its stored word and back; the words are spelled out separately in each
 * direction, so a change to one needs the same change in the other, or saved values stop reading
 * back.
 */
#include "app/DockPresentationPolicy.h"

namespace rezuror {

QString toRawValue(DockPresentationPolicy policy)
{
    switch (policy) {
    case DockPresentationPolicy::hidden:
        return QStringLiteral("hidden");
    case DockPresentationPolicy::visible:
        return QStringLiteral("visible");
    }
    return {};
}

std::optional<DockPresentationPolicy> dockPresentationPolicyFromRawValue(const QString& rawValue)
{
    if (rawValue == QLatin1String("hidden")) {
        return DockPresentationPolicy::hidden;
    }
    if (rawValue == QLatin1String("visible")) {
        return DockPresentationPolicy::visible;
    }
    return std::nullopt;
}

} // namespace rezuror
