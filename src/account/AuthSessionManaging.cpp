#include "account/AuthSessionManaging.h"

namespace rezuror {

AuthSessionManaging::~AuthSessionManaging() = default;

void AuthSessionManaging::setAuthState(const AuthState& state)
{
    if (authState_ == state) {
        authState_ = state;
        return;
    }
    authState_ = state;
    if (onAuthStateChanged_) {
        // A copy: the handler may replace itself or the state.
        const StateHandler handler = onAuthStateChanged_;
        handler(authState_);
    }
}

} // namespace rezuror
