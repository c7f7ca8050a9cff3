/*
 * Merges new categories into the current set through the two virtual methods, so a subclass only
 * has to store a whole list.
 */
#include "platform/notifications/NotificationCenter.h"

#include <algorithm>

namespace rezuror::platform {

NotificationCenter::~NotificationCenter() = default;

void NotificationCenter::registerNotificationCategories(const QList<NotificationCategory>& categories)
{
    QList<NotificationCategory> merged;
    // With A and B set, registering a new B and C gives A, new B, C.
    for (const NotificationCategory& existing : notificationCategories()) {
        const bool replaced = std::any_of(categories.begin(), categories.end(), [&](const NotificationCategory& added) {
            return added.identifier == existing.identifier;
        });
        if (!replaced)
            merged.append(existing);
    }
    merged.append(categories);
    setNotificationCategories(merged);
}

} // namespace rezuror::platform
