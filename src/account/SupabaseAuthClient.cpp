/*
 * Talks to the auth service over HTTP and holds one session, in memory and in storage. Requests
 * leave through `send`, which turns a reply into a JSON object or an error. A new session passes
 * through `adoptSession`, which saves it, makes it current and sets the refresh timer;
 * `dropSession` clears all three. Storage work runs on one worker thread and its results return as
 * queued events. Calls that depend on the saved session wait in `whenLoaded` until the first read
 * has ended.
 */
#include "account/SupabaseAuthClient.h"

#include "platform/network/BoundedReplyBody.h"
#include "platform/websession/WebAuthenticationSession.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace rezuror {

namespace {

// The longest answer of the service taken: its documents are a few kilobytes.
constexpr qint64 largestReplyBytes = 1024 * 1024;

// The first key with a non-blank string wins: a blank `msg` beside an `error` of "x" gives "x". A
// body that was not JSON arrives as an empty object and gets the sentence with the status.
QString describeFailure(const QJsonObject& body, int status)
{
    for (const char* key : {"error_description", "msg", "message", "error"}) {
        const QJsonValue value = body.value(QLatin1String(key));
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return value.toString();
    }
    return QStringLiteral("The sign-in service answered with status %1.").arg(status);
}

AuthClientError invalidAnswer()
{
    return {QStringLiteral("The sign-in service sent an answer this version cannot read."), 0};
}

// A refresh token the service refuses will never work again.
bool meansSessionIsGone(const AuthClientError& error)
{
    // A 400 or 401 is a refusal. A 408, 429 or 503 may pass, and 0 stands for an error without an
    // HTTP status, so these keep the session for another try.
    return error.httpStatus >= 400 && error.httpStatus < 500 && error.httpStatus != 408 &&
           error.httpStatus != 429;
}

} // namespace

SupabaseAuthClient::SupabaseAuthClient(Options options, std::shared_ptr<AuthLocalStorage> storage,
                                       platform::WebAuthenticationSession& webAuthenticationSession,
                                       QObject* parent)
    : QObject(parent), options_(std::move(options)), storage_(std::move(storage)),
      webAuthenticationSession_(webAuthenticationSession),
      network_(new QNetworkAccessManager(this)), refreshTimer_(new QTimer(this))
{
    // One worker, so that storage calls keep their order (a save before a later remove).
    storageThread_.setMaxThreadCount(1);
    storageThread_.setExpiryTimeout(-1);
    refreshTimer_->setSingleShot(true);
    connect(refreshTimer_, &QTimer::timeout, this, [this] {
        if (!session_)
            return;
        // Success needs nothing more, as `adoptSession` has set the timer again by then. After a
        // refusal `session_` is already gone, so the retry is left to the other failures.
        refreshSession([this](const std::expected<AuthBackendSession, AuthClientError>& result) {
            // A service that cannot be reached is asked again a little later.
            if (!result && !meansSessionIsGone(result.error()) && session_)
                refreshTimer_->start(std::chrono::seconds(10));
        });
    });
}

SupabaseAuthClient::~SupabaseAuthClient()
{
    // Storage calls in flight end before the client goes; their results are then dropped
    // with this object's posted events.
    storageThread_.waitForDone();
}

// Seconds since the epoch, the unit `expiresAt` is compared in; `options_.now` replaces the clock
// when it is set.
double SupabaseAuthClient::now() const
{
    if (options_.now)
        return options_.now();
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Runs `work` on the storage worker and passes its result to `then` on this object's thread. The
// result travels as a queued event, so `then` runs later from the event loop. An empty `then` is
// allowed. `Result` cannot be void because it is held in a variable, which is why removals return
// a bool.
template <typename Result>
void SupabaseAuthClient::inStorage(std::function<Result(AuthLocalStorage&)> work,
                                   std::function<void(Result)> then)
{
    std::shared_ptr<AuthLocalStorage> storage = storage_;
    QPointer<SupabaseAuthClient> self(this);
    storageThread_.start([storage, self, work = std::move(work), then = std::move(then)]() mutable {
        Result result = work(*storage);
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, then = std::move(then), result = std::move(result)]() mutable {
                if (self && then)
                    then(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

void SupabaseAuthClient::start()
{
    if (started_)
        return;
    started_ = true;
    const QString key = storageKey();
    inStorage<std::optional<QByteArray>>(
        [key](AuthLocalStorage& storage) { return storage.retrieve(key); },
        [this](std::optional<QByteArray> bytes) {
            // Without stored bytes `session_` stays empty but still counts as loaded, so waiting
            // callers get the missing-session error.
            if (bytes)
                session_ = AuthBackendSession::fromStorageBytes(*bytes);
            // Set before the waiters run, so that one calling `whenLoaded` again goes straight
            // through.
            loaded_ = true;
            scheduleAutoRefresh();
            if (options_.emitLocalSessionAsInitialSession)
                emit authStateChanged(AuthChangeEvent::initialSession, session_);
            auto waiters = std::move(loadWaiters_);
            loadWaiters_.clear();
            for (auto& waiter : waiters)
                waiter();
        });
}

// Once the first read is done, `then` runs before this call returns; until then it is queued, and
// the read is started if nobody has done so.
void SupabaseAuthClient::whenLoaded(std::function<void()> then)
{
    if (loaded_) {
        then();
        return;
    }
    loadWaiters_.push_back(std::move(then));
    start();
}

void SupabaseAuthClient::session(SessionCompletion done)
{
    whenLoaded([this, done = std::move(done)] {
        if (!session_) {
            done(std::unexpected(AuthClientError{QStringLiteral("Auth session missing!"), 0}));
            return;
        }
        // With a margin of 30 seconds, a token with 31 seconds left is handed out at once, while
        // one with exactly 30 left is refreshed first.
        if (session_->expiresAt - now() > static_cast<double>(options_.autoRefreshMargin.count())) {
            done(*session_);
            return;
        }
        refreshSession(done);
    });
}

// Trades the refresh token for a new session, one request at a time. `refreshWaiters_` is both the
// list of callers and the mark of a request in flight: it stays filled from the first caller until
// `finish`, including while `adoptSession` saves.
void SupabaseAuthClient::refreshSession(SessionCompletion done)
{
    whenLoaded([this, done = std::move(done)] {
        if (!session_) {
            done(std::unexpected(AuthClientError{QStringLiteral("Auth session missing!"), 0}));
            return;
        }
        refreshWaiters_.push_back(done);
        if (refreshWaiters_.size() > 1)
            return; // one refresh answers every caller waiting for it
        // Kept to match a refusal to its session: if a new sign-in replaced `session_` meanwhile,
        // the tokens differ and the new session stays.
        const QString refreshToken = session_->refreshToken;
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        send("POST", endpoint(QStringLiteral("/token"), query),
             QJsonObject{{QStringLiteral("refresh_token"), refreshToken}}, options_.publishableKey,
             [this, refreshToken](const std::expected<QJsonObject, AuthClientError>& answer) {
                 const auto finish =
                     [this](const std::expected<AuthBackendSession, AuthClientError>& result) {
                         // The list is emptied before the callbacks run, so one that asks for
                         // another refresh starts a new round with its own request.
                         auto waiters = std::move(refreshWaiters_);
                         refreshWaiters_.clear();
                         for (auto& waiter : waiters)
                             waiter(result);
                     };
                 if (!answer) {
                     // Only the session this refresh was for is dropped.
                     if (meansSessionIsGone(answer.error()) && session_ &&
                         session_->refreshToken == refreshToken)
                         dropSession(AuthChangeEvent::signedOut);
                     finish(std::unexpected(answer.error()));
                     return;
                 }
                 const auto refreshed = AuthBackendSession::fromJson(*answer, now());
                 if (!refreshed) {
                     finish(std::unexpected(invalidAnswer()));
                     return;
                 }
                 adoptSession(*refreshed, AuthChangeEvent::tokenRefreshed, finish);
             });
    });
}

// Runs the PKCE sign-in: put a fresh verifier in storage, open the provider's page with its
// challenge, then trade the returned code for a session. The page opens after the storage call has
// ended, so the write comes before the read in `exchangeCodeForSession`.
void SupabaseAuthClient::signInWithOAuth(AuthProvider provider, SessionCompletion done)
{
    const QString verifier = makeCodeVerifier();
    const QString verifierKey = codeVerifierStorageKey();
    inStorage<bool>(
        [verifierKey, verifier](AuthLocalStorage& storage) {
            return storage.store(verifierKey, verifier.toUtf8()).has_value();
        },
        [this, provider, verifier, verifierKey, done = std::move(done)](bool) {
            // A verifier belongs to one sign-in, so it is removed on failure as well as after the
            // exchange, but not before, because the exchange reads it from storage.
            const auto forgetVerifier = [this, verifierKey] {
                inStorage<bool>(
                    [verifierKey](AuthLocalStorage& storage) {
                        storage.remove(verifierKey);
                        return true;
                    },
                    {});
            };
            webAuthenticationSession_.start(
                authorizeURL(provider, codeChallenge(verifier)), options_.redirectURL,
                [this, verifierKey, forgetVerifier, done](
                    const std::expected<QUrl, platform::WebAuthenticationSessionError>& callback) {
                    if (!callback) {
                        forgetVerifier();
                        done(std::unexpected(AuthClientError{callback.error().description(), 0}));
                        return;
                    }
                    const QUrlQuery query(*callback);
                    const QString code = query.queryItemValue(QStringLiteral("code"));
                    // Without a code the callback is a refusal; its description is preferred, with
                    // the short `error` value as the fallback.
                    if (code.isEmpty()) {
                        forgetVerifier();
                        QString reason = query.queryItemValue(QStringLiteral("error_description"),
                                                              QUrl::FullyDecoded);
                        if (reason.isEmpty())
                            reason =
                                query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
                        done(std::unexpected(AuthClientError{reason, 0}));
                        return;
                    }
                    exchangeCodeForSession(code, [forgetVerifier, done](const auto& result) {
                        forgetVerifier();
                        done(result);
                    });
                });
        });
}

// Reads the stored verifier, posts it with the code and adopts the session in the answer. With no
// verifier it fails before a request goes out.
void SupabaseAuthClient::exchangeCodeForSession(const QString& code, SessionCompletion done)
{
    const QString verifierKey = codeVerifierStorageKey();
    inStorage<std::optional<QByteArray>>(
        [verifierKey](AuthLocalStorage& storage) { return storage.retrieve(verifierKey); },
        [this, code, done = std::move(done)](std::optional<QByteArray> verifier) {
            if (!verifier) {
                done(std::unexpected(AuthClientError{
                    QStringLiteral("The sign-in has no code verifier; start it again."), 0}));
                return;
            }
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("pkce"));
            send("POST", endpoint(QStringLiteral("/token"), query),
                 QJsonObject{{QStringLiteral("auth_code"), code},
                             {QStringLiteral("code_verifier"), QString::fromUtf8(*verifier)}},
                 options_.publishableKey,
                 [this, done](const std::expected<QJsonObject, AuthClientError>& answer) {
                     if (!answer) {
                         done(std::unexpected(answer.error()));
                         return;
                     }
                     const auto session = AuthBackendSession::fromJson(*answer, now());
                     if (!session) {
                         done(std::unexpected(invalidAnswer()));
                         return;
                     }
                     adoptSession(*session, AuthChangeEvent::signedIn, done);
                 });
        });
}

void SupabaseAuthClient::signInWithOTP(const QString& email, VoidCompletion done)
{
    send("POST", endpoint(QStringLiteral("/otp")),
         QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("create_user"), true}},
         options_.publishableKey,
         [done = std::move(done)](const std::expected<QJsonObject, AuthClientError>& answer) {
             // A 2xx status is enough and the body is ignored, since the session comes later, from
             // `verifyOTP`.
             if (!answer)
                 done(std::unexpected(answer.error()));
             else
                 done({});
         });
}

void SupabaseAuthClient::verifyOTP(const QString& email, const QString& token,
                                   VerifyCompletion done)
{
    send("POST", endpoint(QStringLiteral("/verify")),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("email")},
                     {QStringLiteral("email"), email},
                     {QStringLiteral("token"), token}},
         options_.publishableKey,
         [this, done = std::move(done)](const std::expected<QJsonObject, AuthClientError>& answer) {
             if (!answer) {
                 done(std::unexpected(answer.error()));
                 return;
             }
             // An answer with an access token is a whole session and is adopted. One without it
             // describes only a user, either under `user` or as the entire object; the result then
             // has no session and `session_` stays as it was.
             if (answer->contains(QStringLiteral("access_token"))) {
                 const auto session = AuthBackendSession::fromJson(*answer, now());
                 if (!session) {
                     done(std::unexpected(invalidAnswer()));
                     return;
                 }
                 adoptSession(
                     *session, AuthChangeEvent::signedIn,
                     [done](const std::expected<AuthBackendSession, AuthClientError>& adopted) {
                         if (!adopted)
                             done(std::unexpected(adopted.error()));
                         else
                             done(AuthOTPVerification{*adopted, adopted->user});
                     });
                 return;
             }
             const QJsonObject userObject = answer->contains(QStringLiteral("user"))
                                                ? answer->value(QStringLiteral("user")).toObject()
                                                : *answer;
             const auto user = AuthBackendUser::fromJson(userObject);
             if (!user) {
                 done(std::unexpected(invalidAnswer()));
                 return;
             }
             done(AuthOTPVerification{std::nullopt, *user});
         });
}

void SupabaseAuthClient::user(UserCompletion done)
{
    // Going through `session` refreshes a token that is about to expire before it serves as the
    // bearer.
    session([this, done = std::move(done)](
                const std::expected<AuthBackendSession, AuthClientError>& session) {
        if (!session) {
            done(std::unexpected(session.error()));
            return;
        }
        send("GET", endpoint(QStringLiteral("/user")), std::nullopt, session->accessToken,
             [done](const std::expected<QJsonObject, AuthClientError>& answer) {
                 if (!answer) {
                     done(std::unexpected(answer.error()));
                     return;
                 }
                 const auto user = AuthBackendUser::fromJson(*answer);
                 if (!user)
                     done(std::unexpected(invalidAnswer()));
                 else
                     done(*user);
             });
    });
}

void SupabaseAuthClient::signOut(VoidCompletion done)
{
    whenLoaded([this, done = std::move(done)] {
        // Even without a session the stored entry is removed and the signed-out event emitted, so
        // listeners get their answer in this case too.
        if (!session_) {
            dropSession(AuthChangeEvent::signedOut);
            done({});
            return;
        }
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("scope"), QStringLiteral("local"));
        send("POST", endpoint(QStringLiteral("/logout"), query), std::nullopt,
             session_->accessToken,
             [this, done](const std::expected<QJsonObject, AuthClientError>& answer) {
                 // A session the service no longer knows is signed out all the same.
                 const bool gone = !answer && (answer.error().httpStatus == 401 ||
                                               answer.error().httpStatus == 403 ||
                                               answer.error().httpStatus == 404);
                 // Other failures, such as a lost connection or a 500, leave the session in place
                 // so that the caller can try again.
                 if (!answer && !gone) {
                     done(std::unexpected(answer.error()));
                     return;
                 }
                 dropSession(AuthChangeEvent::signedOut);
                 done({});
             });
    });
}

bool SupabaseAuthClient::handleCallbackURL(const QUrl& url)
{
    return webAuthenticationSession_.handleOpenedURL(url);
}

// Makes a session current in a fixed order: save, replace `session_`, set the timer, emit, call
// `done`. A failed save stops there: the previous session stays, no event is emitted and `done`
// gets the storage error with status 0.
void SupabaseAuthClient::adoptSession(const AuthBackendSession& session, AuthChangeEvent event,
                                      SessionCompletion done)
{
    const QString key = storageKey();
    const QByteArray bytes = session.storageBytes();
    inStorage<std::expected<void, AuthKeyringError>>(
        [key, bytes](AuthLocalStorage& storage) { return storage.store(key, bytes); },
        [this, session, event,
         done = std::move(done)](std::expected<void, AuthKeyringError> saved) {
            if (!saved) {
                if (done)
                    done(std::unexpected(AuthClientError{saved.error().description(), 0}));
                return;
            }
            session_ = session;
            // Holds just for the next call, where it switches on the five-second minimum.
            justRefreshed_ = event == AuthChangeEvent::tokenRefreshed;
            scheduleAutoRefresh();
            justRefreshed_ = false;
            emit authStateChanged(event, session_);
            if (done)
                done(session);
        });
}

// Memory and timer are cleared at once, while the removal is queued. The single worker runs it
// after saves queued earlier and before later ones, so it cannot erase a session adopted
// afterwards.
void SupabaseAuthClient::dropSession(AuthChangeEvent event)
{
    session_.reset();
    refreshTimer_->stop();
    const QString key = storageKey();
    inStorage<bool>(
        [key](AuthLocalStorage& storage) {
            storage.remove(key);
            return true;
        },
        {});
    emit authStateChanged(event, std::nullopt);
}

// Sets the timer for the next refresh, or leaves it stopped when there is nothing to refresh. With
// a margin of 30 seconds, 3600 left gives 3570 and 20 left gives 10. A token 8 seconds past its
// expiry gives -4, which becomes 0, or 5 right after a refresh.
void SupabaseAuthClient::scheduleAutoRefresh()
{
    refreshTimer_->stop();
    if (!options_.autoRefreshToken || !session_)
        return;
    const double remaining = session_->expiresAt - now();
    const double margin = static_cast<double>(options_.autoRefreshMargin.count());
    // A token that lives shorter than the margin is refreshed halfway through its life,
    // and a refreshed one not before a few seconds have passed: a service that hands out
    // short or already expired tokens gets no stream of refreshes.
    double seconds = remaining > margin ? remaining - margin : remaining / 2.0;
    if (justRefreshed_)
        seconds = std::max(seconds, 5.0);
    // The upper bound, nearly 25 days, keeps the cast to int in range; a token that lives longer
    // is just refreshed earlier.
    const double milliseconds =
        std::clamp(seconds * 1000.0, 0.0, static_cast<double>(std::numeric_limits<int>::max()));
    refreshTimer_->start(static_cast<int>(milliseconds));
}

// Sends one request and checks the outcome in order: ended by the body limits, no HTTP status, a
// status outside 200 to 299, success. Only the third gives an error with a status other than 0,
// which `meansSessionIsGone` and `signOut` rely on.
void SupabaseAuthClient::send(const QByteArray& verb, const QUrl& url,
                              const std::optional<QJsonObject>& body, const QString& bearer,
                              JsonCompletion done)
{
    QNetworkRequest request(url);
    request.setRawHeader("apikey", options_.publishableKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    request.setRawHeader("Accept", "application/json");
    // Tokens never follow a redirect to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(options_.requestTimeout.count()));
    QByteArray payload;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    QNetworkReply* reply = network_->sendCustomRequest(request, verb, payload);
    // The service's answers are small JSON documents; a larger or endless one, or one that
    // trickles, is ended rather than held.
    auto* bounded =
        new platform::BoundedReplyBody(reply, largestReplyBytes, options_.requestTimeout);
    // With `this` as the context object the callback is dropped when the client is destroyed, so
    // completions may use the client.
    connect(reply, &QNetworkReply::finished, this, [reply, bounded, done = std::move(done)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = bounded->takeBody();
        if (const auto endedBy = bounded->endedBy()) {
            done(std::unexpected(AuthClientError{URLLoadingError::fixedMessage(*endedBy), 0}));
            return;
        }
        // An empty or non-JSON body becomes an empty object, not an error. A bare 2xx therefore
        // succeeds, and callers that need fields must check for them.
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        if (status == 0) {
            done(std::unexpected(AuthClientError{reply->errorString(), 0}));
            return;
        }
        // A 3xx also fails here, because redirects are not followed.
        if (status < 200 || status >= 300) {
            done(std::unexpected(AuthClientError{describeFailure(object, status), status}));
            return;
        }
        done(object);
    });
}

// Only the first label of the host enters the key: `localhost` gives `sb-localhost-auth-token`.
// Another form would leave sessions saved under the old key unfound.
QString SupabaseAuthClient::storageKey() const
{
    const QString host = options_.url.host();
    return QStringLiteral("sb-") + host.section(QLatin1Char('.'), 0, 0) +
           QStringLiteral("-auth-token");
}

QString SupabaseAuthClient::codeVerifierStorageKey() const
{
    return storageKey() + QStringLiteral("-code-verifier");
}

QUrl SupabaseAuthClient::endpoint(const QString& path, const QUrlQuery& query) const
{
    QUrl url = options_.url;
    QString base = url.path();
    // Trailing slashes are cut so that the join has exactly one: `/base/` with `/token` becomes
    // `/base/auth/v1/token`.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + QStringLiteral("/auth/v1") + path);
    url.setQuery(query);
    url.setFragment(QString());
    return url;
}

// Carries the challenge and not the verifier, which goes out later in the body of the exchange.
// `redirect_to` must stay the same URL that `signInWithOAuth` hands to the browser session.
QUrl SupabaseAuthClient::authorizeURL(AuthProvider provider, const QString& challenge) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("provider"), toRawValue(provider));
    query.addQueryItem(QStringLiteral("redirect_to"), options_.redirectURL.toString());
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    return endpoint(QStringLiteral("/authorize"), query);
}

QString SupabaseAuthClient::makeCodeVerifier()
{
    // 32 bytes from the operating system's generator: 43 characters of base64url.
    QByteArray bytes(32, Qt::Uninitialized);
    // The length counts 32-bit words, so 32 / 4 = 8 fills the array; a size that is no multiple of
    // four would leave its last bytes unset.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / 4);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Hashes the verifier's text, not the 32 random bytes behind it, because that text is what the
// exchange sends for comparison. The 32-byte digest also gives 43 characters without padding.
QString SupabaseAuthClient::codeChallenge(const QString& codeVerifier)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(codeVerifier.toUtf8(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace rezuror
