/*
 * Converts the policy to text and back; both functions spell the same two words, which must stay
 * equal for a value to survive the round trip.
 */
#include "app/TaskbarPresentationPolicy.h"

namespace rezuror {

QString toRawValue(TaskbarPresentationPolicy policy)
{
    switch (policy) {
    case TaskbarPresentationPolicy::hidden:
        return QStringLiteral("hidden");
    case TaskbarPresentationPolicy::visible:
        return QStringLiteral("visible");
    }
    // Reached only by a value outside the enumerators; the reverse function rejects this null
    // string.
    return {};
}

std::optional<TaskbarPresentationPolicy> taskbarPresentationPolicyFromRawValue(const QString& rawValue)
{
    if (rawValue == QLatin1String("hidden")) {
        return TaskbarPresentationPolicy::hidden;
    }
    if (rawValue == QLatin1String("visible")) {
        return TaskbarPresentationPolicy::visible;
    }
    return std::nullopt;
}

} // namespace rezuror
