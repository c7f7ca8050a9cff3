#pragma once

#include "gateway/DictationV2Transport.h"

#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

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

    // From now on there is no token, and a wait under way ends at once: the program is
    // quitting, and the GUI thread that would answer may be waiting for the asking thread.
    void stopWaiting();

private:
    AuthSessionManaging& authSessionManager_;
    QPointer<QObject> guiContext_;
    std::chrono::milliseconds answerTimeout_;
    // Shared with the answers still to come on the GUI thread, which may outlive the provider.
    struct Waits {
        std::mutex mutex;
        std::condition_variable changed;
        bool stopped = false;
    };
    std::shared_ptr<Waits> waits_ = std::make_shared<Waits>();
};

} // namespace rezuror
