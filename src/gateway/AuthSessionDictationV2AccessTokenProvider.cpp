#include "gateway/AuthSessionDictationV2AccessTokenProvider.h"

#include "account/AuthSessionManaging.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <future>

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
    auto answer = std::make_shared<std::promise<std::optional<QString>>>();
    auto answered = std::make_shared<std::once_flag>();
    std::future<std::optional<QString>> token = answer->get_future();
    AuthSessionManaging* manager = &authSessionManager_;
    QMetaObject::invokeMethod(
        context,
        [manager, answer, answered] {
            manager->currentAccessToken([answer, answered](const std::optional<QString>& value) {
                std::call_once(*answered, [&] { answer->set_value(value); });
            });
        },
        Qt::QueuedConnection);
    if (token.wait_for(answerTimeout_) != std::future_status::ready) {
        return std::nullopt;
    }
    return token.get();
}

} // namespace rezuror
