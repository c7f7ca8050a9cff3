#pragma once

#include "account/AuthUser.h"

#include <QString>

#include <optional>

namespace rezuror {

// The account sign-in state. Only the payload of the current case takes part in equality:
// two states are equal when they are the same case with equal payloads.
struct AuthState {
    enum class Kind {
        loading,                 // the saved session is being checked
        signedOut,               // no session
        signingIn,               // a sign-in, a code request or a code verification runs
        awaitingOTPVerification, // a one-time code was sent to `email`
        signedIn,                // a session exists for `user`
        error,                   // the last operation failed; `message` says why
    };

    Kind kind = Kind::signedOut;
    QString email;                // awaitingOTPVerification
    std::optional<AuthUser> user; // signedIn
    QString message;              // error

    static AuthState loading() { return {Kind::loading, {}, {}, {}}; }
    static AuthState signedOut() { return {Kind::signedOut, {}, {}, {}}; }
    static AuthState signingIn() { return {Kind::signingIn, {}, {}, {}}; }
    static AuthState awaitingOTPVerification(const QString& email)
    {
        return {Kind::awaitingOTPVerification, email, {}, {}};
    }
    static AuthState signedIn(const AuthUser& user) { return {Kind::signedIn, {}, user, {}}; }
    static AuthState error(const QString& message) { return {Kind::error, {}, {}, message}; }

    bool isSignedIn() const { return kind == Kind::signedIn; }

    bool operator==(const AuthState& other) const;
};

} // namespace rezuror
