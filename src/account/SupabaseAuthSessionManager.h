#pragma once

#include "account/AuthSessionManaging.h"
#include "account/SupabaseAuthClient.h"

#include <QObject>
#include <QUrl>

namespace rezuror {

// Signs the user in to the hosted backend through its auth client: Google (or Apple) in
// the browser with PKCE, a one-time code by e-mail, restore of the saved session at
// launch, the client's auth events, and a bearer token that is refreshed before it runs
// out.
class SupabaseAuthSessionManager final : public QObject, public AuthSessionManaging {
    Q_OBJECT
public:
    // A cached token is handed out only while more than this is left of it.
    static constexpr double tokenExpiryMarginSeconds = 30;

    // Starts following the client's events and the restore on the next turn of the event
    // loop, after the composition root has wired the manager in.
    explicit SupabaseAuthSessionManager(SupabaseAuthClient& supabaseClient,
                                        QObject* parent = nullptr);
    ~SupabaseAuthSessionManager() override;

    void signIn(AuthProvider provider, Completion done) override;
    void signInWithEmail(const QString& email, Completion done) override;
    void verifyEmailOTP(const QString& email, const QString& token, Completion done) override;
    void signOut(Completion done) override;
    void currentAccessToken(TokenCompletion done) override;

    // An address the desktop opened in the program. Only the callback of the sign-in this
    // process is waiting for is taken; true when it was. Anything else changes nothing.
    bool handleDeepLink(const QUrl& url);

    bool oauthSignInInProgress() const { return oauthSignInInProgress_; }
    SupabaseAuthClient& supabaseClient() const { return supabaseClient_; }

    static AuthUser mappedUser(const AuthBackendUser& user);

private:
    void startObservingAuthState();
    void bootstrapInitialSession();
    void handleAuthEvent(AuthChangeEvent event, const std::optional<AuthBackendSession>& session);
    void applyAuthenticatedSession(const AuthBackendSession& session,
                                   const std::optional<AuthUser>& user = std::nullopt);
    void writeCache(const AuthBackendSession& session);
    void clearCache();

    SupabaseAuthClient& supabaseClient_;
    std::optional<QString> latestAccessToken_;
    std::optional<double> latestAccessTokenExpiresAt_;
    bool oauthSignInInProgress_ = false;
};

} // namespace rezuror
