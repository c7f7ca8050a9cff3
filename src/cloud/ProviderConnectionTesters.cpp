/*
 * Checks a provider key by sending one authorised request and judging the outcome. The resolver
 * holds one tester per provider, all on the same network session; a tester builds the request, and
 * `providerConnectionTestResult` turns the reply or the loading error into a message and a reason.
 * It looks only at the error code or the HTTP status, taking the specific cases first and the
 * general one last.
 */
#include "cloud/ProviderConnectionTesters.h"

#include "platform/network/NetworkSession.h"

#include <QCoreApplication>

namespace rezuror {

namespace {

using Reason = ProviderConnectionFailureReason;

ProviderConnectionTestResult failed(QString message, Reason::Kind kind, int statusCode = 0)
{
    return {false, std::move(message), Reason{kind, statusCode}};
}

QUrl withQuery(QUrl url, const QString& query)
{
    url.setQuery(query);
    return url;
}

} // namespace

ProviderConnectionTestResult providerConnectionTestResult(const platform::HTTPResult& reply,
                                                          bool forbiddenMeansRejectedKey)
{
    if (!reply) {
        if (reply.error().code == URLLoadingError::Code::timedOut) {
            return failed(QStringLiteral("Connection test failed. Request timed out."),
                          Reason::Kind::timeout);
        }
        if (reply.error().code == URLLoadingError::Code::badServerResponse) {
            return failed(QStringLiteral("Connection test failed. Invalid provider response."),
                          Reason::Kind::invalidResponse);
        }
        // The remaining loading errors are all reported as a network problem, whatever their code.
        return failed(QStringLiteral("Connection test failed. Check your network and try again."),
                      Reason::Kind::network);
    }
    const int status = reply->statusCode;
    if (status >= 200 && status <= 299) {
        return {true, QStringLiteral("Connection successful. API key is valid."), std::nullopt};
    }
    // With the flag set, a 403 means a rejected key; otherwise it falls through to the general
    // case, as `provider` with status 403.
    if (status == 401 || (status == 403 && forbiddenMeansRejectedKey)) {
        return failed(QStringLiteral("Connection failed. API key was rejected."),
                      Reason::Kind::invalidCredentials);
    }
    if (status == 429) {
        return failed(QStringLiteral("Connection failed (429)."), Reason::Kind::rateLimited);
    }
    // Redirects, other client errors and server errors land here: 500 gives "Connection failed
    // (500)." and a reason with status 500.
    return failed(QStringLiteral("Connection failed (") + QString::number(status) +
                      QStringLiteral(")."),
                  Reason::Kind::provider, status);
}

HTTPProviderConnectionTester::HTTPProviderConnectionTester(
    std::shared_ptr<platform::NetworkSession> session, QUrl endpoint,
    QByteArray authorizationScheme, bool forbiddenMeansRejectedKey,
    std::chrono::milliseconds timeout)
    : session_(std::move(session)), endpoint_(std::move(endpoint)),
      authorizationScheme_(std::move(authorizationScheme)),
      forbiddenMeansRejectedKey_(forbiddenMeansRejectedKey), timeout_(timeout)
{
}

void HTTPProviderConnectionTester::testConnection(
    const QString& apiKey, std::function<void(ProviderConnectionTestResult)> completion)
{
    // The callback below keeps its own copy of the flag and does not refer to the tester, so it
    // does not need the tester to exist when the reply comes.
    platform::HTTPRequest request;
    request.url = endpoint_;
    // The scheme is joined to the key as it stands, so it must bring its own trailing space where
    // the provider expects one.
    request.headers = {{"Authorization", authorizationScheme_ + apiKey.toUtf8()},
                       {"Accept", "application/json"}};
    request.timeout = timeout_;
    // The total is bounded as well, so a reply arriving in small pieces cannot stretch the test
    // past the timeout.
    request.totalTimeout = timeout_;
    // The completion comes back on the GUI thread, where the application object lives; the
    // body of the reply is never looked at.
    session_->send(std::move(request), QCoreApplication::instance(),
                   [completion = std::move(completion),
                    forbidden = forbiddenMeansRejectedKey_](const platform::HTTPResult& reply) {
                       completion(providerConnectionTestResult(reply, forbidden));
                   });
}

// `session` is copied into each tester rather than moved, since all four use it. The AssemblyAI
// address asks for a list, and `limit=1` keeps that reply short.
DefaultProviderConnectionTesterResolver::DefaultProviderConnectionTesterResolver(
    std::shared_ptr<platform::NetworkSession> session, const CloudProviderEndpoints& endpoints,
    std::chrono::milliseconds timeout)
    : deepgramTester_(
          session,
          CloudProviderEndpoints::endpoint(endpoints.deepgram, QStringLiteral("/v1/auth/token")),
          timeout),
      openAITester_(
          session, CloudProviderEndpoints::endpoint(endpoints.openAI, QStringLiteral("/v1/models")),
          timeout),
      assemblyAITester_(session,
                        withQuery(CloudProviderEndpoints::endpoint(
                                      endpoints.assemblyAI, QStringLiteral("/v2/transcript")),
                                  QStringLiteral("limit=1")),
                        timeout),
      groqTester_(
          session,
          CloudProviderEndpoints::endpoint(endpoints.groq, QStringLiteral("/openai/v1/models")),
          timeout)
{
}

ProviderConnectionTesting&
DefaultProviderConnectionTesterResolver::tester(CloudSTTProvider provider)
{
    switch (provider) {
    case CloudSTTProvider::deepgram:
        return deepgramTester_;
    case CloudSTTProvider::openAI:
        return openAITester_;
    case CloudSTTProvider::assemblyAI:
        return assemblyAITester_;
    case CloudSTTProvider::groq:
        return groqTester_;
    }
    // Reached only by a value outside the cases above; with no `default`, a compiler can warn when
    // a new provider is not handled.
    return deepgramTester_;
}

} // namespace rezuror
