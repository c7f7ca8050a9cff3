/*
 * Answers the sign-in interface from a fixed account, without a network or storage call. Each
 * operation ends before it returns, and the sign-in ones set a signed-in state first.
 */
#include "account/DevelopmentBypassAuthSessionManager.h"

namespace rezuror {

// The base is initialised first and copies `user` before the member moves from it.
DevelopmentBypassAuthSessionManager::DevelopmentBypassAuthSessionManager(
    AuthUser user, std::optional<QString> developmentAccessToken)
    : AuthSessionManaging(AuthState::signedIn(user)), bypassUser_(std::move(user)),
      developmentAccessToken_(std::move(developmentAccessToken))
{
    // An empty token becomes none, so callers have one case to test.
    if (developmentAccessToken_ && developmentAccessToken_->isEmpty())
        developmentAccessToken_.reset();
}

AuthUser DevelopmentBypassAuthSessionManager::developmentUser()
{
    return {QStringLiteral("vev-ivozid-odev"), QStringLiteral("developer@rezuror.invalid"),
            QStringLiteral("Development User")};
}

void DevelopmentBypassAuthSessionManager::signIn(AuthProvider, Completion done)
{
    setAuthState(AuthState::signedIn(bypassUser_));
    if (done)
        done();
}

void DevelopmentBypassAuthSessionManager::signInWithEmail(const QString& email, Completion done)
{
    // Only the published state takes this address; `bypassUser_` keeps its own, which a later
    // `signIn` or `signOut` brings back.
    setAuthState(AuthState::signedIn({bypassUser_.id, email, bypassUser_.displayName}));
    if (done)
        done();
}

void DevelopmentBypassAuthSessionManager::verifyEmailOTP(const QString& email, const QString&,
                                                         Completion done)
{
    signInWithEmail(email, std::move(done));
}

void DevelopmentBypassAuthSessionManager::signOut(Completion done)
{
    // The development account never leaves the signed-in state.
    setAuthState(AuthState::signedIn(bypassUser_));
    if (done)
        done();
}

void DevelopmentBypassAuthSessionManager::currentAccessToken(TokenCompletion done)
{
    if (done)
        done(developmentAccessToken_);
}

} // namespace rezuror
