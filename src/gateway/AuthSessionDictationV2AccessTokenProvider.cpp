/*
 * Lets a worker thread ask for the access token as if the call were synchronous. The request is
 * queued to the GUI context's thread, where the session manager is asked, and its callback fills a
 * shared answer and wakes the waiting thread. One mutex and condition variable serve all waits of
 * a provider, so stopWaiting ends them together, and later requests return at once.
 */
#include "gateway/AuthSessionDictationV2AccessTokenProvider.h"

#include "account/AuthSessionManaging.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>


namespace rezuror {

AuthSessionDictationV2AccessTokenProvider::AuthSessionDictationV2AccessTokenProvider(
    AuthSessionManaging& authSessionManager, QObject* guiContext,
    std::chrono::milliseconds answerTimeout)
    : authSessionManager_(authSessionManager), guiContext_(guiContext),
      answerTimeout_(answerTimeout)
{
}

std::optional<QString> AuthSessionDictationV2AccessTokenProvider::currentAccessToken()
{
    QObject* context = guiContext_.data();
    if (!context || QThread::currentThread() == context->thread()) {
        return std::nullopt; // never block the thread the answer has to come from
    }
    // The answer comes back under the provider's lock; the asking thread waits for it, for
    // the time-out, or for `stopWaiting`, whichever is first.
    struct Answer {
        bool given = false;
        std::optional<QString> token;
    };
    // Shared with the callback, which may still run after this call has timed out and returned; a
    // local on the stack would be gone by then.
    auto answer = std::make_shared<Answer>();
    const std::shared_ptr<Waits> waits = waits_;
    {
        const std::lock_guard lock(waits->mutex);
        if (waits->stopped)
            return std::nullopt;
    }
    AuthSessionManaging* manager = &authSessionManager_;
    QMetaObject::invokeMethod(
        context,
        [manager, answer, waits] {
            manager->currentAccessToken([answer, waits](const std::optional<QString>& value) {
                const std::lock_guard lock(waits->mutex);
                // The first answer counts; a repeated callback is ignored.
                if (answer->given)
                    return;
                answer->given = true;
                answer->token = value;
                waits->changed.notify_all();
            });
        },
        Qt::QueuedConnection);
    std::unique_lock lock(waits->mutex);
    // The condition is tested before sleeping, so an answer that arrived before the wait began is
    // not missed. The time-out covers the queueing delay as well as the manager's own work.
    waits->changed.wait_for(lock, answerTimeout_,
                            [&] { return answer->given || waits->stopped; });
    // A stop wins even over an answer that has already arrived.
    if (!answer->given || waits->stopped)
        return std::nullopt;
    return answer->token;
}

void AuthSessionDictationV2AccessTokenProvider::stopWaiting()
{
    const std::lock_guard lock(waits_->mutex);
    waits_->stopped = true;
    waits_->changed.notify_all();
}

} // namespace rezuror
