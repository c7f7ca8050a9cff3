/*
 * Tests how one session chunk is turned into text or into an error the user can read. Some tests
 * run the real engine on synthesised speech and a generated model, while others put ScriptedEngine
 * in its place to fix the answer exactly. The transcriber asks a callback for the model path,
 * passes the engine a language taken from the locale, and then trims the text or wraps the
 * failure. The last tests check the sentences of the errors themselves.
 */
#include "meetings/WhisperSessionChunkTranscriber.h"
#include "support/SpeechSamples.h"
#include "support/TestWhisperModel.h"
#include "transcription/WhisperContextCache.h"
#include "transcription/WhisperCppModelTranscriber.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// The real engine (two threads) on the generated model.
class DefaultChunkTranscriber : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can count on a real
    // chunk and a model path.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        chunk = folder.filePath("rezuror-session-chunk-0.wav");
        ASSERT_TRUE(test::synthesizeSpeechWav("the meeting starts now", 48000, 1, chunk));
        model = test::cachedTestWhisperModelPath();
        ASSERT_FALSE(model.isEmpty());
    }

    QTemporaryDir folder;
    QString chunk;
    QString model;
    // Declared before engine because members are built in order and the engine's initialiser takes
    // this logger.
    NoOpLocalTranscriptionSignalLogger signals_;
    WhisperCppModelTranscriber engine{signals_, 2, WhisperContextCache::shared()};
};

TEST_F(DefaultChunkTranscriber, ARealChunkReachesTheEngineAndGivesTextOrTheEmptyTextError)
{
    WhisperSessionChunkTranscriber transcriber(
        engine, [this] { return std::optional(model); }, QStringLiteral("en_US"));
    // Either outcome passes, but each is held to its contract: text must be non-empty and already
    // trimmed, and an error must be the one for empty text. Any other engine failure fails the
    // test.
    const auto result = transcriber.transcribeChunk(chunk);
    // The generated model's words mean nothing, and may be none at all.
    if (result) {
        EXPECT_FALSE(result->isEmpty());
        EXPECT_EQ(*result, result->trimmed());
    } else {
        EXPECT_EQ(description(result.error()), "Chunk transcription returned empty text.");
    }
    EXPECT_TRUE(QFile::exists(chunk)) << "the chunk file is left to its owner";
}

// An engine that answers from a script, to pin down what the transcriber makes of each
// answer.
class ScriptedEngine final : public WhisperModelTranscribing {
public:
    // Set by the test before the call; left alone, it is a success with empty text. The two fields
    // below work the other way: transcribe fills them with what it was given, for the test to
    // check afterwards.
    std::expected<QString, LocalTranscriptionFailure> answer = QString();
    std::optional<QString> language;
    QString modelPath;

    std::expected<QString, LocalTranscriptionFailure>
    transcribe(const QString&, const QString& model, const LiveTranslationMode&,
               const std::optional<QString>& code) override
    {
        modelPath = model;
        language = code;
        return answer;
    }
};

struct AnswerCase {
    const char* name;
    std::expected<QString, LocalTranscriptionFailure> answer;
    std::optional<QString> locale;
    std::expected<QString, QString> expected; // text, or the error's description
    // The language code the engine must have received, empty if none should be passed.
    std::optional<QString> language;
};

// Takes the parameter interface rather than TestWithParam, which would bring in testing::Test a
// second time beside the fixture's own.
class DefaultChunkTranscriberAnswers : public DefaultChunkTranscriber,
                                       public testing::WithParamInterface<AnswerCase> {};

TEST_P(DefaultChunkTranscriberAnswers, MapsTheEnginesAnswer)
{
    ScriptedEngine scripted;
    scripted.answer = GetParam().answer;
    WhisperSessionChunkTranscriber transcriber(
        scripted, [this] { return std::optional(model); }, GetParam().locale);
    const auto result = transcriber.transcribeChunk(chunk);
    if (GetParam().expected) {
        ASSERT_TRUE(result) << description(result.error()).toStdString();
        EXPECT_EQ(*result, *GetParam().expected);
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(description(result.error()), GetParam().expected.error());
    }
    // Checked for failures too: the locale and model must have reached the engine whatever it
    // answered.
    EXPECT_EQ(scripted.language, GetParam().language);
    EXPECT_EQ(scripted.modelPath, model);
}

// Used for both the scripted answer and the expected sentence, so the test doesn't depend on how
// the engine words its reason.
const LocalTranscriptionFailure engineFailure =
    WhisperModelTranscriptionError::audioConversionFailed("bad header");

// The locales cover both separators: "ko_KR" gives "ko" and "en-GB" gives "en", while a missing
// locale gives no language. White space alone is trimmed to nothing and so becomes the empty-text
// error, although the engine reported success.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultChunkTranscriberAnswers,
    testing::Values(AnswerCase{"TextIsTrimmed", QString(" hello there \n"), std::nullopt,
                               QString("hello there"), std::nullopt},
                    AnswerCase{"WhiteSpaceIsEmpty", QString(" \t\n "), QString("en"),
                               std::unexpected(QString("Chunk transcription returned empty text.")),
                               QString("en")},
                    AnswerCase{"LocaleGivesItsLanguage", QString("ok"), QString("ko_KR"),
                               QString("ok"), QString("ko")},
                    AnswerCase{"EngineFailureCarriesItsReason", std::unexpected(engineFailure),
                               QString("en-GB"),
                               std::unexpected("Chunk transcription failed. " +
                                               description(engineFailure)),
                               QString("en")}),
    [](const auto& info) { return info.param.name; });

TEST_F(DefaultChunkTranscriber, WithoutAMeetingModelTheRecogniserIsUnavailable)
{
    // Having no path and having a path with no file behind it must lead to the same error, not to
    // an engine failure.
    for (const std::optional<QString>& missing :
         {std::optional<QString>(), std::optional(folder.filePath("no-such-model.bin"))}) {
        WhisperSessionChunkTranscriber transcriber(engine, [missing] { return missing; });
        const auto result = transcriber.transcribeChunk(chunk);
        ASSERT_FALSE(result);
        EXPECT_EQ(description(result.error()), "Speech recognition is unavailable.");
    }
}

TEST_F(DefaultChunkTranscriber, AnUnreadableChunkFailsWithTheEnginesReason)
{
    WhisperSessionChunkTranscriber transcriber(engine, [this] { return std::optional(model); });
    const auto result = transcriber.transcribeChunk(folder.filePath("missing.caf"));
    ASSERT_FALSE(result);
    EXPECT_TRUE(description(result.error()).startsWith("Chunk transcription failed. "))
        << description(result.error()).toStdString();
    // The prefix alone would satisfy the check above; a longer text shows that the engine's reason
    // follows it.
    EXPECT_GT(description(result.error()).size(),
              QStringLiteral("Chunk transcription failed. ").size());
}

TEST(DefaultChunkTranscriberPermission, IsAlwaysAuthorisedOnThisSystem)
{
    EXPECT_EQ(WhisperSessionChunkTranscriber::authorizationStatus(),
              WhisperSessionChunkTranscriber::AuthorizationStatus::authorized);
}

// Pairs an error with the exact sentence expected from it, so a change of wording has to be made
// here as well.
struct ErrorTextCase {
    const char* name;
    SessionRecordingError error;
    const char* text;
};

class SessionRecordingErrorText : public testing::TestWithParam<ErrorTextCase> {};

TEST_P(SessionRecordingErrorText, IsTheUsersSentence)
{
    EXPECT_EQ(GetParam().error.description(), GetParam().text);
}

using Kind = SessionRecordingError::Kind;
// The first case carries a reason, which is added after the fixed opening: "Chunk transcription
// failed. " and "Engine stopped." make one text. The others are built from their kind alone and
// have a fixed sentence.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionRecordingErrorText,
    testing::Values(
        ErrorTextCase{"Failed", SessionRecordingError::speechRecognitionFailed("Engine stopped."),
                      "Chunk transcription failed. Engine stopped."},
        ErrorTextCase{"Capture", SessionRecordingError::of(Kind::audioCaptureUnavailable),
                      "Couldn't start session recording."},
        ErrorTextCase{"Unavailable", SessionRecordingError::of(Kind::speechRecognizerUnavailable),
                      "Speech recognition is unavailable."},
        ErrorTextCase{"Permission",
                      SessionRecordingError::of(Kind::speechRecognitionAuthorizationDenied),
                      "Speech recognition permission is required for session chunk transcription."},
        ErrorTextCase{"Empty", SessionRecordingError::of(Kind::emptyChunkTranscript),
                      "Chunk transcription returned empty text."}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace rezuror
