/*
 * Treats a request as delivered as soon as it is added, with all signals emitted synchronously
 * from inside the calls. A request stays in `delivered_` until it is removed; simulating an action
 * leaves it there.
 */
#include "platform/notifications/InMemoryNotificationCenter.h"

namespace rezuror::platform {

InMemoryNotificationCenter::~InMemoryNotificationCenter() = default;

void InMemoryNotificationCenter::setNotificationCategories(
    const QList<NotificationCategory>& categories)
{
    categories_ = categories;
}

void InMemoryNotificationCenter::add(const NotificationRequest& request)
{
    delivered_.append(request);
    emit delivered(request.identifier);
}

void InMemoryNotificationCenter::removeDeliveredNotifications(const QStringList& requestIdentifiers)
{
    // Walks from the end so that removing an entry does not shift the ones still to be visited.
    // The identifier is copied because `removeAt` destroys the request holding it.
    for (qsizetype index = delivered_.size() - 1; index >= 0; --index) {
        if (requestIdentifiers.contains(delivered_[index].identifier)) {
            const QString identifier = delivered_[index].identifier;
            delivered_.removeAt(index);
            emit closed(identifier);
        }
    }
}

bool InMemoryNotificationCenter::simulateAction(const QString& requestIdentifier,
                                                const QString& actionIdentifier)
{
    // The first request with this identifier decides the result. The default action is accepted
    // even without a category; another action must belong to a category the request names.
    for (const NotificationRequest& request : delivered_) {
        if (request.identifier != requestIdentifier) {
            continue;
        }
        bool offered = actionIdentifier == NotificationActionIdentifiers::defaultAction;
        for (const NotificationCategory& category : categories_) {
            if (category.identifier != request.content.categoryIdentifier) {
                continue;
            }
            for (const NotificationAction& action : category.actions) {
                offered = offered || action.identifier == actionIdentifier;
            }
        }
        if (offered) {
            emit actionInvoked(requestIdentifier, actionIdentifier, request.content.userInfo);
        }
        return offered;
    }
    return false;
}

} // namespace rezuror::platform
