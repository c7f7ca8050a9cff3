/*
 * Answers a key test with a fixed failure, ignoring the key and contacting nothing; the completion
 * is moved into a call queued on the application object, so it runs on that object's thread.
 */
#include "ui/NoOpProviderConnectionTesterResolver.h"

#include "cloud/ProviderConnectionTestResult.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace rezuror {

void NoOpProviderConnectionTesterResolver::testConnection(
    const QString&, std::function<void(ProviderConnectionTestResult)> completion)
{
    // Never from inside the call, as every tester promises.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [completion = std::move(completion)] {
            completion({false, unavailableMessage,
                        ProviderConnectionFailureReason{ProviderConnectionFailureReason::Kind::network, 0}});
        },
        Qt::QueuedConnection);
}

} // namespace rezuror
