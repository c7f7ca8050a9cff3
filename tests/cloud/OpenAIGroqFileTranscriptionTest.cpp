// OpenAI and Groq file transcription against stand-ins for their transcription endpoints on
// 127.0.0.1; the multipart body is read back by Python's MIME parser.
#include "CloudProviderFixture.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace rezuror {
namespace {

using test::HttpRequest;
using test::HttpResponse;

// The tests put canned replies on the fixture's local server, run a transcriber chosen by provider
// and model, and check both the value it returns and the requests the server recorded. Replies
// have to be registered before the call, because the call is answered by whatever routes exist at
// that moment. The request log runs through the whole test body, so a test that calls twice
// compares counts or indexes the log. Form fields are judged by an outside parser, while framing
// and part order are read from the raw body.
class OpenAIGroqFileTranscriptionTest : public test::CloudProviderFixture {
protected:
    // Puts the same reply on all three paths, so a request sent to the wrong one of them is still
    // answered and shows up as a mismatch in the recorded target.
    void answerEverywhere(const HttpResponse& reply)
    {
        for (const char* path : {"/v1/audio/transcriptions", "/v1/audio/translations",
                                 "/openai/v1/audio/transcriptions"}) {
            // The handler captures `reply` by value because it runs after this function has
            // returned, when a temporary passed in by the test is already gone.
            server.route("POST", QString::fromLatin1(path),
                         [reply](const HttpRequest&) { return reply; });
        }
    }

    // The key is fixed, which is why the header checks expect "Bearer sk-key". `language` is
    // handed on untouched, so a test can pass blanks or nothing at all and see what reaches the
    // form.
    std::expected<QString, CloudTranscriptionFailure>
    transcribe(CloudSTTProvider provider, CloudSTTModel model,
               const std::optional<QString>& language, bool translate = false)
    {
        // Key terms reach only Deepgram; they must change nothing here.
        auto transcriber = resolver().transcriber(provider, model, {QStringLiteral("C++")});
        return transcriber->transcribeWAV(wavPath, QStringLiteral("sk-key"), language, translate);
    }

    // The parts of the one request received, as the parser saw them, by form name.
    std::map<QString, QJsonObject> receivedParts(const HttpRequest& request)
    {
        const QJsonObject parsed = parsedMultipart(request.header("Content-Type"), request.body);
        // These are EXPECT checks because ASSERT returns without a value and cannot be used in a
        // function that returns one. A malformed body therefore still yields a map, and the
        // callers' checks on its parts run as well.
        EXPECT_TRUE(parsed.value("multipart").toBool());
        EXPECT_TRUE(parsed.value("defects").toArray().isEmpty())
            << QJsonDocument(parsed).toJson().toStdString();
        std::map<QString, QJsonObject> parts;
        for (const QJsonValue& part : parsed.value("parts").toArray()) {
            // Parts with the same name collapse into the last one, so the callers' size checks
            // count distinct names. The map also sorts by name, so the order on the wire has to be
            // checked on the raw body.
            parts[part.toObject().value("name").toString()] = part.toObject();
        }
        return parts;
    }
};

TEST_F(OpenAIGroqFileTranscriptionTest, SendsTheFormWithModelLanguageAndFile)
{
    // The reply's text has blanks in front and a blank and newline behind, so the expected "hello
    // world" also proves that the transcript is trimmed.
    answerEverywhere(HttpResponse::json(R"({"text":"  hello world \n"})"));
    const auto text = transcribe(CloudSTTProvider::openAI, CloudSTTModel::openAIMiniTranscribe,
                                 QStringLiteral(" en "));
    ASSERT_TRUE(text.has_value()) << test::describe(text);
    EXPECT_EQ(*text, QStringLiteral("hello world"));

    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest request = server.requests().front();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.target, QByteArray("/v1/audio/transcriptions"));
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer sk-key"));
    EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
    // The capture group takes the boundary without the header text around it, so the framing
    // checks below use the value that was really sent.
    const QRegularExpression contentType(QStringLiteral(
        "^multipart/form-data; boundary=(Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
        "[0-9A-F]{12})$"));
    const auto match = contentType.match(QString::fromLatin1(request.header("Content-Type")));
    ASSERT_TRUE(match.hasMatch()) << request.header("Content-Type").toStdString();
    const QByteArray boundary = match.captured(1).toLatin1();
    // In multipart framing a delimiter line is "--" plus the boundary, and the closing one has a
    // further "--" at its end. The body has to start with a delimiter, with no preamble, and stop
    // right after the closing line.
    EXPECT_TRUE(request.body.startsWith("--" + boundary + "\r\n"));
    EXPECT_TRUE(request.body.endsWith("\r\n--" + boundary + "--\r\n"));

    auto parts = receivedParts(request);
    ASSERT_EQ(parts.size(), 3u);
    // `[]` adds an empty object for a name that is missing, so an absent part fails the comparison
    // instead of crashing. It also changes the map, so size checks have to come before it.
    EXPECT_EQ(parts["model"].value("text").toString(), QStringLiteral("gpt-4o-mini-transcribe"));
    // The language goes exactly as given, blanks included.
    EXPECT_EQ(parts["language"].value("text").toString(), QStringLiteral(" en "));
    EXPECT_EQ(parts["file"].value("filename").toString(), QStringLiteral("audio.wav"));
    EXPECT_EQ(parts["file"].value("contentType").toString(), QStringLiteral("audio/wav"));
    // Equal digests show that the audio bytes went through the form unaltered.
    EXPECT_EQ(parts["file"].value("sha256").toString().toLatin1(), sha256(wavBytes));
    // The order of the parts is model, language, file.
    EXPECT_LT(request.body.indexOf("name=\"model\""), request.body.indexOf("name=\"language\""));
    // indexOf gives -1 for a name that is not found, which would count as "earlier"; the value
    // checks above rule that out.
    EXPECT_LT(request.body.indexOf("name=\"language\""), request.body.indexOf("name=\"file\""));
}

// The model asked for is gpt-4o-transcribe, yet the translation request names whisper-1. A
// language of two blanks is dropped, while the " en " of the test above is sent with its blanks:
// blankness decides whether the field is sent, but the value itself is not trimmed.
TEST_F(OpenAIGroqFileTranscriptionTest, TranslationUsesWhisperOneAndABlankLanguageIsLeftOut)
{
    answerEverywhere(HttpResponse::json(R"({"text":"translated"})"));
    ASSERT_TRUE(transcribe(CloudSTTProvider::openAI, CloudSTTModel::openAIGPT4oTranscribe,
                           QStringLiteral("  "), true));
    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest request = server.requests().front();
    EXPECT_EQ(request.target, QByteArray("/v1/audio/translations"));
    auto parts = receivedParts(request);
    // The two parts left are the model and the file.
    EXPECT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts["model"].value("text").toString(), QStringLiteral("whisper-1"));
    // count() is used here because `[]` would create the very entry that must be absent.
    EXPECT_EQ(parts.count(QStringLiteral("language")), 0u);

    // Two requests never share a boundary.
    ASSERT_TRUE(
        transcribe(CloudSTTProvider::openAI, CloudSTTModel::openAIGPT4oTranscribe, std::nullopt));
    ASSERT_EQ(server.requestCount(), 2);
    // The boundary is the only part of this header that varies, so different headers mean
    // different boundaries.
    EXPECT_NE(server.requests()[0].header("Content-Type"),
              server.requests()[1].header("Content-Type"));
}

TEST_F(OpenAIGroqFileTranscriptionTest, GroqUsesItsOwnPathAndModelAndRefusesTranslation)
{
    answerEverywhere(HttpResponse::json(R"({"text":"groq text"})"));
    const auto text = transcribe(CloudSTTProvider::groq, CloudSTTModel::groqWhisperLargeV3Turbo,
                                 QStringLiteral("de"));
    ASSERT_TRUE(text.has_value()) << test::describe(text);
    EXPECT_EQ(*text, QStringLiteral("groq text"));
    ASSERT_EQ(server.requestCount(), 1);
    const HttpRequest request = server.requests().front();
    EXPECT_EQ(request.target, QByteArray("/openai/v1/audio/transcriptions"));
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer sk-key"));
    auto parts = receivedParts(request);
    EXPECT_EQ(parts["model"].value("text").toString(), QStringLiteral("whisper-large-v3-turbo"));
    EXPECT_EQ(parts["language"].value("text").toString(), QStringLiteral("de"));

    const auto refused = transcribe(CloudSTTProvider::groq, CloudSTTModel::groqWhisperLargeV3Turbo,
                                    std::nullopt, true);
    EXPECT_EQ(
        test::providerError(refused),
        CloudSpeechToTextError::translationUnavailable(QStringLiteral(
            "Groq direct Korean \u2192 English speech translation is not available in rezuror.")));
    // The count is still 1 from the successful call above, so the refusal was made without sending
    // a request.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(OpenAIGroqFileTranscriptionTest, RepliesBecomeTextOrTheRightFailure)
{
    struct Case {
        const char* name;
        HttpResponse reply;
        std::optional<QString> text;
        std::optional<CloudSpeechToTextError> error;
        bool decodingError = false;
    };
    // For an error status the details come from the provider's message, trimmed; if that is blank,
    // from the whole body, trimmed; and if the body is empty, from the status, as in "HTTP 500.".
    // The 400 row shows the middle step: its message is two blanks, so the body is used, losing
    // its outer spaces but keeping the inner ones. With status 200, a missing text is a decoding
    // error, while a blank text is an empty transcript.
    const std::vector<Case> cases = {
        {"401 with the provider's message",
         HttpResponse::json(R"({"error":{"message":"  Incorrect API key provided. ","type":"x"}})",
                            401),
         std::nullopt,
         CloudSpeechToTextError::transcriptionFailed(
             QStringLiteral("Incorrect API key provided."))},
        {"400 whose message is blank: the whole body",
         HttpResponse::json(" {\"error\":{\"message\":\"  \"}} ", 400), std::nullopt,
         CloudSpeechToTextError::transcriptionFailed(
             QStringLiteral("{\"error\":{\"message\":\"  \"}}"))},
        {"429 with a message",
         HttpResponse::json(R"({"error":{"message":"Rate limit reached"}})", 429), std::nullopt,
         CloudSpeechToTextError::transcriptionFailed(QStringLiteral("Rate limit reached"))},
        {"502 with HTML", HttpResponse::withBody("\n<html>Bad gateway</html>\n", "text/html", 502),
         std::nullopt,
         CloudSpeechToTextError::transcriptionFailed(QStringLiteral("<html>Bad gateway</html>"))},
        {"500 with an empty body", HttpResponse::withStatus(500), std::nullopt,
         CloudSpeechToTextError::transcriptionFailed(QStringLiteral("HTTP 500."))},
        {"200 that is not JSON", HttpResponse::withBody("text", "text/plain"), std::nullopt,
         std::nullopt, true},
        {"200 without a text", HttpResponse::json(R"({"language":"en"})"), std::nullopt,
         std::nullopt, true},
        {"200 with a blank text", HttpResponse::json(R"({"text":" \n "})"), std::nullopt,
         CloudSpeechToTextError::emptyTranscript()},
    };
    for (const Case& c : cases) {
        // Each round registers the same paths again and depends on the new reply taking the place
        // of the previous one.
        answerEverywhere(c.reply);
        const auto result = transcribe(CloudSTTProvider::openAI,
                                       CloudSTTModel::openAIGPT4oTranscribe, std::nullopt);
        test::expectOutcome(result, std::nullopt, c.error, c.decodingError, c.name);
    }
}

TEST_F(OpenAIGroqFileTranscriptionTest, AMissingFileSendsNothing)
{
    // Calls the transcriber directly because the `transcribe` helper is tied to the fixture's
    // existing WAV file.
    auto transcriber =
        resolver().transcriber(CloudSTTProvider::openAI, CloudSTTModel::openAIGPT4oTranscribe, {});
    const auto result = transcriber->transcribeWAV(QDir(home.path()).filePath("absent.wav"),
                                                   QStringLiteral("k"), std::nullopt, false);
    ASSERT_FALSE(result.has_value());
    // The failure is a variant, and std::get throws when it holds another type, so the type is
    // asserted first. A missing file is reported as a loading error, not as a provider error.
    ASSERT_TRUE(std::holds_alternative<URLLoadingError>(result.error()));
    EXPECT_EQ(std::get<URLLoadingError>(result.error()).code,
              URLLoadingError::Code::fileDoesNotExist);
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
} // namespace rezuror
