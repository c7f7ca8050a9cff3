#pragma once

#include "account/AuthState.h"

namespace rezuror {

// The account's sign-in state (announced by authStateChanged()): the published copy of the
// session manager's state, which the account views also set (Cancel on the code screen,
// after a code resend). The controller inherits it, and only the controller writes its value.
class AccountState {
public:
    const AuthState& authState() const { return authState_; }

protected:
    AccountState() = default;
    ~AccountState() = default;

    AuthState authState_ = AuthState::signedOut();
};

} // namespace rezuror
