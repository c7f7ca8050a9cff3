// Folding the final update of a meeting's system-audio stream into the recorder's transcript:
// where the added segments sit, how they are numbered, and which speakers they bring.
#include "dictation/DictationMenuController.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using Piece = LiveTranscriptionSpeakerSegment;

// Builds a recorded transcript and a stream's final update by hand, merges them through
// DictationMenuController and compares the result. Both inputs come from small helpers, and two
// others pick the added segments and speakers back out of the merged transcript. Session times
// count from one fixed UTC start, so expected offsets and end times depend on neither the clock
// nor the time zone. The closing table checks the default display name for a speaker id, which the
// merge tests also see on the speakers they add.
const QDateTime sessionStart = QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0), Qt::UTC);

TranscriptSegment chunkSegment(int index, TranscriptAudioSource source, double offset, const QString& text)
{
    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.index = index;
    // Offsets are in seconds and the timestamp in milliseconds: offset 8 gives 10:00:08.
    segment.timestamp = sessionStart.addMSecs(static_cast<qint64>(offset * 1000));
    segment.offsetSeconds = offset;
    segment.source = source;
    // System chunks carry the same id that the merge gives to pieces without a speaker of their
    // own.
    segment.speakerID = source == TranscriptAudioSource::microphone ? QStringLiteral("you")
                                                                    : QStringLiteral("unknown_system");
    segment.text = text;
    return segment;
}

// The count is a fixed 1, however many microphone segments the transcript holds; no test here
// compares the two.
SessionSpeaker you(const QUuid& sessionID)
{
    SessionSpeaker speaker;
    speaker.id = QUuid::createUuid();
    speaker.sessionID = sessionID;
    speaker.speakerID = QStringLiteral("you");
    speaker.isCurrentUser = true;
    speaker.segmentCount = 1;
    return speaker;
}

// The length sets only endedAt, which the merge turns into the offset of what it adds. It need not
// match the offsets of the segments.
SessionTranscript transcriptOf(std::vector<TranscriptSegment> segments, double seconds = 30)
{
    const QUuid id = QUuid::createUuid();
    std::vector<SessionSpeaker> speakers;
    // An empty transcript gets no speakers either, so a test can tell that those in the result
    // came from the stream. The check has to come before the segments are moved away below.
    if (!segments.empty())
        speakers.push_back(you(id));
    return SessionTranscript(id, sessionStart, sessionStart.addMSecs(static_cast<qint64>(seconds * 1000)),
                             std::move(segments), std::move(speakers), std::nullopt);
}

// One final segment carries both the whole text and the speaker pieces, with no interim segment.
// The two are given separately, so a test can pair usable text with blank pieces.
LiveTranscriptionUpdate finalUpdate(const QString& text, std::vector<Piece> pieces)
{
    return LiveTranscriptionUpdate({{QStringLiteral("final-0"), text, std::move(pieces)}}, std::nullopt);
}

// The pointers lead into the given transcript, so it must outlive them and its segments must not
// change meanwhile. A temporary would leave them dangling.
std::vector<const TranscriptSegment*> systemSegments(const SessionTranscript& transcript)
{
    std::vector<const TranscriptSegment*> found;
    for (const auto& segment : transcript.segments)
        if (segment.source == TranscriptAudioSource::system)
            found.push_back(&segment);
    return found;
}

// Gives null for an id that is not there, so callers assert on the result before reading through
// it.
const SessionSpeaker* speakerNamed(const SessionTranscript& transcript, const QString& speakerID)
{
    for (const auto& speaker : transcript.speakers)
        if (speaker.speakerID == speakerID)
            return &speaker;
    return nullptr;
}

TEST(MeetingSystemAudioMerge, TheStreamsSpeakersBecomeSegmentsAtTheSessionsEndWithTheirDefaultNames)
{
    // Indexes 0 and 2 leave a gap, and the end at 42.5 s lies well past the last offset of 8 s.
    // Numbering by segment count would give 2 instead of 3, and placing by the last segment would
    // give 8.
    const SessionTranscript transcript = transcriptOf(
        {chunkSegment(0, TranscriptAudioSource::microphone, 0, QStringLiteral("Hello there.")),
         chunkSegment(2, TranscriptAudioSource::microphone, 8, QStringLiteral("Shall we start?"))},
        42.5);
    // speaker_1 talks twice with speaker_0 in between, so its pieces must stay two segments while
    // it becomes one speaker with a count of 2.
    const auto merged = DictationMenuController::mergingMeetingSystemAudioTranscript(
        finalUpdate(QStringLiteral("Welcome. Thanks. Let us begin."),
                    {{QStringLiteral("speaker_1"), QStringLiteral("Welcome.")},
                     {QStringLiteral("speaker_0"), QStringLiteral("Thanks.")},
                     {QStringLiteral("speaker_1"), QStringLiteral("Let us begin.")}}),
        transcript);

    EXPECT_EQ(merged.sessionID, transcript.sessionID);
    ASSERT_EQ(merged.segments.size(), 5u);
    EXPECT_EQ(merged.segments[0].text, QStringLiteral("Hello there."));
    EXPECT_EQ(merged.segments[1].text, QStringLiteral("Shall we start?"));
    const auto added = systemSegments(merged);
    ASSERT_EQ(added.size(), 3u);
    const QStringList texts{added[0]->text, added[1]->text, added[2]->text};
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Welcome."), QStringLiteral("Thanks."), QStringLiteral("Let us begin.")}))
        << "the pieces keep their spoken order";
    for (std::size_t i = 0; i < added.size(); ++i) {
        // The largest index is 2, so the added segments get 3, 4 and 5.
        EXPECT_EQ(added[i]->index, 3 + static_cast<int>(i));
        EXPECT_DOUBLE_EQ(added[i]->offsetSeconds, 42.5) << "at the session's length";
        EXPECT_EQ(added[i]->timestamp, transcript.endedAt);
        EXPECT_FALSE(added[i]->speakerConfidence);
    }
    EXPECT_EQ(added[1]->speakerID, QStringLiteral("speaker_0"));

    // The microphone's own speaker plus the two from the stream.
    ASSERT_EQ(merged.speakers.size(), 3u);
    const SessionSpeaker* zero = speakerNamed(merged, QStringLiteral("speaker_0"));
    const SessionSpeaker* one = speakerNamed(merged, QStringLiteral("speaker_1"));
    ASSERT_TRUE(zero && one);
    EXPECT_EQ(zero->displayName, QStringLiteral("speaker_0")) << "0 is not a speaker number";
    EXPECT_EQ(zero->segmentCount, 1);
    EXPECT_EQ(one->displayName, QStringLiteral("Speaker 1"));
    EXPECT_EQ(one->segmentCount, 2);
    EXPECT_FALSE(one->isCurrentUser);
    EXPECT_DOUBLE_EQ(one->firstSeenOffsetSeconds, 42.5);
    // Both of its segments sit at the session's end, so first and last seen are the same.
    EXPECT_DOUBLE_EQ(one->lastSeenOffsetSeconds, 42.5);
    EXPECT_EQ(one->sessionID, transcript.sessionID);
}

TEST(MeetingSystemAudioMerge, SystemAudioTranscribedInChunksIsKeptAndTheStreamIgnored)
{
    // One system segment from the chunks is enough to keep the stream out. Comparing whole
    // transcripts also shows that no speaker is added for the ignored words.
    const SessionTranscript transcript =
        transcriptOf({chunkSegment(0, TranscriptAudioSource::microphone, 0, QStringLiteral("Hello.")),
                      chunkSegment(1, TranscriptAudioSource::system, 0, QStringLiteral("Hi."))});
    EXPECT_EQ(DictationMenuController::mergingMeetingSystemAudioTranscript(
                  finalUpdate(QStringLiteral("Other words."), {{std::nullopt, QStringLiteral("Other words.")}}),
                  transcript),
              transcript);
    EXPECT_EQ(DictationMenuController::mergingMeetingSystemAudioTranscript(std::nullopt, transcript), transcript);
}

TEST(MeetingSystemAudioMerge, BlankPiecesGiveOneUnknownSpeakerSegmentWithTheWholeTranscript)
{
    const SessionTranscript transcript = transcriptOf({});
    // The only piece is blank once trimmed, so it is dropped together with its speaker_1. The
    // update's whole text then stands in as one segment under unknown_system.
    const auto merged = DictationMenuController::mergingMeetingSystemAudioTranscript(
        finalUpdate(QStringLiteral("All of it."), {{QStringLiteral("speaker_1"), QStringLiteral("  ")}}), transcript);
    ASSERT_EQ(merged.segments.size(), 1u);
    EXPECT_EQ(merged.segments[0].index, 0) << "numbering starts at 0 without segments";
    EXPECT_EQ(merged.segments[0].speakerID, QStringLiteral("unknown_system"));
    EXPECT_EQ(merged.segments[0].text, QStringLiteral("All of it."));
    ASSERT_EQ(merged.speakers.size(), 1u) << "only the stream's speakers";
    EXPECT_EQ(merged.speakers[0].displayName, QStringLiteral("Speaker"));
}

TEST(MeetingSystemAudioMerge, NumbersFollowTheLargestIndexAndSpeakerIDsAreTrimmed)
{
    // Three segments with a largest index of 5: the next number is 6, where counting segments
    // would give 3 and sort the new ones before "c".
    const SessionTranscript transcript =
        transcriptOf({chunkSegment(0, TranscriptAudioSource::microphone, 0, QStringLiteral("a")),
                      chunkSegment(1, TranscriptAudioSource::microphone, 4, QStringLiteral("b")),
                      chunkSegment(5, TranscriptAudioSource::microphone, 8, QStringLiteral("c"))});
    // The first id is trimmed to speaker_3 and its text to "x". The second id is blank after
    // trimming and counts as no speaker at all.
    const auto merged = DictationMenuController::mergingMeetingSystemAudioTranscript(
        finalUpdate(QStringLiteral("x y"), {{QStringLiteral("  speaker_3 "), QStringLiteral(" x ")},
                                           {QStringLiteral("   "), QStringLiteral("y")}}),
        transcript);
    const auto added = systemSegments(merged);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]->index, 6);
    EXPECT_EQ(added[1]->index, 7);
    EXPECT_EQ(added[0]->speakerID, QStringLiteral("speaker_3"));
    EXPECT_EQ(added[0]->text, QStringLiteral("x"));
    EXPECT_EQ(added[1]->speakerID, QStringLiteral("unknown_system"));
    ASSERT_TRUE(speakerNamed(merged, QStringLiteral("speaker_3")));
    EXPECT_EQ(speakerNamed(merged, QStringLiteral("speaker_3"))->displayName, QStringLiteral("Speaker 3"));
}

TEST(MeetingSystemAudioMerge, ASpeakerTheTranscriptHasAlreadyIsLeftAsItIs)
{
    SessionTranscript transcript =
        transcriptOf({chunkSegment(0, TranscriptAudioSource::microphone, 0, QStringLiteral("Hello."))});
    // The microphone segment already brought "you" into the speaker list. The piece under that id
    // adds a segment but no second speaker entry.
    const auto merged = DictationMenuController::mergingMeetingSystemAudioTranscript(
        finalUpdate(QStringLiteral("Me again."), {{QStringLiteral("you"), QStringLiteral("Me again.")}}), transcript);
    ASSERT_EQ(merged.speakers.size(), 1u);
    EXPECT_EQ(merged.speakers[0], transcript.speakers[0]) << "its counts and offsets are not updated";
    EXPECT_EQ(merged.segments.size(), 2u);
}

TEST(MeetingSystemAudioMerge, ASessionEndingBeforeItsStartPutsTheAddedSegmentsAtZero)
{
    const QUuid id = QUuid::createUuid();
    // The end lies 5 s before the start, so the plain difference would be -5; the merge holds the
    // offset at 0.
    const SessionTranscript transcript(id, sessionStart, sessionStart.addSecs(-5), {}, {}, std::nullopt);
    const auto merged = DictationMenuController::mergingMeetingSystemAudioTranscript(
        finalUpdate(QStringLiteral("Late."), {{QStringLiteral("speaker_2"), QStringLiteral("Late.")}}), transcript);
    ASSERT_EQ(merged.segments.size(), 1u);
    EXPECT_DOUBLE_EQ(merged.segments[0].offsetSeconds, 0.0);
    EXPECT_DOUBLE_EQ(merged.speakers[0].firstSeenOffsetSeconds, 0.0);
}

// The name becomes the end of the test's name, so it must be unique in the table and made of
// letters and digits, as GoogleTest requires.
struct SpeakerNameCase {
    const char* name;
    const char* speakerID;
    const char* expected;
};

class DefaultMeetingSpeakerName : public testing::TestWithParam<SpeakerNameCase> {};

TEST_P(DefaultMeetingSpeakerName, NamesTheSpeakerID)
{
    EXPECT_EQ(DictationMenuController::defaultMeetingSpeakerDisplayName(QString::fromUtf8(GetParam().speakerID)),
              QString::fromUtf8(GetParam().expected));
}

// Only "speaker_" in any case followed by a number above 0 turns into "Speaker N", and
// unknown_system in any case into "Speaker". The other ids come back unchanged, among them
// speaker_0, speaker_ab and a bare speaker_.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultMeetingSpeakerName,
    testing::Values(SpeakerNameCase{"Unknown", "unknown_system", "Speaker"},
                    SpeakerNameCase{"UnknownInCapitals", "UNKNOWN_SYSTEM", "Speaker"},
                    SpeakerNameCase{"Numbered", "speaker_3", "Speaker 3"},
                    SpeakerNameCase{"NumberedInCapitals", "SPEAKER_12", "Speaker 12"},
                    SpeakerNameCase{"Zero", "speaker_0", "speaker_0"},
                    SpeakerNameCase{"Letters", "speaker_ab", "speaker_ab"},
                    SpeakerNameCase{"NoNumber", "speaker_", "speaker_"},
                    SpeakerNameCase{"Other", "guest", "guest"}),
    [](const testing::TestParamInfo<SpeakerNameCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror
