#pragma once

#include "account/AuthSessionManaging.h"

namespace rezuror {

// Always signed in as a fixed development account; only a development build ever builds
// it. Its token is whatever the developer put in the environment at launch: no token is
// part of the program.
class DevelopmentBypassAuthSessionManager final : public AuthSessionManaging {
public:
    // The variable that holds the development access token.
    static inline const QString accessTokenVariable =
        QStringLiteral("REZUROR_DEVELOPMENT_ACCESS_TOKEN");

    DevelopmentBypassAuthSessionManager(AuthUser user,
                                        std::optional<QString> developmentAccessToken);

    // The development account the composition root signs in with.
    static AuthUser developmentUser();

    const AuthUser& bypassUser() const { return bypassUser_; }

    void signIn(AuthProvider provider, Completion done) override;
    void signInWithEmail(const QString& email, Completion done) override;
    void verifyEmailOTP(const QString& email, const QString& token, Completion done) override;
    void signOut(Completion done) override;
    void currentAccessToken(TokenCompletion done) override;

private:
    AuthUser bypassUser_;
    std::optional<QString> developmentAccessToken_;
};

} // namespace rezuror
