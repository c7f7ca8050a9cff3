// Folding Deepgram's streamed result messages into finalized segments and an interim text.
#include "cloud/DeepgramStreamingTranscriptAccumulator.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using SpeakerRun = LiveTranscriptionSpeakerSegment;

QByteArray message(const char* json)
{
    return QByteArray(json);
}

TEST(DeepgramStreamingTranscriptAccumulatorTest, InterimsReplaceEachOtherAndAFinalMovesToHistory)
{
    DeepgramStreamingTranscriptAccumulator accumulator;
    accumulator.ingest(
        message(R"({"type":"Results","channel":{"alternatives":[{"transcript":"hello"}]}})"));
    accumulator.ingest(message(R"({"channel":{"alternatives":[{"transcript":" hello world "}]}})"));
    EXPECT_TRUE(accumulator.finalizedTranscriptSegments.empty());
    EXPECT_EQ(accumulator.liveUpdate().interimSegment,
              (LiveTranscriptionSegment{
                  "deepgram-interim", "hello world", {SpeakerRun{std::nullopt, "hello world"}}}));

    accumulator.ingest(message(
        R"({"is_final":true,"channel":{"alternatives":[{"transcript":"Hello, world."}]}})"));
    ASSERT_EQ(accumulator.finalizedTranscriptSegments.size(), 1u);
    EXPECT_EQ(accumulator.finalizedTranscriptSegments[0].id, QStringLiteral("deepgram-final-0"));
    EXPECT_EQ(accumulator.finalizedTranscriptSegments[0].text, QStringLiteral("Hello, world."));
    EXPECT_EQ(accumulator.nextFinalizedSegmentIndex, 1);
    EXPECT_FALSE(accumulator.liveUpdate().interimSegment.has_value());

    // A blank final changes nothing; the interim before it stays in the final text only.
    accumulator.ingest(message(R"({"channel":{"alternatives":[{"transcript":"more"}]}})"));
    accumulator.ingest(
        message(R"({"is_final":true,"channel":{"alternatives":[{"transcript":"  "}]}})"));
    EXPECT_EQ(accumulator.finalizedTranscript(), QStringLiteral("Hello, world."));
    EXPECT_EQ(accumulator.finalTranscript(), QStringLiteral("Hello, world. more"));

    accumulator.ingest(
        message(R"({"speech_final":true,"channel":{"alternatives":[{"transcript":"Done."}]}})"));
    EXPECT_EQ(accumulator.finalizedTranscriptSegments.back().id,
              QStringLiteral("deepgram-final-1"));
    EXPECT_EQ(accumulator.liveUpdate().transcript(), QStringLiteral("Hello, world. Done."));
}

TEST(DeepgramStreamingTranscriptAccumulatorTest, UnusableMessagesAreIgnored)
{
    for (
        const char* unusable :
        {"not json", "[1]",
         R"({"type":"Metadata","channel":{"alternatives":[{"transcript":"x"}]}})",
         R"({"type":"Results"})", R"({"channel":{"alternatives":[]}})",
         R"({"is_final":"yes","channel":{"alternatives":[{"transcript":"x"}]}})",
         R"({"channel":{"alternatives":[{"transcript":"x","words":[{"word":"x","speaker":"0"}]}]}})"}) {
        DeepgramStreamingTranscriptAccumulator accumulator;
        accumulator.ingest(message(unusable));
        EXPECT_EQ(accumulator, DeepgramStreamingTranscriptAccumulator()) << unusable;
    }
}

TEST(DeepgramStreamingTranscriptAccumulatorTest, WordsBecomeSpeakerRunsInSpokenOrder)
{
    DeepgramStreamingTranscriptAccumulator accumulator;
    accumulator.ingest(message(
        R"({"is_final":true,"channel":{"alternatives":[{"transcript":"a b c d","words":[)"
        R"({"word":"a","punctuated_word":"A","speaker":0},{"word":"b","speaker":0},)"
        R"({"word":"c","speaker":1},{"speaker":1},{"word":"d.","speaker":0},{"word":"e"}]}]}})"));
    ASSERT_EQ(accumulator.finalizedTranscriptSegments.size(), 1u);
    EXPECT_EQ(
        accumulator.finalizedTranscriptSegments[0].speakerSegments,
        (std::vector<SpeakerRun>{
            {"speaker_1", "A b"}, {"speaker_2", "c"}, {"speaker_1", "d."}, {std::nullopt, "e"}}));

    DeepgramStreamingTranscriptAccumulator wordless;
    wordless.ingest(
        message(R"({"channel":{"alternatives":[{"transcript":" x y ","words":[{}]}]}})"));
    EXPECT_EQ(wordless.interimSpeakerSegments, (std::vector<SpeakerRun>{{std::nullopt, "x y"}}));
}

// Speaker numbers as a fuzzed or hostile stream sends them. Only a whole number inside the
// 64-bit range is a speaker; any other number makes the whole message unusable, and none is
// ever converted unchecked (1e308 has no 64-bit value).
TEST(DeepgramStreamingTranscriptAccumulatorTest, SpeakerNumbersOutsideTheIntegersAreRefused)
{
    struct Case {
        const char* name;
        const char* speaker;
        std::optional<QString> label; // none: the message is ignored
    };
    const Case cases[] = {
        {"the first speaker", "0", QStringLiteral("speaker_1")},
        {"a large speaker number", "9200000000000000000",
         QStringLiteral("speaker_9200000000000000001")},
        {"a huge number", "1e308", std::nullopt},
        {"a huge negative number", "-1e308", std::nullopt},
        {"just past the 64-bit range", "9.3e18", std::nullopt},
        {"the 64-bit range's bound", "9223372036854775808", std::nullopt},
        {"below the 64-bit range", "-9.3e18", std::nullopt},
        {"a fraction", "1.5", std::nullopt},
        {"a tiny fraction", "1e-300", std::nullopt},
        {"a number that overflows to infinity", "1e999", std::nullopt},
        {"true", "true", std::nullopt},
    };
    for (const Case& row : cases) {
        DeepgramStreamingTranscriptAccumulator accumulator;
        accumulator.ingest(QByteArray(R"({"is_final":true,"channel":{"alternatives":[)"
                                      R"({"transcript":"hi","words":[{"word":"hi","speaker":)") +
                           row.speaker + "}]}]}}");
        if (!row.label) {
            EXPECT_EQ(accumulator, DeepgramStreamingTranscriptAccumulator()) << row.name;
            continue;
        }
        ASSERT_EQ(accumulator.finalizedTranscriptSegments.size(), 1u) << row.name;
        EXPECT_EQ(accumulator.finalizedTranscriptSegments[0].speakerSegments,
                  (std::vector<SpeakerRun>{{*row.label, "hi"}}))
            << row.name;
    }
}

TEST(LiveTranscriptionUpdateTest, TranscriptJoinsTrimmedPiecesAndAFinishedBlankTextIsEmpty)
{
    const LiveTranscriptionUpdate update(
        {{"a", "one", {{"speaker_1", "one"}}}, {"b", "  ", {}}},
        LiveTranscriptionSegment{"i", "  two ", {{"speaker_2", "two"}}});
    EXPECT_EQ(update.transcript(), QStringLiteral("one two"));
    EXPECT_EQ(update.speakerSegments(),
              (std::vector<SpeakerRun>{{"speaker_1", "one"}, {"speaker_2", "two"}}));
    EXPECT_EQ(LiveTranscriptionUpdate::finished(" \n", {{"speaker_1", "x"}}),
              LiveTranscriptionUpdate());
    const auto finished = LiveTranscriptionUpdate::finished(" text ", {{"speaker_1", "text"}});
    ASSERT_EQ(finished.finalizedSegments.size(), 1u);
    EXPECT_EQ(finished.finalizedSegments[0].id, QStringLiteral("final-0"));
    EXPECT_EQ(finished.finalizedSegments[0].text, QStringLiteral("text"));
}

} // namespace
} // namespace rezuror
