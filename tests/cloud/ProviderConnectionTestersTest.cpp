// The key checks of the settings against stand-ins for each provider's API on 127.0.0.1.
#include "CloudProviderFixture.h"

#include "cloud/ProviderConnectionTesters.h"
#include "support/EventLoopWait.h"

#include <QElapsedTimer>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::HttpRequest;
using test::HttpResponse;
using Kind = ProviderConnectionFailureReason::Kind;

struct ProviderRoute {
    CloudSTTProvider provider;
    QByteArray target;
    QByteArray authorization; // for the key "key-1"
};

// The authorization differs by provider: Deepgram takes "Token" before the key, AssemblyAI the
// bare key, and the other two "Bearer". The loops below cover just the providers listed here, so a
// new one needs its own row.
const std::vector<ProviderRoute> routes = {
    {CloudSTTProvider::deepgram, "/v1/auth/token", "Token key-1"},
    {CloudSTTProvider::openAI, "/v1/models", "Bearer key-1"},
    {CloudSTTProvider::assemblyAI, "/v2/transcript?limit=1", "key-1"},
    {CloudSTTProvider::groq, "/openai/v1/models", "Bearer key-1"},
};

class ProviderConnectionTestersTest : public test::CloudProviderFixture {
protected:
    // Starts a check and waits until its callback has run. The method may share its name with the
    // namespace `test`, because a name in front of `::` is looked up without regard to functions.
    ProviderConnectionTestResult test(ProviderConnectionTesting& tester, const QString& key)
    {
        std::optional<ProviderConnectionTestResult> outcome;
        tester.testConnection(key, [&](ProviderConnectionTestResult result) { outcome = result; });
        // A tester has to deliver its result later, not from within testConnection, so nothing may
        // have arrived yet.
        EXPECT_FALSE(outcome.has_value()) << "completed inside the call";
        // 30 seconds leave ample room for the tester's own limit of ten.
        EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, 30s));
        // If no result came, a default one is returned, so the caller gets a value to compare
        // instead of reading an empty optional.
        return outcome.value_or(ProviderConnectionTestResult{});
    }
};

TEST_F(ProviderConnectionTestersTest, EachProviderMapsItsAnswersToResults)
{
    struct Answer {
        int status;
        bool success;
        std::optional<ProviderConnectionFailureReason> reason;
        QString message;
    };
    const QString rejected = QStringLiteral("Connection failed. API key was rejected.");
    DefaultProviderConnectionTesterResolver resolver(session, endpoints());
    for (const ProviderRoute& route : routes) {
        const bool openAI = route.provider == CloudSTTProvider::openAI;
        // The number in a reason is the HTTP status only for the kind `provider` and 0 for the
        // others; for 429 the status appears in the message alone. A 403 counts as a rejected key
        // except at OpenAI, where it is an ordinary provider failure carrying 403.
        const std::vector<Answer> answers = {
            {200, true, std::nullopt, QStringLiteral("Connection successful. API key is valid.")},
            {204, true, std::nullopt, QStringLiteral("Connection successful. API key is valid.")},
            {401, false, ProviderConnectionFailureReason{Kind::invalidCredentials, 0}, rejected},
            {403, false,
             openAI ? ProviderConnectionFailureReason{Kind::provider, 403}
                    : ProviderConnectionFailureReason{Kind::invalidCredentials, 0},
             openAI ? QStringLiteral("Connection failed (403).") : rejected},
            {429, false, ProviderConnectionFailureReason{Kind::rateLimited, 0},
             QStringLiteral("Connection failed (429).")},
            {500, false, ProviderConnectionFailureReason{Kind::provider, 500},
             QStringLiteral("Connection failed (500).")},
        };
        // Routes are registered by path, so the query is cut off: "/v2/transcript?limit=1" becomes
        // "/v2/transcript". A target without "?" stays whole. The full target is compared further
        // down.
        const QString path = QString::fromLatin1(route.target).section(QLatin1Char('?'), 0, 0);
        for (const Answer& answer : answers) {
            // Empties the log so that the count of 1 below applies to this answer alone.
            server.clearRequests();
            // Copies the status into the handler, which the server keeps for later. The body is
            // the same for each status, so the result can depend on the status alone.
            server.route("GET", path, [status = answer.status](const HttpRequest&) {
                return HttpResponse::json(R"({"ignored":true})", status);
            });
            const ProviderConnectionTestResult result =
                test(resolver.tester(route.provider), QStringLiteral("key-1"));
            const std::string label =
                toRawValue(route.provider).toStdString() + " " + std::to_string(answer.status);
            EXPECT_EQ(result,
                      (ProviderConnectionTestResult{answer.success, answer.message, answer.reason}))
                << label << ": " << result.message.toStdString();
            // Stops here when nothing arrived, because front() on an empty list is undefined.
            ASSERT_EQ(server.requestCount(), 1) << label;
            const HttpRequest request = server.requests().front();
            EXPECT_EQ(request.method, QByteArray("GET")) << label;
            EXPECT_EQ(request.target, route.target) << label;
            EXPECT_EQ(request.header("Authorization"), route.authorization) << label;
            EXPECT_EQ(request.header("Accept"), QByteArray("application/json")) << label;
            EXPECT_TRUE(request.body.isEmpty()) << label;
        }
    }
}

TEST_F(ProviderConnectionTestersTest,
       ASilentProviderTimesOutAfterTenSecondsAndAClosedPortIsANetworkFailure)
{
    server.route("GET", "/v1/auth/token", [](const HttpRequest&) { return silence(); });
    DefaultProviderConnectionTesterResolver resolver(session, endpoints());
    QElapsedTimer clock;
    clock.start();
    const ProviderConnectionTestResult silent =
        test(resolver.tester(CloudSTTProvider::deepgram), QStringLiteral("k"));
    EXPECT_EQ(silent, (ProviderConnectionTestResult{
                          false, QStringLiteral("Connection test failed. Request timed out."),
                          ProviderConnectionFailureReason{Kind::timeout, 0}}));
    // Half a second below the expected ten allows for timer inaccuracy. The upper bound is the 30
    // seconds the helper waits.
    EXPECT_GE(clock.elapsed(), 9500);

    // Here all endpoints point at a port where nothing listens, so the connection itself fails.
    // This must be reported as a network failure for each provider, distinct from the timeout
    // above.
    DefaultProviderConnectionTesterResolver unreachable(
        session, CloudProviderEndpoints::allAt(
                     QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()))));
    for (const ProviderRoute& route : routes) {
        EXPECT_EQ(
            test(unreachable.tester(route.provider), QStringLiteral("k")),
            (ProviderConnectionTestResult{
                false, QStringLiteral("Connection test failed. Check your network and try again."),
                ProviderConnectionFailureReason{Kind::network, 0}}))
            << toRawValue(route.provider).toStdString();
    }
}

TEST(CloudProviderEndpointsTest, OnlyADevelopmentBuildTakesALoopbackStandIn)
{
    const QString variable = CloudProviderEndpoints::developmentBaseAddressVariable;
    const CloudProviderEndpoints publicHosts = CloudProviderEndpoints::publicHosts();
    EXPECT_EQ(publicHosts.deepgram, QUrl("https://api.deepgram.com"));
    EXPECT_EQ(publicHosts.deepgramStreaming, QUrl("wss://api.deepgram.com"));
    EXPECT_EQ(publicHosts.openAI, QUrl("https://api.openai.com"));
    EXPECT_EQ(publicHosts.assemblyAI, QUrl("https://api.assemblyai.com"));
    EXPECT_EQ(publicHosts.groq, QUrl("https://api.groq.com"));

    struct Case {
        bool developmentBuild;
        const char* address;
        bool standIn;
    };
    for (const Case& c : std::vector<Case>{{true, "http://127.0.0.1:8123", true},
                                           {true, "http://localhost:8123/", true},
                                           {false, "http://127.0.0.1:8123", false},
                                           {true, "http://192.0.2.7:8123", false},
                                           {true, "https://api.example.org", false},
                                           {true, "http://user:pw@127.0.0.1:8123", false},
                                           {true, "", false}}) {
        const auto resolved = CloudProviderEndpoints::resolved(
            c.developmentBuild, {{variable, QString::fromLatin1(c.address)}});
        if (c.standIn) {
            // The port shows that the given address was used, with or without a slash at its end.
            EXPECT_EQ(resolved.deepgram.port(), 8123) << c.address;
            // The streaming address is derived from the same base, with http turned into ws.
            EXPECT_EQ(resolved.deepgramStreaming.scheme(), QStringLiteral("ws")) << c.address;
            // One variable redirects all providers, so the remaining addresses are compared with
            // the first.
            EXPECT_EQ(resolved.openAI, resolved.deepgram) << c.address;
            EXPECT_EQ(resolved.groq, resolved.deepgram) << c.address;
            EXPECT_EQ(resolved.assemblyAI, resolved.deepgram) << c.address;
        } else {
            EXPECT_EQ(resolved.deepgram, publicHosts.deepgram) << c.address;
            EXPECT_EQ(resolved.openAI, publicHosts.openAI) << c.address;
        }
    }
}

} // namespace
} // namespace rezuror
