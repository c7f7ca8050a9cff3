/*
 * Drives a GoogleTranscriptTranslator over HTTP against a local server and checks both ends: the
 * request that arrived, and the text or failure that came back. The fixture answers each POST on
 * the endpoint path with one shared reply, which a case replaces before it translates. describe()
 * flattens a result to a string, so that table rows can compare successes and failures in the same
 * way. The last two tests do not talk to that server: one aims at a closed port, the other only
 * resolves endpoint addresses.
 */
#include "translation/GoogleTranscriptTranslator.h"
#include "platform/network/NetworkSession.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <memory>

namespace rezuror {
namespace {

using test::HttpRequest;
using test::HttpResponse;

const QString apiKey = QStringLiteral("AIza-test-key-91b2");
const QString path = GoogleTranscriptTranslator::endpointPath;

// Wraps the text as {"data":{"translations":[{"translatedText":"..."}]}}. The successful replies
// in these tests all have this shape; the failure rows break it at different depths.
QByteArray translationBody(const QString& translatedText)
{
    QJsonObject translation{{QStringLiteral("translatedText"), translatedText}};
    QJsonObject data{{QStringLiteral("translations"), QJsonArray{translation}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

// A success comes out as text "Hello", with the word and quotes around it, and a failure as its
// bare sentence, so the two look different in a failed comparison.
std::string describe(const std::expected<QString, TranscriptTranslationFailure>& result)
{
    if (result) {
        return "text \"" + result->toStdString() + "\"";
    }
    return translationFailureDescription(result.error()).toStdString();
}

// A stand-in for the translation service on 127.0.0.1 answering with the reply the case
// sets, and the client pointed at it.
class GoogleTranscriptTranslatorTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
        // The handler reads the reply when a request arrives, not when the route is set, so an
        // answer() call made after SetUp still takes effect. The returned copy is made while the
        // lock is held.
        server.route("POST", path, [this](const HttpRequest&) {
            std::lock_guard lock(replyMutex);
            return reply;
        });
        translator = std::make_unique<GoogleTranscriptTranslator>(session, server.url(path));
    }

    // The reply stays in place for later requests until the next call; serving it does not use it
    // up.
    void answer(HttpResponse response)
    {
        std::lock_guard lock(replyMutex);
        reply = std::move(response);
    }

    // The source defaults to Korean for cases that do not care about it. Key and target are fixed,
    // so no case here varies them.
    std::expected<QString, TranscriptTranslationFailure>
    translate(const QString& text, const std::optional<QString>& source = QStringLiteral("ko"))
    {
        return translator->translate(text, apiKey, source, LiveTranslationLanguage::english);
    }

    // Gives an empty object when no request has arrived or the body is no JSON object, so that a
    // comparison fails rather than back() being called on an empty list.
    QJsonObject lastBody() const
    {
        const auto requests = server.requests();
        return requests.empty() ? QJsonObject()
                                : QJsonDocument::fromJson(requests.back().body).object();
    }

    test::LocalHttpServer server;
    std::mutex replyMutex;
    // Tests that never call answer() get this one, so "Hello" as a result means that the server
    // was really asked.
    HttpResponse reply = HttpResponse::json(translationBody(QStringLiteral("Hello")));
    std::shared_ptr<platform::NetworkSession> session =
        std::make_shared<platform::NetworkSession>();
    std::unique_ptr<GoogleTranscriptTranslator> translator; // made once the server listens
};

TEST_F(GoogleTranscriptTranslatorTest, PostsTheTrimmedTextWithTheKeyInAHeaderOnly)
{
    // Both arguments carry blanks at their ends. The body checked below must hold the trimmed
    // forms, "안녕하세요" and "ko".
    const auto result = translate(QStringLiteral("  안녕하세요\n"), QStringLiteral("  ko "));
    ASSERT_TRUE(result.has_value()) << describe(result);
    EXPECT_EQ(*result, QStringLiteral("Hello"));

    // Stops the test on any other count, because front() below needs a request to be there.
    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest request = server.requests().front();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.target, path.toUtf8()) << "no query: the key never goes in the address";
    EXPECT_FALSE(request.target.contains(apiKey.toUtf8()));
    EXPECT_EQ(request.header("X-goog-api-key"), apiKey.toUtf8());
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
    // Compares the whole object, so an extra field fails as well as a missing one. The order of
    // the keys does not matter to QJsonObject. The English target travels as "en".
    EXPECT_EQ(lastBody(), (QJsonObject{{QStringLiteral("q"), QStringLiteral("안녕하세요")},
                                       {QStringLiteral("target"), QStringLiteral("en")},
                                       {QStringLiteral("source"), QStringLiteral("ko")},
                                       {QStringLiteral("format"), QStringLiteral("text")}}));
}

TEST_F(GoogleTranscriptTranslatorTest, LeavesTheSourceOutWhenTheServiceShouldDetectIt)
{
    // Four ways to name no source: no value, a value holding an empty string, only blanks, and the
    // word "multi". Each must drop the field altogether instead of sending it empty.
    const std::optional<QString> sources[] = {std::nullopt, QString(), QStringLiteral("  \n"),
                                              QStringLiteral("multi")};
    for (const auto& source : sources) {
        // Has to stop on a failure: if no new request went out, lastBody() would show the body of
        // the row before and the checks below would judge the wrong one.
        ASSERT_TRUE(translate(QStringLiteral("hola"), source).has_value());
        const QJsonObject body = lastBody();
        EXPECT_FALSE(body.contains(QStringLiteral("source")))
            << source.value_or(QStringLiteral("<absent>")).toStdString();
        EXPECT_EQ(body.value(QStringLiteral("q")).toString(), QStringLiteral("hola"));
        EXPECT_EQ(body.value(QStringLiteral("format")).toString(), QStringLiteral("text"));
    }
}

TEST_F(GoogleTranscriptTranslatorTest, BlankTextFailsWithoutARequest)
{
    // The text is blank after trimming, so the translator must fail before it sends anything. It
    // reports the same sentence as for a reply without text. The count of zero below tells the two
    // situations apart.
    const auto result = translate(QStringLiteral(" \n\t "));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(describe(result), "Transcript translation returned empty output.");
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(GoogleTranscriptTranslatorTest, RepliesBecomeTextsOrTheRightFailures)
{
    struct ReplyCase {
        const char* name;
        HttpResponse response;
        QString source;
        std::string outcome; // the text, or the failure's sentence
    };
    // For an error status the detail comes from the first source that is not blank: the service's
    // message, then the body, then the status. So "  API key not valid. \n" is trimmed and
    // appended, a blank message lets the raw JSON through, and an empty body with status 500 gives
    // "HTTP 500.". For status 200, a reply with "data" but no usable text counts as empty output,
    // while one without "data" or without JSON is an invalid response.
    const ReplyCase cases[] = {
        {"403 with the service's message",
         HttpResponse::json(R"({"error":{"code":403,"message":"  API key not valid. \n"}})", 403),
         QStringLiteral("hello"), "Transcript translation failed. API key not valid."},
        {"500 with an empty body", HttpResponse::withBody({}, "text/plain", 500),
         QStringLiteral("hello"), "Transcript translation failed. HTTP 500."},
        {"502 with plain text", HttpResponse::withBody(" Bad gateway\n", "text/plain", 502),
         QStringLiteral("hello"), "Transcript translation failed. Bad gateway"},
        {"error body with a blank message falls through to the body",
         HttpResponse::json(R"({"error":{"message":"  "}})", 400), QStringLiteral("hello"),
         R"(Transcript translation failed. {"error":{"message":"  "}})"},
        {"200 without translations", HttpResponse::json(R"({"data":{"translations":[]}})"),
         QStringLiteral("hello"), "Transcript translation returned empty output."},
        {"200 whose translation has no text",
         HttpResponse::json(R"({"data":{"translations":[{"detectedSourceLanguage":"ko"}]}})"),
         QStringLiteral("hello"), "Transcript translation returned empty output."},
        {"200 whose text is blank", HttpResponse::json(translationBody(QStringLiteral("  \n"))),
         QStringLiteral("hello"), "Transcript translation returned empty output."},
        {"200 without data", HttpResponse::json(R"({"result":"hello"})"), QStringLiteral("hello"),
         "Transcript translation failed. Invalid provider response."},
        {"200 that is not JSON", HttpResponse::withBody("<html>hi</html>", "text/html"),
         QStringLiteral("hello"), "Transcript translation failed. Invalid provider response."},
        {"an ampersand reference is decoded",
         HttpResponse::json(translationBody(QStringLiteral("salt &amp; pepper"))),
         QStringLiteral("소금과 후추"), "salt & pepper"},
        {"a lone line-break tag is no translation",
         HttpResponse::json(translationBody(QStringLiteral("<br>"))), QStringLiteral("..."),
         "Transcript translation returned empty output."},
        {"a two-line text keeps its line break",
         HttpResponse::json(translationBody(QStringLiteral("First line.\nSecond line."))),
         QStringLiteral("첫 줄.\n둘째 줄."), "First line.\nSecond line."},
    };
    for (const ReplyCase& row : cases) {
        answer(row.response);
        const auto result = translate(row.source);
        // Rows hold the bare text for both kinds of outcome, so the expected side gets the wrapper
        // of describe() only when the translation succeeded. A row that expects a failure but gets
        // "Hello" still differs inside the quotes.
        EXPECT_EQ(describe(result), result ? "text \"" + row.outcome + "\"" : row.outcome)
            << row.name;
        // Failure sentences can quote the reply, as the 403 and 502 rows show, but must not
        // contain the key.
        if (!result) {
            EXPECT_FALSE(describe(result).find(apiKey.toStdString()) != std::string::npos);
        }
    }
    // The source's line break reached the service.
    EXPECT_EQ(lastBody().value(QStringLiteral("q")).toString(), QStringLiteral("첫 줄.\n둘째 줄."));
}

TEST_F(GoogleTranscriptTranslatorTest, TransportFailuresCarryOnlyAFixedSentence)
{
    // Listening without a port number lets the system pick a free one. Once the probe is closed, a
    // connection to that port should be refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // Must be read before close(), because a server that is not listening reports port 0.
    const quint16 closedPort = probe.serverPort();
    probe.close();
    GoogleTranscriptTranslator unreachable(
        session, QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(closedPort).arg(path)));
    const auto result = unreachable.translate(QStringLiteral("hello"), apiKey, std::nullopt,
                                              LiveTranslationLanguage::english);
    ASSERT_FALSE(result.has_value());
    // The error is a variant. A null pointer here means that the failure was filed under another
    // kind, and the message then shows which sentence it gave.
    const auto* loading = std::get_if<URLLoadingError>(&result.error());
    ASSERT_NE(loading, nullptr) << describe(result);
    // The message must be exactly the one that belongs to the code. Text from the network layer
    // could name the address, which the next check rules out.
    EXPECT_EQ(loading->message, URLLoadingError::fixedMessage(loading->code));
    EXPECT_EQ(describe(result).find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(describe(result).find(apiKey.toStdString()), std::string::npos);
}

TEST(GoogleTranscriptTranslatorEndpointTest, OnlyADevelopmentBuildTakesALoopbackStandIn)
{
    // An empty base stands for a variable that is not set; the loop below then leaves it out of
    // the environment.
    struct EndpointCase {
        const char* name;
        bool isDevelopmentBuild;
        QString base;
        QString endpoint;
    };
    const QString publicEndpoint = GoogleTranscriptTranslator::publicEndpoint;
    const EndpointCase cases[] = {
        {"release build ignores the variable", false, QStringLiteral("http://127.0.0.1:8080"),
         publicEndpoint},
        {"development build with a loopback stand-in", true,
         QStringLiteral("http://127.0.0.1:8080"),
         QStringLiteral("http://127.0.0.1:8080/language/translate/v2")},
        {"localhost counts as loopback", true, QStringLiteral("http://localhost:9"),
         QStringLiteral("http://localhost:9/language/translate/v2")},
        {"another host is ignored", true, QStringLiteral("http://example.com"), publicEndpoint},
        {"user info is refused", true, QStringLiteral("http://u:p@127.0.0.1:8080"), publicEndpoint},
        {"no variable", true, QString(), publicEndpoint},
    };
    for (const EndpointCase& row : cases) {
        QHash<QString, QString> environment;
        if (!row.base.isEmpty()) {
            environment.insert(GoogleTranscriptTranslator::developmentBaseAddressVariable,
                               row.base);
        }
        EXPECT_EQ(GoogleTranscriptTranslator::resolvedEndpoint(row.isDevelopmentBuild, environment)
                      .toString()
                      .toStdString(),
                  row.endpoint.toStdString())
            << row.name;
    }
    // The rows above compare with the constant itself and would pass whatever it held, so its
    // scheme and path are pinned here.
    EXPECT_EQ(QUrl(publicEndpoint).scheme(), QStringLiteral("https"));
    EXPECT_EQ(QUrl(publicEndpoint).path(), QStringLiteral("/language/translate/v2"));
}

} // namespace
} // namespace rezuror
