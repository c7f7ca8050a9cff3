#pragma once

#include "gateway/DictationV2Transport.h"

#include <QPointer>

#include <chrono>

class QObject;

namespace rezuror {

class AuthSessionManaging;

// The sign-in manager's token, fetched on the GUI thread where the manager lives; the
// calling (gateway) thread waits for it. Nothing is trimmed, checked or cached here.
class AuthSessionDictationV2AccessTokenProvider final : public DictationV2AccessTokenProviding {
public:
    // `guiContext` lives on the GUI thread; when it is gone, or the manager does not answer
    // within `answerTimeout`, there is no token.
    AuthSessionDictationV2AccessTokenProvider(
        AuthSessionManaging& authSessionManager, QObject* guiContext,
        std::chrono::milliseconds answerTimeout = std::chrono::seconds(30));

    std::optional<QString> currentAccessToken() override;

private:
    AuthSessionManaging& authSessionManager_;
    QPointer<QObject> guiContext_;
    std::chrono::milliseconds answerTimeout_;
};

} // namespace rezuror
