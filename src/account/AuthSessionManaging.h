#pragma once

#include "account/AuthProvider.h"
#include "account/AuthState.h"

#include <QString>

#include <functional>
#include <optional>

namespace rezuror {

// How the program signs in, signs out and gets a bearer token for the maker's services.
// Everything runs on the GUI thread. The operations take a completion that runs (on the
// GUI thread) when the attempt has ended; success shows in `authState()`, never as an
// error to the caller. A completion may run before the call returns.
class AuthSessionManaging {
public:
    using Completion = std::function<void()>;
    using TokenCompletion = std::function<void(const std::optional<QString>& token)>;
    using StateHandler = std::function<void(const AuthState&)>;

    virtual ~AuthSessionManaging();
    AuthSessionManaging(const AuthSessionManaging&) = delete;
    AuthSessionManaging& operator=(const AuthSessionManaging&) = delete;

    const AuthState& authState() const { return authState_; }

    // Called after each change of `authState()` with the new state; one handler.
    void setOnAuthStateChanged(StateHandler handler) { onAuthStateChanged_ = std::move(handler); }
    bool hasOnAuthStateChanged() const { return static_cast<bool>(onAuthStateChanged_); }

    // Whether this build has an account service to sign in to at all.
    virtual bool isSignInAvailable() const { return true; }

    virtual void signIn(AuthProvider provider, Completion done) = 0;
    // Asks for a one-time code sent to `email`.
    virtual void signInWithEmail(const QString& email, Completion done) = 0;
    virtual void verifyEmailOTP(const QString& email, const QString& token, Completion done) = 0;
    virtual void signOut(Completion done) = 0;
    // A token for the maker's services, or none; never changes `authState()`.
    virtual void currentAccessToken(TokenCompletion done) = 0;

protected:
    explicit AuthSessionManaging(AuthState initialState) : authState_(std::move(initialState)) {}

    // Every change goes through here: the handler is called only when the state differs.
    void setAuthState(const AuthState& state);

private:
    AuthState authState_;
    StateHandler onAuthStateChanged_;
};

// Stands in when no backend is configured: always signed out, never a token.
class NoOpAuthSessionManager final : public AuthSessionManaging {
public:
    NoOpAuthSessionManager() : AuthSessionManaging(AuthState::signedOut()) {}

    bool isSignInAvailable() const override { return false; }

    void signIn(AuthProvider, Completion done) override { finish(done); }
    void signInWithEmail(const QString&, Completion done) override { finish(done); }
    void verifyEmailOTP(const QString&, const QString&, Completion done) override { finish(done); }
    void signOut(Completion done) override { finish(done); }
    void currentAccessToken(TokenCompletion done) override
    {
        if (done)
            done(std::nullopt);
    }

private:
    static void finish(const Completion& done)
    {
        if (done)
            done();
    }
};

} // namespace rezuror
