// AssemblyAI's upload, job creation and polling against a stand-in for its API on 127.0.0.1.
#include "CloudProviderFixture.h"

#include "cloud/AssemblyAISpeechToTextTranscriber.h"

#include <QJsonArray>

#include <atomic>
#include <mutex>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::HttpRequest;
using test::HttpResponse;

// What the stand-in answers to polls, one reply after another (the last one repeats), and
// when each poll came.
struct PollScript {
    // Taken by answer() for each poll and by the test while it reads arrivals. serve() fills
    // replies without it, which works because the GET route is registered after that.
    std::mutex mutex;
    // Must hold at least one reply before the first poll arrives, since answer() indexes it
    // without an emptiness check.
    std::vector<HttpResponse> replies;
    std::vector<Clock::time_point> arrivals;
    // Counts polls, not positions: it keeps growing past the end of replies, and answer() clamps
    // it.
    std::size_t next = 0;

    // Records the arrival before choosing the reply, so arrivals has one entry for each poll,
    // including those served by the repeated last reply.
    HttpResponse answer()
    {
        const std::lock_guard lock(mutex);
        arrivals.push_back(Clock::now());
        // With four replies, a sixth poll has next = 5 and gets replies[min(5, 3)], the last one.
        // On an empty list size() - 1 would wrap around to a huge unsigned value, and index 0
        // would then be out of range.
        const HttpResponse reply = replies[std::min(next, replies.size() - 1)];
        ++next;
        return reply;
    }
};

// Plays AssemblyAI's three steps on the fixture's server: serve() sets what each step answers,
// transcribe() runs a whole transcription, and requestsTo() picks out what arrived for one step.
class AssemblyAIFileTranscriptionTest : public test::CloudProviderFixture {
protected:
    // The job's path is fixed as tx_42-a, so a create reply has to give that identifier, apart
    // from outer spaces, for the polls to reach the script.
    void serve(QByteArray uploadReply, QByteArray createReply, std::vector<HttpResponse> polls)
    {
        server.route("POST", "/v2/upload",
                     [uploadReply](const HttpRequest&) { return HttpResponse::json(uploadReply); });
        server.route("POST", "/v2/transcript",
                     [createReply](const HttpRequest&) { return HttpResponse::json(createReply); });
        script->replies = std::move(polls);
        // The capture copies the shared pointer, so this route keeps its own script alive even
        // after a test assigns a new one to the member.
        server.route("GET", "/v2/transcript/tx_42-a",
                     [script = script](const HttpRequest&) { return script->answer(); });
    }

    // Blocks until the text or a failure is there. A new transcriber is built for each call, with
    // the resolver's own poll interval and time-outs.
    std::expected<QString, CloudTranscriptionFailure>
    transcribe(const std::optional<QString>& language, bool translate = false)
    {
        // The key term has to go nowhere: the first test compares the job's body byte for byte, so
        // a term added to it would fail there.
        auto transcriber =
            resolver().transcriber(CloudSTTProvider::assemblyAI, CloudSTTModel::assemblyAIUniversal,
                                   {QStringLiteral("ignored")});
        return transcriber->transcribeWAV(wavPath, QStringLiteral("aai-key"), language, translate);
    }

    // Matches the whole path, so asking for "/v2/transcript" leaves out polls to
    // "/v2/transcript/tx_42-a". The method is not compared, and the copies stay valid after
    // clearRequests().
    std::vector<HttpRequest> requestsTo(const QString& path) const
    {
        std::vector<HttpRequest> found;
        for (const HttpRequest& request : server.requests()) {
            if (request.path == path) {
                found.push_back(request);
            }
        }
        return found;
    }

    static HttpResponse status(const char* json) { return HttpResponse::json(json); }

    // Shared with the GET route's handler; a test that needs a fresh script replaces the pointer
    // before calling serve().
    std::shared_ptr<PollScript> script = std::make_shared<PollScript>();
};

// The whole path in one run: the upload's URL goes into the job, the job's identifier goes into
// the poll path, and the polls go on until the text is there.
TEST_F(AssemblyAIFileTranscriptionTest, UploadsCreatesAndPollsUntilCompleted)
{
    // The URL and the identifier come wrapped in spaces. Both must be trimmed, or the job's body
    // and the poll path checked below would not match.
    serve(R"({"upload_url":" https://cdn.example/upload/1 "})",
          R"({"id":" tx_42-a ","status":"queued"})",
          {status(R"({"id":"tx_42-a","status":"queued"})"),
           status(R"({"id":"tx_42-a","status":"processing"})"),
           status(R"({"id":"tx_42-a","status":"Completed","text":"not yet"})"),
           status(R"({"id":"tx_42-a","status":"completed","text":"  hello world \n"})")});
    const auto text = transcribe(QStringLiteral("en_us"));
    ASSERT_TRUE(text.has_value()) << test::describe(text);
    EXPECT_EQ(*text, QStringLiteral("hello world"));

    const auto uploads = requestsTo(QStringLiteral("/v2/upload"));
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].header("Authorization"), QByteArray("aai-key")); // no scheme word
    EXPECT_EQ(uploads[0].header("Content-Type"), QByteArray("application/octet-stream"));
    EXPECT_EQ(uploads[0].header("Accept"), QByteArray("application/json"));
    // Comparing digests keeps a mismatch down to two short hex strings instead of a whole WAV file
    // in the test output.
    EXPECT_EQ(sha256(uploads[0].body), sha256(wavBytes));

    const auto creates = requestsTo(QStringLiteral("/v2/transcript"));
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].header("Authorization"), QByteArray("aai-key"));
    EXPECT_EQ(creates[0].header("Content-Type"), QByteArray("application/json"));
    // A byte comparison also pins the order of the keys. QJsonObject writes its keys sorted, which
    // would put language_code before speech_models, so a body serialized from one would fail here.
    EXPECT_EQ(creates[0].body,
              QByteArray(R"({"audio_url":"https://cdn.example/upload/1",)"
                         R"("speech_models":["universal-3-pro","universal-2"],)"
                         R"("language_code":"en_us","punctuate":true,"format_text":true})"));
    const QJsonObject create = QJsonDocument::fromJson(creates[0].body).object();
    EXPECT_FALSE(create.contains("speech_model"));

    // Three unfinished answers ("Completed" is not "completed"), then the text: four polls,
    // each after a pause of the poll interval.
    const auto polls = requestsTo(QStringLiteral("/v2/transcript/tx_42-a"));
    // Fatal on a mismatch, because polls[0] is read right after it.
    ASSERT_EQ(polls.size(), 4u);
    EXPECT_EQ(polls[0].method, QByteArray("GET"));
    EXPECT_EQ(polls[0].header("Authorization"), QByteArray("aai-key"));
    EXPECT_EQ(polls[0].header("Accept"), QByteArray("application/json"));
    const std::lock_guard lock(script->mutex);
    ASSERT_EQ(script->arrivals.size(), 4u);
    // Four arrivals give three gaps, so the loop starts at the second one. The wait between
    // creating the job and the first poll is not measured.
    for (std::size_t i = 1; i < script->arrivals.size(); ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(
            script->arrivals[i] - script->arrivals[i - 1]);
        // The resolver sets a poll interval of 750 ms. The limit is 10 ms lower because the cast
        // drops fractions of a millisecond and arrivals are stamped on the server's side, not
        // where the pause is made.
        EXPECT_GE(gap.count(), 740) << "poll " << i;
        EXPECT_LT(gap.count(), 5000) << "poll " << i;
    }
}

// No language, a null string and a string of spaces all have to give the same job, one without a
// language.
TEST_F(AssemblyAIFileTranscriptionTest, ABlankLanguageIsLeftOutOfTheJob)
{
    // One poll reply is enough for the three passes, as the script repeats its last one. The
    // create reply has no status and the poll reply no identifier, and both must still be
    // accepted.
    serve(R"({"upload_url":"https://cdn.example/u"})", R"({"id":"tx_42-a"})",
          {status(R"({"status":"completed","text":"ok"})")});
    for (const std::optional<QString>& language :
         {std::optional<QString>(), std::optional<QString>(QString()),
          std::optional<QString>(QStringLiteral("  "))}) {
        // Without this the second pass would find two job creations and fail the count below.
        server.clearRequests();
        ASSERT_TRUE(transcribe(language));
        const auto creates = requestsTo(QStringLiteral("/v2/transcript"));
        ASSERT_EQ(creates.size(), 1u);
        // The key itself must be absent; an empty string or a null under language_code would fail
        // too.
        EXPECT_FALSE(QJsonDocument::fromJson(creates[0].body).object().contains("language_code"))
            << creates[0].body.toStdString();
    }
}

// Each row stops the sequence at one step, and the number of polls shows that nothing was asked
// after the failure.
TEST_F(AssemblyAIFileTranscriptionTest, BadRepliesEndTheCallWithTheRightFailure)
{
    // A row expects either a provider error or, with decodingError set, a reply that could not be
    // read. No row expects text.
    struct Case {
        const char* name;
        QByteArray upload;
        QByteArray create;
        std::vector<HttpResponse> polls;
        std::optional<CloudSpeechToTextError> error;
        int pollCount;
        bool decodingError = false;
    };
    // The first three rows fail before polling, so their count is 0. The identifier
    // "../v2/upload?x" would lead to another path and add a query if it were put into the URL as
    // it is. The other rows fail on their first poll, HTTP 401 and 500 included, so a count of 1
    // also shows that a failed poll is not tried again.
    const std::vector<Case> cases = {
        {"blank upload URL",
         R"({"upload_url":"  "})",
         R"({"id":"tx_42-a"})",
         {},
         CloudSpeechToTextError::invalidResponse(),
         0},
        {"an identifier that is not a plain path segment",
         R"({"upload_url":"u"})",
         R"({"id":"../v2/upload?x"})",
         {},
         CloudSpeechToTextError::invalidResponse(),
         0},
        {"no identifier",
         R"({"upload_url":"u"})",
         R"({"status":"queued"})",
         {},
         CloudSpeechToTextError::invalidResponse(),
         0},
        {"job error without text",
         R"({"upload_url":"u"})",
         R"({"id":"tx_42-a"})",
         {status(R"({"status":"error"})")},
         CloudSpeechToTextError::transcriptionFailed(QStringLiteral("Provider returned an error.")),
         1},
        {"job error with text",
         R"({"upload_url":"u"})",
         R"({"id":"tx_42-a"})",
         {status(R"({"status":"error","error":" Audio too short \n"})")},
         CloudSpeechToTextError::transcriptionFailed(QStringLiteral("Audio too short")),
         1},
        {"completed without text",
         R"({"upload_url":"u"})",
         R"({"id":"tx_42-a"})",
         {status(R"({"status":"completed"})")},
         CloudSpeechToTextError::emptyTranscript(),
         1},
        {"poll reply without status",
         R"({"upload_url":"u"})",
         R"({"id":"tx_42-a"})",
         {status(R"({"id":"tx_42-a"})")},
         std::nullopt,
         1,
         true},
        {"poll answered 401 with JSON: the whole body",
         R"({"upload_url":"u"})",
         R"({"id":"tx_42-a"})",
         {HttpResponse::json(" {\"error\": \"Invalid API key\"} ", 401)},
         CloudSpeechToTextError::transcriptionFailed(
             QStringLiteral("{\"error\": \"Invalid API key\"}")),
         1},
        {"poll answered 500 empty",
         R"({"upload_url":"u"})",
         R"({"id":"tx_42-a"})",
         {HttpResponse::withStatus(500)},
         CloudSpeechToTextError::transcriptionFailed(QStringLiteral("HTTP 500.")),
         1},
    };
    for (const Case& c : cases) {
        server.clearRequests();
        // A fresh script starts with next at 0; with the old one a row's first poll would be
        // answered from a later position.
        script = std::make_shared<PollScript>();
        // Rows that expect no poll leave the list empty, but answer() needs a reply to index, so a
        // 404 stands in for it.
        serve(c.upload, c.create,
              c.polls.empty() ? std::vector<HttpResponse>{HttpResponse::withStatus(404)} : c.polls);
        const auto result = transcribe(std::nullopt);
        test::expectOutcome(result, std::nullopt, c.error, c.decodingError, c.name);
        EXPECT_EQ(static_cast<int>(requestsTo(QStringLiteral("/v2/transcript/tx_42-a")).size()),
                  c.pollCount)
            << c.name;
    }
    // Nothing ever went to a path the reply made up.
    for (const HttpRequest& request : server.requests()) {
        EXPECT_FALSE(request.target.contains("..")) << request.target.toStdString();
    }
}

// Covers two ways to end without a text: a translation refused up front, and a job that stays in
// processing until the time-out.
TEST_F(AssemblyAIFileTranscriptionTest, AJobThatNeverFinishesTimesOutAndTranslationSendsNothing)
{
    // Runs before serve(), while no route is set, so the request count below belongs to the
    // refused call alone.
    const auto refused = transcribe(std::nullopt, true);
    EXPECT_EQ(test::providerError(refused),
              CloudSpeechToTextError::translationUnavailable(
                  QStringLiteral("AssemblyAI direct Korean \u2192 English speech translation is "
                                 "not available in rezuror.")));
    EXPECT_EQ(server.requestCount(), 0);

    serve(R"({"upload_url":"u"})", R"({"id":"tx_42-a"})", {status(R"({"status":"processing"})")});
    // Built without the resolver, whose 240 s time-out would make the test far too long. What is
    // not set here, such as the speech models, keeps its default.
    AssemblyAISpeechToTextTranscriber::Configuration configuration;
    configuration.uploadEndpoint = CloudProviderEndpoints::endpoint(server.url(), "/v2/upload");
    configuration.transcriptEndpoint =
        CloudProviderEndpoints::endpoint(server.url(), "/v2/transcript");
    configuration.timeout = 1500ms;
    configuration.pollInterval = 200ms;
    AssemblyAISpeechToTextTranscriber impatient(session, configuration);
    const auto start = Clock::now();
    const auto result = impatient.transcribeWAV(wavPath, QStringLiteral("k"), std::nullopt, false);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // Running out of time while polling is a provider error with its own message, unlike a single
    // request that times out, which surfaces as a URLLoadingError.
    EXPECT_EQ(test::providerError(result),
              CloudSpeechToTextError::transcriptionFailed(
                  QStringLiteral("Timed out waiting for transcription.")));
    EXPECT_GE(took.count(), 1500);
    // Seven pauses of 200 ms fit into 1500 ms; asking for three polls leaves room for a slow
    // machine.
    EXPECT_GE(requestsTo(QStringLiteral("/v2/transcript/tx_42-a")).size(), 3u);
}

// The identifier comes from a reply and becomes part of the poll URL, so it is checked before it
// is used.
TEST(AssemblyAITranscriptIDTest, OnlyPlainIdentifiersAreUsed)
{
    for (const char* usable : {"tx_42-a", "5551722-f677", "ABCdef019"}) {
        EXPECT_TRUE(AssemblyAISpeechToTextTranscriber::isUsableTranscriptID(usable)) << usable;
    }
    // Slash, question mark, hash and percent sign have a meaning of their own in a URL, and an
    // empty identifier would leave no job to address. The last entry catches a pattern that ends
    // in $, which in Perl-style regular expressions also matches before a final newline.
    for (const char* unusable : {"", "a/b", "..", "a?b", "a#b", "a b", "a%2Fb", "tx\n"}) {
        EXPECT_FALSE(AssemblyAISpeechToTextTranscriber::isUsableTranscriptID(unusable)) << unusable;
    }
}

} // namespace
} // namespace rezuror
