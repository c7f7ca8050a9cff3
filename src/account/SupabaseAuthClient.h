#pragma once

#include "account/AuthBackendSession.h"
#include "account/AuthLocalStorage.h"
#include "account/AuthProvider.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QTimer;

namespace rezuror {

namespace platform {
class WebAuthenticationSession;
}

// The auth events the client reports, in the order they happen.
enum class AuthChangeEvent {
    initialSession,
    signedIn,
    signedOut,
    tokenRefreshed,
    userUpdated,
    userDeleted,
    passwordRecovery,
    mfaChallengeVerified,
};

// A failed call; `description` is the sentence the sign-in state carries.
struct AuthClientError {
    QString description;
    int httpStatus = 0; // 0: no answer from the service
};

// What a code verification gives back: a session, or only the user.
struct AuthOTPVerification {
    std::optional<AuthBackendSession> session;
    std::optional<AuthBackendUser> user;
};

// A client of the hosted backend's GoTrue-compatible auth HTTP API over QtNetwork: OAuth
// sign-in with PKCE in the browser, e-mail one-time codes, refresh, the user, sign-out.
// The session lives in memory and in the storage (the keyring); storage calls run on a
// worker thread of the client, one at a time in the order they were made, so the GUI
// thread never waits on the keyring. Every completion and signal comes on the GUI thread.
class SupabaseAuthClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl url;               // the backend project's address
        QString publishableKey; // sent as "apikey"
        QUrl redirectURL;       // where the browser sign-in comes back
        bool autoRefreshToken = true;
        // Report the session found in storage at start as the initial session.
        bool emitLocalSessionAsInitialSession = true;
        // A session is refreshed automatically this long before it expires.
        std::chrono::seconds autoRefreshMargin{60};
        // Seconds since 1970; empty: the system clock.
        std::function<double()> now;
        std::chrono::milliseconds requestTimeout{30000};
    };

    using SessionCompletion =
        std::function<void(const std::expected<AuthBackendSession, AuthClientError>&)>;
    using VoidCompletion = std::function<void(const std::expected<void, AuthClientError>&)>;
    using VerifyCompletion =
        std::function<void(const std::expected<AuthOTPVerification, AuthClientError>&)>;
    using UserCompletion =
        std::function<void(const std::expected<AuthBackendUser, AuthClientError>&)>;

    SupabaseAuthClient(Options options, std::shared_ptr<AuthLocalStorage> storage,
                       platform::WebAuthenticationSession& webAuthenticationSession,
                       QObject* parent = nullptr);
    ~SupabaseAuthClient() override;

    const Options& options() const { return options_; }
    double now() const;

    // Loads the stored session (reported as the initial session); the other calls wait
    // for it.
    void start();
    bool hasLoadedStoredSession() const { return loaded_; }

    // What the client holds now; nothing is asked of the service.
    const std::optional<AuthBackendSession>& currentSession() const { return session_; }
    // A valid session: the stored one, refreshed first when it expires within the
    // refresh margin; an error when there is none.
    void session(SessionCompletion done);
    void refreshSession(SessionCompletion done);

    void signInWithOAuth(AuthProvider provider, SessionCompletion done);
    // Asks for a one-time code, creating the user when unknown.
    void signInWithOTP(const QString& email, VoidCompletion done);
    void verifyOTP(const QString& email, const QString& token, VerifyCompletion done);
    void user(UserCompletion done);
    // Ends this device's session only.
    void signOut(VoidCompletion done);
    // Offers an address the desktop opened in the program to the browser sign-in that
    // waits for it; true when it was that sign-in's callback.
    bool handleCallbackURL(const QUrl& url);

    // The storage key of the session ("sb-<project>-auth-token") and of the verifier.
    QString storageKey() const;
    QString codeVerifierStorageKey() const;
    QUrl endpoint(const QString& path, const QUrlQuery& query = {}) const;
    QUrl authorizeURL(AuthProvider provider, const QString& codeChallenge) const;

    static QString makeCodeVerifier();
    static QString codeChallenge(const QString& codeVerifier);

signals:
    void authStateChanged(AuthChangeEvent event, const std::optional<AuthBackendSession>& session);

private:
    using JsonCompletion = std::function<void(const std::expected<QJsonObject, AuthClientError>&)>;

    void send(const QByteArray& verb, const QUrl& url, const std::optional<QJsonObject>& body,
              const QString& bearer, JsonCompletion done);
    template <typename Result>
    void inStorage(std::function<Result(AuthLocalStorage&)> work, std::function<void(Result)> then);
    void whenLoaded(std::function<void()> then);
    void exchangeCodeForSession(const QString& code, SessionCompletion done);
    // Saves and adopts a new session, then reports `event`.
    void adoptSession(const AuthBackendSession& session, AuthChangeEvent event,
                      SessionCompletion done);
    void dropSession(AuthChangeEvent event);
    void scheduleAutoRefresh();

    Options options_;
    std::shared_ptr<AuthLocalStorage> storage_;
    platform::WebAuthenticationSession& webAuthenticationSession_;
    QNetworkAccessManager* network_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
    QThreadPool storageThread_;

    bool started_ = false;
    bool loaded_ = false;
    std::vector<std::function<void()>> loadWaiters_;
    std::optional<AuthBackendSession> session_;
    std::vector<SessionCompletion> refreshWaiters_;
    bool justRefreshed_ = false;
};

} // namespace rezuror
