/*
 * Answers sign-in requests over a local HTTP server so that tests can steer the answers and
 * inspect what was asked. The constructor registers the endpoint handlers, which share one
 * mutex-guarded state: authorize files a challenge under a new code, the token endpoint trades
 * that code or a refresh token for a session, and user and logout look access tokens up in the
 * same state. The e-mail path runs from otp, which remembers the address, to verify, which
 * compares with it. Setters shape later answers, and getters return copies of what was recorded.
 */
#include "account/FakeAuthService.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>

namespace rezuror::test {

namespace {

HttpResponse jsonAnswer(const QJsonObject& object, int status = 200)
{
    return HttpResponse::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

HttpResponse failure(int status, const QString& error, const QString& description)
{
    return jsonAnswer(
        {{QStringLiteral("error"), error}, {QStringLiteral("error_description"), description}},
        status);
}

// A body that is not a JSON object parses to an empty one, so its fields read as empty strings and
// the handlers' own checks refuse it.
QJsonObject bodyOf(const HttpRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

QString bearerOf(const HttpRequest& request)
{
    // Cutting 7 characters removes `Bearer `, so `Bearer access-2` gives `access-2`. Any other
    // header gives a null string, which matches no issued token.
    const QByteArray header = request.header("Authorization");
    return header.startsWith("Bearer ") ? QString::fromUtf8(header.mid(7)) : QString();
}

} // namespace

FakeAuthService::FakeAuthService()
{
    // The handlers capture this shared pointer by value instead of `this`, so the state lives as
    // long as a handler that uses it.
    auto state = state_;
    // Wraps a handler so that a request without the right `apikey` gets 401 before the handler
    // runs and changes any state.
    const auto keyed = [](std::function<HttpResponse(const HttpRequest&)> handler) {
        return [handler](const HttpRequest& request) {
            if (request.header("apikey") != publishableKey.toUtf8())
                return jsonAnswer({{QStringLiteral("message"), QStringLiteral("Invalid API key")}},
                                  401);
            return handler(request);
        };
    };

    // The authorize request comes from the browser, which sends no key.
    server_.route("GET", QStringLiteral("/auth/v1/authorize"), [state](const HttpRequest& request) {
        // Fully decoded, so that `rezuror%3A%2F%2Fauth%2Fcallback` compares equal to the plain
        // address below.
        const QString redirect =
            request.query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded);
        const QString challenge = request.query.queryItemValue(QStringLiteral("code_challenge"));
        if (request.query.queryItemValue(QStringLiteral("provider")) != QLatin1String("google") ||
            request.query.queryItemValue(QStringLiteral("code_challenge_method")) !=
                QLatin1String("s256") ||
            challenge.isEmpty() || redirect != QLatin1String("rezuror://auth/callback"))
            return failure(400, QStringLiteral("invalid_request"),
                           QStringLiteral("bad authorize request"));
        std::lock_guard lock(state->mutex);
        // Codes and sessions draw on one counter: after `code-1`, the first session is `access-2`
        // with `refresh-2`.
        const QString code = QStringLiteral("code-%1").arg(++state->counter);
        state->challengeByCode[code] = challenge;
        HttpResponse response = HttpResponse::withStatus(302);
        response.withHeader("Location", (redirect + QStringLiteral("?code=") + code).toUtf8());
        return response;
    });

    server_.route(
        "POST", QStringLiteral("/auth/v1/token"), keyed([state](const HttpRequest& request) {
            const QJsonObject body = bodyOf(request);
            const QString grant = request.query.queryItemValue(QStringLiteral("grant_type"));
            std::lock_guard lock(state->mutex);
            if (grant == QLatin1String("pkce")) {
                const QString code = body.value(QStringLiteral("auth_code")).toString();
                const QString verifier = body.value(QStringLiteral("code_verifier")).toString();
                const auto found = state->challengeByCode.find(code);
                if (found == state->challengeByCode.end())
                    return failure(400, QStringLiteral("invalid_grant"),
                                   QStringLiteral("unknown code"));
                // Copied before the erase, which invalidates `found`. Erasing ahead of the check
                // also means that a wrong verifier uses the code up.
                const QString expected = found->second;
                state->challengeByCode.erase(found); // a code works once
                // The 32 hash bytes become 43 base64url characters once the trailing `=` is
                // dropped. The challenge has to arrive in this same form, since the two are
                // compared as text.
                const QString actual = QString::fromLatin1(
                    QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
                // 43 characters is the shortest verifier PKCE allows. A shorter one is refused and
                // counted even if its hash matches.
                if (verifier.size() < 43 || actual != expected) {
                    ++state->refusedVerifiers;
                    return failure(
                        400, QStringLiteral("invalid_grant"),
                        QStringLiteral(
                            "code challenge does not match previously saved code verifier"));
                }
                return sessionAnswer(*state);
            }
            if (grant == QLatin1String("refresh_token")) {
                const QString refresh = body.value(QStringLiteral("refresh_token")).toString();
                // Erasing is lookup and rotation in one: it returns 0 for an unknown or already
                // used token, and a token that passes is gone before its successor is made. Access
                // tokens issued earlier stay accepted.
                if (state->refreshTokens.erase(refresh) == 0)
                    return failure(400, QStringLiteral("invalid_grant"),
                                   QStringLiteral("Invalid Refresh Token"));
                return sessionAnswer(*state);
            }
            return failure(400, QStringLiteral("unsupported_grant_type"), grant);
        }));

    server_.route("POST", QStringLiteral("/auth/v1/otp"),
                  keyed([state](const HttpRequest& request) {
                      const QJsonObject body = bodyOf(request);
                      // `create_user` has to be the JSON value true. Trimming serves just the
                      // emptiness test; the address is stored below with its spaces.
                      if (body.value(QStringLiteral("create_user")) != QJsonValue(true) ||
                          body.value(QStringLiteral("email")).toString().trimmed().isEmpty())
                          return failure(400, QStringLiteral("validation_failed"),
                                         QStringLiteral("email required"));
                      std::lock_guard lock(state->mutex);
                      state->otpEmail = body.value(QStringLiteral("email")).toString();
                      return jsonAnswer({});
                  }));

    server_.route(
        "POST", QStringLiteral("/auth/v1/verify"), keyed([state](const HttpRequest& request) {
            const QJsonObject body = bodyOf(request);
            std::lock_guard lock(state->mutex);
            // The address must equal the stored one character for character, spaces included.
            // Neither a wrong nor a right code clears the stored address, so a test can fail once
            // and then verify with the right code.
            if (body.value(QStringLiteral("type")).toString() != QLatin1String("email") ||
                body.value(QStringLiteral("email")).toString() != state->otpEmail ||
                body.value(QStringLiteral("token")).toString() != otpCode)
                return jsonAnswer(
                    {{QStringLiteral("code"), 403},
                     {QStringLiteral("msg"), QStringLiteral("Token has expired or is invalid")}},
                    403);
            // This branch creates no tokens, so the caller gets a user without a session.
            if (state->verifyUserOnly)
                return jsonAnswer(userObject(*state));
            return sessionAnswer(*state);
        }));

    server_.route(
        "GET", QStringLiteral("/auth/v1/user"), keyed([state](const HttpRequest& request) {
            std::lock_guard lock(state->mutex);
            // Membership in the set is the whole test. Expiry is not looked at, so moving the
            // clock invalidates no token here.
            if (!state->accessTokens.count(bearerOf(request)))
                return jsonAnswer({{QStringLiteral("msg"), QStringLiteral("invalid JWT")}}, 401);
            return jsonAnswer(userObject(*state));
        }));

    server_.route(
        "POST", QStringLiteral("/auth/v1/logout"), keyed([state](const HttpRequest& request) {
            std::lock_guard lock(state->mutex);
            if (request.query.queryItemValue(QStringLiteral("scope")) != QLatin1String("local"))
                return failure(400, QStringLiteral("invalid_request"), QStringLiteral("scope"));
            // A configured failure returns before any token is touched, so the session stays
            // usable. A configured status below 300 is not sent as such: success answers 204.
            if (state->logoutStatus >= 300)
                return jsonAnswer({{QStringLiteral("msg"), QStringLiteral("logout failed")}},
                                  state->logoutStatus);
            if (!state->accessTokens.erase(bearerOf(request)))
                return jsonAnswer({{QStringLiteral("msg"), QStringLiteral("invalid JWT")}}, 401);
            // Logout ends one access token but clears the refresh tokens of every session, so none
            // of them can be renewed afterwards.
            state->refreshTokens.clear();
            return HttpResponse::withStatus(204);
        }));
}

bool FakeAuthService::listen()
{
    return server_.listen();
}

QUrl FakeAuthService::url() const
{
    QUrl url = server_.url();
    // Without a path, callers can append their own, such as `/auth/v1/logout`.
    url.setPath(QString());
    return url;
}

void FakeAuthService::setTokenLifetimeSeconds(int seconds)
{
    std::lock_guard lock(state_->mutex);
    state_->lifetime = seconds;
}

void FakeAuthService::setClockOffsetSeconds(qint64 seconds)
{
    std::lock_guard lock(state_->mutex);
    state_->clockOffset = seconds;
}

void FakeAuthService::setUserMetadata(const QJsonObject& metadata)
{
    std::lock_guard lock(state_->mutex);
    state_->metadata = metadata;
}

void FakeAuthService::setVerifyAnswersUserOnly(bool userOnly)
{
    std::lock_guard lock(state_->mutex);
    state_->verifyUserOnly = userOnly;
}

void FakeAuthService::setLogoutStatus(int status)
{
    std::lock_guard lock(state_->mutex);
    state_->logoutStatus = status;
}

std::vector<HttpRequest> FakeAuthService::requestsTo(const QString& endpoint) const
{
    std::vector<HttpRequest> matching;
    for (const HttpRequest& request : server_.requests()) {
        if (request.path.endsWith(endpoint))
            matching.push_back(request);
    }
    return matching;
}

std::vector<QString> FakeAuthService::issuedAccessTokens() const
{
    std::lock_guard lock(state_->mutex);
    // This list keeps tokens that logout has removed from `accessTokens`, so it serves as history
    // and not as a test of validity.
    return state_->issuedAccess;
}

std::vector<HttpRequest> FakeAuthService::tokenRequests(const QString& grantType) const
{
    std::vector<HttpRequest> matching;
    for (const HttpRequest& request : requestsTo(QStringLiteral("/token"))) {
        if (request.query.queryItemValue(QStringLiteral("grant_type")) == grantType)
            matching.push_back(request);
    }
    return matching;
}

int FakeAuthService::refusedVerifierCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->refusedVerifiers;
}

bool FakeAuthService::acceptsAccessToken(const QString& token) const
{
    std::lock_guard lock(state_->mutex);
    return state_->accessTokens.count(token) > 0;
}

QString FakeAuthService::latestAccessToken() const
{
    std::lock_guard lock(state_->mutex);
    return state_->latestAccess;
}

QString FakeAuthService::latestRefreshToken() const
{
    std::lock_guard lock(state_->mutex);
    return state_->latestRefresh;
}

QJsonObject FakeAuthService::userObject(const State& state)
{
    return {{QStringLiteral("id"), userID},
            {QStringLiteral("email"), userEmail},
            {QStringLiteral("user_metadata"), state.metadata}};
}

// Call this with the state's mutex held. It does not lock by itself, and the mutex is not
// recursive, so locking here would deadlock the handlers that call it.
HttpResponse FakeAuthService::sessionAnswer(State& state)
{
    const int serial = ++state.counter;
    state.latestAccess = QStringLiteral("access-%1").arg(serial);
    state.latestRefresh = QStringLiteral("refresh-%1").arg(serial);
    state.accessTokens.insert(state.latestAccess);
    state.issuedAccess.push_back(state.latestAccess);
    state.refreshTokens.insert(state.latestRefresh);
    // With a lifetime of 3600 and an offset of 3570, `expires_at` is the real time plus 7170,
    // while `expires_in` stays 3600.
    const qint64 now = QDateTime::currentSecsSinceEpoch() + state.clockOffset;
    return jsonAnswer({{QStringLiteral("access_token"), state.latestAccess},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("expires_in"), state.lifetime},
                       {QStringLiteral("expires_at"), static_cast<double>(now + state.lifetime)},
                       {QStringLiteral("refresh_token"), state.latestRefresh},
                       {QStringLiteral("user"), userObject(state)}});
}

} // namespace rezuror::test
