// Deepgram file transcription over HTTP against a stand-in for its listen API on 127.0.0.1,
// through the resolver the job scheduler uses.
#include "CloudProviderFixture.h"

#include "cloud/DeepgramKeytermQueryItemsBuilder.h"
#include "cloud/DeepgramSpeechToTextTranscriber.h"

#include <QElapsedTimer>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::HttpRequest;
using test::HttpResponse;

// Deepgram answers in a single exchange, so one helper is enough here; each test sets its own
// route and reads the recorded requests.
class DeepgramFileTranscriptionTest : public test::CloudProviderFixture {
protected:
    // Goes through the resolver with the fixture's endpoints, so the model and the terms take the
    // same way as in the program, and the key is the same for each call.
    std::expected<QString, CloudTranscriptionFailure>
    transcribe(CloudSTTModel model, const QStringList& keyterms,
               const std::optional<QString>& language, bool translate = false)
    {
        auto transcriber = resolver().transcriber(CloudSTTProvider::deepgram, model, keyterms);
        return transcriber->transcribeWAV(wavPath, QStringLiteral("dg-key"), language, translate);
    }
};

// Follows one request from the call's arguments to the bytes on the wire, and its reply back to
// the text.
TEST_F(DeepgramFileTranscriptionTest, UploadsTheFileWithTheQueryHeadersAndKeyTerms)
{
    server.route("POST", "/v1/listen", [](const HttpRequest&) {
        return HttpResponse::json(
            R"({"results":{"channels":[{"alternatives":[{"transcript":"  hello world \n"}]}]}})");
    });
    // The terms cover four cases: one that needs escaping, one with outer spaces, a blank one and
    // a repeat. The blank one must vanish and the repeat must stay, so three are sent.
    const auto text = transcribe(CloudSTTModel::deepgramNova3,
                                 {QStringLiteral("C++"), QStringLiteral(" Qt Widgets "),
                                  QStringLiteral("  "), QStringLiteral("C++")},
                                 QStringLiteral("en"));
    ASSERT_TRUE(text.has_value()) << test::describe(text);
    EXPECT_EQ(*text, QStringLiteral("hello world"));

    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest request = server.requests().front();
    EXPECT_EQ(request.method, QByteArray("POST"));
    // Compares the raw target, so the order and the escaping count as well. The plus signs have to
    // go as %2B, because a bare plus in a query is commonly read as a space.
    EXPECT_EQ(request.target, QByteArray("/v1/listen?model=nova-3&smart_format=true&punctuate=true"
                                         "&language=en&keyterm=C%2B%2B&keyterm=Qt%20Widgets"
                                         "&keyterm=C%2B%2B"));
    // Deepgram's key follows the word "Token", whereas AssemblyAI's header holds the bare key.
    EXPECT_EQ(request.header("Authorization"), QByteArray("Token dg-key"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("audio/wav"));
    EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
    // The length must be stated and equal the file's size, which a chunked upload would not do.
    EXPECT_EQ(request.header("Content-Length"), QByteArray::number(wavBytes.size()));
    // The file goes as it lies on disk, RIFF header included.
    EXPECT_TRUE(request.body.startsWith("RIFF"));
    EXPECT_EQ(sha256(request.body), sha256(wavBytes));
}

// The query parameter for terms depends on the model: nova-2 gets keywords where nova-3 gets
// keyterm.
TEST_F(DeepgramFileTranscriptionTest, OlderModelsGetKeywordsAndABlankLanguageIsLeftOut)
{
    server.route("POST", "/v1/listen", [](const HttpRequest&) {
        return HttpResponse::json(
            R"({"results":{"channels":[{"alternatives":[{"transcript":"ok"}]}]}})");
    });
    // An absent language and one made of white space must give the same request.
    for (const std::optional<QString>& language :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral(" \n"))}) {
        // Requests add up on the server, so without this the second pass would count two.
        server.clearRequests();
        ASSERT_TRUE(
            transcribe(CloudSTTModel::deepgramNova2, {QStringLiteral("Rezuror")}, language));
        ASSERT_EQ(server.requestCount(), 1);
        // The whole target is compared, so a stray "&language=" would fail the test.
        EXPECT_EQ(server.requests().front().target,
                  QByteArray("/v1/listen?model=nova-2&smart_format=true&punctuate=true"
                             "&keywords=Rezuror"));
    }
}

// Runs from the HTTP status over the JSON's shape to the transcript itself, since a reply can fail
// at each of these.
TEST_F(DeepgramFileTranscriptionTest, RepliesBecomeTextOrTheRightFailure)
{
    // A row sets one of text, error or decodingError and leaves the others empty.
    struct Case {
        const char* name;
        HttpResponse reply;
        std::optional<QString> text;
        std::optional<CloudSpeechToTextError> error;
        bool decodingError = false;
    };
    // An HTTP error reports the trimmed body as its message, or "HTTP 401." when there is none.
    // For a 200 there are three different failures: JSON that is broken or has a wrong type is a
    // decoding error, a missing channel is missingTranscript, and a blank transcript is
    // emptyTranscript.
    const std::vector<Case> cases = {
        {"first alternative of the first channel, trimmed",
         HttpResponse::json(
             R"({"results":{"channels":[{"alternatives":[{"transcript":" one "},)"
             R"({"transcript":"two"}]},{"alternatives":[{"transcript":"three"}]}]}})"),
         QStringLiteral("one"), std::nullopt},
        {"400 with a JSON error body",
         HttpResponse::json(" {\"err_code\":\"Bad Request\",\"err_msg\":\"bad audio\"}\n", 400),
         std::nullopt,
         CloudSpeechToTextError::transcriptionFailed(
             QStringLiteral("{\"err_code\":\"Bad Request\",\"err_msg\":\"bad audio\"}"))},
        {"401 with an empty body", HttpResponse::withStatus(401), std::nullopt,
         CloudSpeechToTextError::transcriptionFailed(QStringLiteral("HTTP 401."))},
        {"429 with a text", HttpResponse::withBody("Too Many Requests", "text/plain", 429),
         std::nullopt,
         CloudSpeechToTextError::transcriptionFailed(QStringLiteral("Too Many Requests"))},
        {"500 with an empty body", HttpResponse::withStatus(500), std::nullopt,
         CloudSpeechToTextError::transcriptionFailed(QStringLiteral("HTTP 500."))},
        {"200 that is not JSON", HttpResponse::withBody("<html>ok</html>", "text/html"),
         std::nullopt, std::nullopt, true},
        {"200 with a number for the transcript",
         HttpResponse::json(R"({"results":{"channels":[{"alternatives":[{"transcript":5}]}]}})"),
         std::nullopt, std::nullopt, true},
        {"200 with no channels", HttpResponse::json(R"({"results":{"channels":[]}})"), std::nullopt,
         CloudSpeechToTextError::missingTranscript()},
        {"200 empty object", HttpResponse::json("{}"), std::nullopt,
         CloudSpeechToTextError::missingTranscript()},
        {"200 with a blank transcript",
         HttpResponse::json(
             R"({"results":{"channels":[{"alternatives":[{"transcript":"   "}]}]}})"),
         std::nullopt, CloudSpeechToTextError::emptyTranscript()},
    };
    for (const Case& c : cases) {
        // Registers the route anew for each row, with the row's reply copied into the handler. The
        // requests are not cleared, as this test does not count them.
        server.route("POST", "/v1/listen", [reply = c.reply](const HttpRequest&) { return reply; });
        const auto result = transcribe(CloudSTTModel::deepgramNova3, {}, std::nullopt);
        test::expectOutcome(result, c.text, c.error, c.decodingError, c.name);
    }
}

// No route is set up: the refusal has to come from the transcriber itself, before it contacts the
// server.
TEST_F(DeepgramFileTranscriptionTest, TranslationIsRefusedBeforeAnyRequest)
{
    const auto result = transcribe(CloudSTTModel::deepgramNova3, {}, std::nullopt, true);
    EXPECT_EQ(test::providerError(result),
              CloudSpeechToTextError::translationUnavailable(
                  QStringLiteral("Deepgram does not provide direct Korean \u2192 English speech "
                                 "translation in rezuror.")));
    EXPECT_EQ(server.requestCount(), 0);
}

// Both cases must end in a URLLoadingError, each with its own code, and not in a provider error.
TEST_F(DeepgramFileTranscriptionTest, AProviderThatNeverAnswersTimesOutAndAClosedPortIsRefused)
{
    // The resolver's transcriber waits the provider's 240 s; this one is the same transcriber
    // with a shorter time-out.
    auto built =
        resolver().transcriber(CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3, {});
    auto* deepgram = dynamic_cast<DeepgramSpeechToTextTranscriber*>(built.get());
    ASSERT_NE(deepgram, nullptr);
    EXPECT_EQ(deepgram->configuration().requestTimeout, std::chrono::milliseconds(240s));

    server.route("POST", "/v1/listen", [](const HttpRequest&) { return silence(); });
    // A copy, so the changes below leave the resolver's transcriber alone while the endpoint and
    // the model stay as it set them.
    DeepgramSpeechToTextTranscriber::Configuration configuration = deepgram->configuration();
    configuration.requestTimeout = 1s;
    DeepgramSpeechToTextTranscriber impatient(session, configuration);
    QElapsedTimer clock;
    clock.start();
    const auto timedOut =
        impatient.transcribeWAV(wavPath, QStringLiteral("k"), std::nullopt, false);
    ASSERT_FALSE(timedOut.has_value());
    // Points into timedOut, which has to stay alive while loading is used.
    const auto* loading = std::get_if<URLLoadingError>(&timedOut.error());
    ASSERT_NE(loading, nullptr) << test::describe(timedOut);
    EXPECT_EQ(loading->code, URLLoadingError::Code::timedOut);
    // The limit is 1 s; 100 ms are allowed for a timer that fires a little early.
    EXPECT_GE(clock.elapsed(), 900);

    // The 1 s time-out still applies, so the refusal has to be reported before it runs out, or the
    // code would be timedOut.
    configuration.httpEndpoint =
        QUrl(QStringLiteral("http://127.0.0.1:%1/v1/listen").arg(closedPort()));
    const auto refused = DeepgramSpeechToTextTranscriber(session, configuration)
                             .transcribeWAV(wavPath, QStringLiteral("k"), std::nullopt, false);
    ASSERT_FALSE(refused.has_value());
    ASSERT_TRUE(std::holds_alternative<URLLoadingError>(refused.error()));
    EXPECT_EQ(std::get<URLLoadingError>(refused.error()).code,
              URLLoadingError::Code::cannotConnectToHost);
}

// Calls the builder directly, without a server, to see the names and values before they are
// escaped for a URL.
TEST(DeepgramKeytermQueryItemsBuilderTest, NamesTrimsAndCapsTheTerms)
{
    // One blank term and two that are equal once trimmed: the blank one is dropped and both others
    // are kept.
    const QStringList terms{QStringLiteral(" "), QStringLiteral("Rezuror "),
                            QStringLiteral("Rezuror")};
    using Items = CloudRequestSupport::QueryItems;
    EXPECT_EQ(DeepgramKeytermQueryItemsBuilder::queryItems(QStringLiteral("nova-3"), terms),
              (Items{{"keyterm", "Rezuror"}, {"keyterm", "Rezuror"}}));
    // A longer name that begins with "nova-3" gets the new parameter too, so the choice cannot
    // rest on an exact match with "nova-3".
    EXPECT_EQ(DeepgramKeytermQueryItemsBuilder::queryItems(QStringLiteral("nova-3-medical"), terms),
              (Items{{"keyterm", "Rezuror"}, {"keyterm", "Rezuror"}}));
    EXPECT_EQ(DeepgramKeytermQueryItemsBuilder::queryItems(QStringLiteral("nova-2"), terms),
              (Items{{"keywords", "Rezuror"}, {"keywords", "Rezuror"}}));
    // When no term is left after trimming, the list is empty rather than holding a parameter
    // without a value.
    EXPECT_TRUE(DeepgramKeytermQueryItemsBuilder::queryItems(QStringLiteral("nova-3"),
                                                             {QStringLiteral("  "), QString()})
                    .empty());

    QStringList many;
    // The number in each term shows which ones survive the cap and in what order.
    for (int i = 0; i < 150; ++i) {
        many.append(QStringLiteral("term%1").arg(i));
    }
    const Items capped =
        DeepgramKeytermQueryItemsBuilder::queryItems(QStringLiteral("nova-3"), many);
    // Of 150 terms the first 100 are kept, term0 to term99, and the other 50 are dropped without
    // an error.
    ASSERT_EQ(capped.size(), 100u);
    EXPECT_EQ(capped.front().second, QStringLiteral("term0"));
    EXPECT_EQ(capped.back().second, QStringLiteral("term99"));
}

} // namespace
} // namespace rezuror
