#pragma once

#include "support/LocalHttpServer.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace rezuror::test {

// A stand-in of the hosted backend's auth service on 127.0.0.1, speaking its HTTP API:
// authorize (a redirect to the callback with a code), the token endpoint (the PKCE grant,
// which checks base64url(SHA-256(verifier)) against the challenge of the authorize
// request, and the refresh grant, which rotates the refresh token), the e-mail code
// request and verification, the user and logout. Every call needs the publishable key.
// Tokens live `tokenLifetimeSeconds`.
class FakeAuthService {
public:
    static inline const QString publishableKey =
        QStringLiteral("sb_publishable_test_key_for_loopback");
    static inline const QString userID = QStringLiteral("6b1d2e3f-4a5b-4c6d-8e9f-a0b1c2d3e4f5");
    static inline const QString userEmail = QStringLiteral("ada@example.com");
    static inline const QString otpCode = QStringLiteral("123456");

    FakeAuthService();
    bool listen();
    QUrl url() const; // the project address: http://127.0.0.1:<port>

    void setTokenLifetimeSeconds(int seconds);
    // Moves the service's clock, with which it dates the expiry of new tokens.
    void setClockOffsetSeconds(qint64 seconds);
    void setUserMetadata(const QJsonObject& metadata);
    // Code verification answers with the user only, without a session.
    void setVerifyAnswersUserOnly(bool userOnly);
    // Logout answers with this status (default 204).
    void setLogoutStatus(int status);

    LocalHttpServer& server() { return server_; }
    // Requests whose path ends with `endpoint` ("/token", "/otp", …), and among token
    // requests the ones of a grant.
    std::vector<HttpRequest> requestsTo(const QString& endpoint) const;
    std::vector<HttpRequest> tokenRequests(const QString& grantType) const;
    // PKCE exchanges that the service refused because the verifier did not match.
    int refusedVerifierCount() const;
    // The access tokens the service would accept right now.
    bool acceptsAccessToken(const QString& token) const;
    QString latestAccessToken() const;
    QString latestRefreshToken() const;
    // Every access token the service handed out, the first first.
    std::vector<QString> issuedAccessTokens() const;

private:
    struct State {
        mutable std::mutex mutex;
        int lifetime = 3600;
        qint64 clockOffset = 0;
        QJsonObject metadata;
        bool verifyUserOnly = false;
        int logoutStatus = 204;
        int counter = 0;
        int refusedVerifiers = 0;
        std::map<QString, QString> challengeByCode;
        std::set<QString> refreshTokens;
        std::set<QString> accessTokens;
        std::vector<QString> issuedAccess;
        QString latestAccess;
        QString latestRefresh;
        QString otpEmail;
    };

    static HttpResponse sessionAnswer(State& state);
    static QJsonObject userObject(const State& state);

    LocalHttpServer server_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace rezuror::test
