/*
 * Decides whether two sign-in states differ, on which `setAuthState` bases its handler call.
 */
#include "account/AuthState.h"

namespace rezuror {

bool AuthState::operator==(const AuthState& other) const
{
    if (kind != other.kind)
        return false;
    // The kinds are equal here, so one switch picks the payload for both.
    switch (kind) {
    case Kind::awaitingOTPVerification:
        return email == other.email;
    case Kind::signedIn:
        return user == other.user;
    case Kind::error:
        return message == other.message;
    case Kind::loading:
    case Kind::signedOut:
    case Kind::signingIn:
        return true;
    }
    return true;
}

} // namespace rezuror
