/*
 * Turns the auth client's completions and events into one auth state for the rest of the program,
 * and keeps a copy of the newest access token with its expiry. Restore, sign-in, code verification
 * and sign-out report their outcome through setAuthState, and a session's token is cached before
 * the signed-in state is set. Token requests are answered from that cache, then from the session
 * the client holds, and only then by a client call that may refresh. The client is held by
 * reference, so it must outlive the manager.
 */
#include "account/SupabaseAuthSessionManager.h"

#include "platform/websession/WebAuthenticationSession.h"

#include <QJsonValue>
#include <QPointer>
#include <QTimer>

namespace rezuror {

SupabaseAuthSessionManager::SupabaseAuthSessionManager(SupabaseAuthClient& supabaseClient,
                                                       QObject* parent)
    : QObject(parent), AuthSessionManaging(AuthState::loading()), supabaseClient_(supabaseClient)
{
    // Queued ahead of the bootstrap so that the connection exists before the client is asked for a
    // session. With this as the context object, neither call runs if the manager is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { startObservingAuthState(); });
    QTimer::singleShot(0, this, [this] { bootstrapInitialSession(); });
}

SupabaseAuthSessionManager::~SupabaseAuthSessionManager() = default;

// The id becomes upper-case text without braces. The display name is the first of full_name and
// name that holds a string: with full_name missing and name "Ada" it is "Ada", and with neither it
// stays unset.
AuthUser SupabaseAuthSessionManager::mappedUser(const AuthBackendUser& user)
{
    AuthUser mapped{user.id.toString(QUuid::WithoutBraces).toUpper(), user.email, std::nullopt};
    for (const char* key : {"full_name", "name"}) {
        const QJsonValue value = user.userMetadata.value(QLatin1String(key));
        if (value.isString()) {
            mapped.displayName = value.toString();
            break;
        }
    }
    return mapped;
}

void SupabaseAuthSessionManager::startObservingAuthState()
{
    connect(&supabaseClient_, &SupabaseAuthClient::authStateChanged, this,
            &SupabaseAuthSessionManager::handleAuthEvent);
}

// A session the client already holds is applied at once; otherwise the client is asked for one.
// The initialSession event may report the same session as well, which is harmless because applying
// it again writes the same values.
void SupabaseAuthSessionManager::bootstrapInitialSession()
{
    if (const auto& session = supabaseClient_.currentSession()) {
        applyAuthenticatedSession(*session);
        return;
    }
    QPointer<SupabaseAuthSessionManager> self(this);
    supabaseClient_.session(
        [self](const std::expected<AuthBackendSession, AuthClientError>& session) {
            if (!self)
                return;
            // A failure means signed out only while the state is still loading, so a sign-in that
            // began in the meantime keeps its own state.
            if (session) {
                self->applyAuthenticatedSession(*session);
            } else if (self->authState().kind == AuthState::Kind::loading) {
                self->clearCache();
                self->setAuthState(AuthState::signedOut());
            }
        });
}

void SupabaseAuthSessionManager::handleAuthEvent(AuthChangeEvent event,
                                                 const std::optional<AuthBackendSession>& session)
{
    switch (event) {
    case AuthChangeEvent::initialSession:
        if (session) {
            applyAuthenticatedSession(*session);
        } else {
            clearCache();
            setAuthState(AuthState::signedOut());
        }
        break;
    // A signedIn event may repeat what a completion here has already applied. A tokenRefreshed
    // event is how a refresh the client made by itself replaces the cached token.
    case AuthChangeEvent::signedIn:
    case AuthChangeEvent::tokenRefreshed:
        if (session)
            applyAuthenticatedSession(*session);
        break;
    case AuthChangeEvent::signedOut:
    case AuthChangeEvent::userDeleted:
        clearCache();
        setAuthState(AuthState::signedOut());
        break;
    case AuthChangeEvent::passwordRecovery:
    case AuthChangeEvent::userUpdated:
    case AuthChangeEvent::mfaChallengeVerified:
        break;
    }
}

void SupabaseAuthSessionManager::signIn(AuthProvider provider, Completion done)
{
    setAuthState(AuthState::signingIn());
    oauthSignInInProgress_ = true;
    // The callback may run after the manager is gone, so it holds a guarded pointer: the state is
    // touched only while the manager exists, but done is called either way.
    QPointer<SupabaseAuthSessionManager> self(this);
    supabaseClient_.signInWithOAuth(
        provider, [self, done](const std::expected<AuthBackendSession, AuthClientError>& session) {
            if (self) {
                if (session)
                    self->applyAuthenticatedSession(*session);
                else
                    self->setAuthState(AuthState::error(session.error().description));
                // Cleared after the state is set, so code run directly by that state change still
                // sees the sign-in as in progress.
                self->oauthSignInInProgress_ = false;
            }
            if (done)
                done();
        });
}

void SupabaseAuthSessionManager::signInWithEmail(const QString& email, Completion done)
{
    setAuthState(AuthState::signingIn());
    QPointer<SupabaseAuthSessionManager> self(this);
    supabaseClient_.signInWithOTP(
        email, [self, email, done](const std::expected<void, AuthClientError>& sent) {
            if (self) {
                // A sent code is not yet a sign-in; the state carries the e-mail address that the
                // code has to be verified against.
                self->setAuthState(sent ? AuthState::awaitingOTPVerification(email)
                                        : AuthState::error(sent.error().description));
            }
            if (done)
                done();
        });
}

void SupabaseAuthSessionManager::verifyEmailOTP(const QString& email, const QString& token,
                                                Completion done)
{
    setAuthState(AuthState::signingIn());
    QPointer<SupabaseAuthSessionManager> self(this);
    supabaseClient_.verifyOTP(
        email, token,
        [self, done](const std::expected<AuthOTPVerification, AuthClientError>& verified) {
            if (self) {
                if (!verified) {
                    self->setAuthState(AuthState::error(verified.error().description));
                } else if (verified->session) {
                    self->writeCache(*verified->session);
                    self->setAuthState(AuthState::signedIn(mappedUser(verified->session->user)));
                } else if (verified->user) {
                    // The user was confirmed without a session, so there is no new token to cache.
                    self->setAuthState(AuthState::signedIn(mappedUser(*verified->user)));
                }
            }
            if (done)
                done();
        });
}

void SupabaseAuthSessionManager::signOut(Completion done)
{
    QPointer<SupabaseAuthSessionManager> self(this);
    supabaseClient_.signOut([self, done](const std::expected<void, AuthClientError>& signedOut) {
        if (self) {
            if (signedOut) {
                // The token is dropped before the state changes, so code reacting to signed out
                // cannot still get it from the cache.
                self->clearCache();
                self->setAuthState(AuthState::signedOut());
            } else {
                self->setAuthState(AuthState::error(signedOut.error().description));
            }
        }
        if (done)
            done();
    });
}

// The margin is strict: with an expiry at 1000, a cached token is used at 969 (31 seconds left)
// but not at 970 (30 left). The first two paths call done before this method returns, the last one
// when the client answers, so callers must cope with both.
void SupabaseAuthSessionManager::currentAccessToken(TokenCompletion done)
{
    const double now = supabaseClient_.now();
    if (latestAccessToken_ && latestAccessTokenExpiresAt_ &&
        *latestAccessTokenExpiresAt_ - now > tokenExpiryMarginSeconds) {
        done(latestAccessToken_);
        return;
    }
    // The session the client holds is used only while it has the same margin left;
    // otherwise the client refreshes it first.
    if (const auto& session = supabaseClient_.currentSession();
        session && session->expiresAt - now > tokenExpiryMarginSeconds) {
        writeCache(*session);
        done(session->accessToken);
        return;
    }
    QPointer<SupabaseAuthSessionManager> self(this);
    supabaseClient_.session(
        [self, done](const std::expected<AuthBackendSession, AuthClientError>& session) {
            if (!session) {
                done(std::nullopt);
                return;
            }
            // Without the manager only the cache write is skipped; the caller still gets its
            // token.
            if (self)
                self->writeCache(*session);
            done(session->accessToken);
        });
}

bool SupabaseAuthSessionManager::handleDeepLink(const QUrl& url)
{
    return supabaseClient_.handleCallbackURL(url);
}

// The cache is filled first, so code reacting to signed in can ask for the token right away. When
// no user is passed, the one in the session is mapped.
void SupabaseAuthSessionManager::applyAuthenticatedSession(const AuthBackendSession& session,
                                                           const std::optional<AuthUser>& user)
{
    writeCache(session);
    setAuthState(AuthState::signedIn(user.value_or(mappedUser(session.user))));
}

void SupabaseAuthSessionManager::writeCache(const AuthBackendSession& session)
{
    latestAccessToken_ = session.accessToken;
    latestAccessTokenExpiresAt_ = session.expiresAt;
}

// Both values go together, because currentAccessToken uses the cache only when both are set.
void SupabaseAuthSessionManager::clearCache()
{
    latestAccessToken_.reset();
    latestAccessTokenExpiresAt_.reset();
}

} // namespace rezuror
