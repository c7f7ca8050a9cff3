#include "meetings/HeuristicMeetingSpeakerDiarizer.h"
#include "meetings/SessionRecordsTestSupport.h"
#include "meetings/SessionSpeakerLabeling.h"

#include <gtest/gtest.h>

#include <utility>

namespace rezuror {
namespace {

using test::makeSegment;
using test::microphoneSegment;
using test::systemSegment;
using Source = TranscriptAudioSource;

// (speaker key, confidence) per segment, in the order given.
using Verdicts = std::vector<std::pair<QString, double>>;

// Changes the threshold and leaves the rest of the configuration at its defaults, so the expected
// values in this file also depend on those defaults.
HeuristicMeetingSpeakerDiarizer composedDiarizer(double threshold = 0.55)
{
    HeuristicMeetingSpeakerDiarizer::Configuration configuration;
    configuration.minimumConfidenceThreshold = threshold;
    return HeuristicMeetingSpeakerDiarizer(configuration);
}

// Texts and expected verdicts pair up by position. The values were worked out for the default
// configuration, so a change to the scoring shows up here first.
struct DiarizationCase {
    const char* name;
    std::vector<QString> systemTexts; // one system segment each, 1 s apart
    Verdicts expected;
    // Rows that leave this out use 0.55. It comes last so that they can end at the verdicts.
    double threshold = 0.55;
};

class Diarization : public testing::TestWithParam<DiarizationCase> {};

TEST_P(Diarization, AssignsEverySystemSegment)
{
    std::vector<TranscriptSegment> segments;
    double offset = 0;
    // Offsets grow by one second, so time order equals the order of the row and clusters are
    // numbered as the row reads.
    for (const QString& text : GetParam().systemTexts)
        segments.push_back(systemSegment(offset++, text));
    const auto assignments = composedDiarizer(GetParam().threshold).diarize(segments);
    // An assignment is due even for a segment that stays unknown. ASSERT ends the test on a wrong
    // count, before the lookups below use the result.
    ASSERT_EQ(assignments.size(), static_cast<qsizetype>(segments.size()));
    Verdicts verdicts;
    for (const auto& segment : segments) {
        const auto& assignment = assignments.find(segment.id).value();
        verdicts.emplace_back(assignment.speakerID(), assignment.confidence());
    }
    // Must stop the test on a mismatch, because the loop indexes both lists by the same counter.
    ASSERT_EQ(verdicts.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        EXPECT_EQ(verdicts[i].first, GetParam().expected[i].first) << "segment " << i;
        // Confidences come from floating-point arithmetic, such as 0.95 × 0.9 for 0.855, so exact
        // equality would be too strict.
        EXPECT_NEAR(verdicts[i].second, GetParam().expected[i].second, 1e-9) << "segment " << i;
    }
}

// Nine different names, one more than the diarizer will open clusters for. The words after the
// names differ as well, so no segment resembles an earlier one.
std::vector<QString> eightCuesThenANinth()
{
    std::vector<QString> texts;
    for (const char* text : {"Ann: alpha", "Bob: bravo", "Cat: charlie", "Dan: delta", "Eve: echo",
                             "Fay: foxtrot", "Gus: golf", "Hal: hotel", "Ivy: zulu"})
        texts.push_back(QString::fromLatin1(text));
    return texts;
}

// Eight cues take speaker_1 to speaker_8 at 0.95. The ninth finds no free cluster, and its few
// words match none of the others, so it ends as unknown with 0.18.
Verdicts eightSpeakersThenUnknown()
{
    Verdicts verdicts;
    for (int i = 1; i <= 8; ++i)
        verdicts.emplace_back(QStringLiteral("speaker_%1").arg(i), 0.95);
    verdicts.emplace_back("unknown_system", 0.18);
    return verdicts;
}

INSTANTIATE_TEST_SUITE_P(
    GoldenCases, Diarization,
    testing::Values(
        DiarizationCase{"FillerWordsAndNumbersOnly", {"um, so, 2024"}, {{"unknown_system", 0.12}}},
        DiarizationCase{"ThreeContentWordsOpenTheFirstCluster",
                        {"Budget review finished yesterday"},
                        {{"speaker_1", 0.60}}},
        DiarizationCase{
            "TwoContentWordsAreTooFewForACluster", {"Budget review"}, {{"unknown_system", 0.18}}},
        DiarizationCase{
            "NewClusterConfidenceCapsAtTwentyWords",
            {"one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
             "fifteen sixteen seventeen eighteen nineteen twenty twentyone twentytwo"},
            {{"speaker_1", 0.76}}},
        DiarizationCase{"CueOpensAClusterAndTheSameCueJoinsIt",
                        {"Anna: ok", "anna - right"},
                        {{"speaker_1", 0.95}, {"speaker_1", 0.95}}},
        DiarizationCase{"NinthCueFallsBackToScoringAndStaysUnknown", eightCuesThenANinth(),
                        eightSpeakersThenUnknown()},
        DiarizationCase{"StrongMatchIsCappedAtPoint92",
                        {"alpha bravo charlie delta", "alpha bravo charlie delta"},
                        {{"speaker_1", 0.60}, {"speaker_1", 0.92}}},
        DiarizationCase{"ThresholdDemotesANewClusterButNotACue",
                        {"Budget review finished yesterday", "Lee: agreed"},
                        {{"unknown_system", 0.60}, {"speaker_2", 0.95}},
                        0.8},
        DiarizationCase{
            "SingleInterruptionBetweenOneSpeakerIsSmoothed",
            {"Anna: budget review numbers", "weather outside sunny today", "Anna: budget"},
            {{"speaker_1", 0.95}, {"speaker_1", 0.855}, {"speaker_1", 0.95}}}),
    [](const auto& info) { return info.param.name; });

// A leading name in microphone text must not open a cluster. In the mixed call the result holds
// just the system segment, so callers cannot expect an entry for each segment they pass.
TEST(Diarization, MicrophoneSegmentsGetNoAssignment)
{
    const auto diarizer = composedDiarizer();
    EXPECT_TRUE(diarizer.diarize({microphoneSegment(0, "Anna: hello everyone here")}).isEmpty());
    const TranscriptSegment far = systemSegment(1, "Bob: hi");
    const auto assignments = diarizer.diarize({microphoneSegment(0, "alpha bravo charlie"), far});
    EXPECT_EQ(assignments.size(), 1);
    EXPECT_TRUE(assignments.contains(far.id));
}

TEST(Diarization, SegmentsAreTakenInSegmentOrderNotGivenOrder)
{
    // The later cue comes first in the list; clusters are still numbered by time.
    const TranscriptSegment later = systemSegment(10, "Bob: later");
    const TranscriptSegment earlier = systemSegment(2, "Ann: earlier");
    const auto assignments = composedDiarizer().diarize({later, earlier});
    // The second argument is what value() returns for an id that is not in the result, so an
    // absent segment shows up as a failed comparison.
    EXPECT_EQ(assignments.value(earlier.id, DiarizedSpeakerAssignment("", 0)).speakerID(),
              "speaker_1");
    EXPECT_EQ(assignments.value(later.id, DiarizedSpeakerAssignment("", 0)).speakerID(),
              "speaker_2");
}

// No cue and an empty cue are different results, hence the optional: nullopt means that the text
// names nobody.
struct CueCase {
    const char* name;
    QString text;
    std::optional<QString> expected;
};

class SpeakerCue : public testing::TestWithParam<CueCase> {};

TEST_P(SpeakerCue, IsTheNameBeforeTheFirstColonOrDash)
{
    EXPECT_EQ(HeuristicMeetingSpeakerDiarizer::extractLeadingSpeakerCueKey(GetParam().text),
              GetParam().expected);
}

// The key is lower-cased and loses its dots, so "Dr. Lee" gives "dr lee". A dash needs no spaces
// around it, which is why "follow-up" yields "follow". Names of 2 to 40 characters pass. The
// length is judged with the dots still in place: "..." counts as three characters, passes, and
// then shrinks to the empty key. Accented letters, digits and underscores are allowed, but an
// ampersand refuses the whole cue.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpeakerCue,
    testing::Values(CueCase{"Colon", "Anna: thanks", "anna"},
                    CueCase{"SpacedDashInCapitals", "ANNA - thanks", "anna"},
                    CueCase{"DotsRemoved", "Dr. Lee: yes", "dr lee"},
                    CueCase{"HyphenatedWordGivesItsFirstHalf", "follow-up on that", "follow"},
                    CueCase{"AmpersandIsRefused", "Q&A: next", std::nullopt},
                    CueCase{"OneCharacterIsTooShort", "A: hi", std::nullopt},
                    CueCase{"NoSeparator", "no separator here", std::nullopt},
                    CueCase{"FortyCharactersAllowed", QString(40, 'x') + ": hi", QString(40, 'x')},
                    CueCase{"FortyOneCharactersRefused", QString(41, 'x') + ": hi", std::nullopt},
                    CueCase{"OnlyDotsGiveTheEmptyKey", "  ... : x", QString("")},
                    CueCase{"LettersDigitsUnderscore", QString::fromUtf8("Zo\u00eb_2: hi"),
                            QString::fromUtf8("zo\u00eb_2")},
                    CueCase{"BlankText", "   ", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Labels go in as key and confidence in time order. A run of equal keys is open to rewriting when
// it is shorter than minimumTurns.
struct SmoothingCase {
    const char* name;
    Verdicts labels;
    int minimumTurns;
    Verdicts expected;
};

class Smoothing : public testing::TestWithParam<SmoothingCase> {};

TEST_P(Smoothing, RewritesShortRunsBetweenOneSpeaker)
{
    std::vector<DiarizedSpeakerAssignment> labels;
    for (const auto& [key, confidence] : GetParam().labels)
        labels.emplace_back(key, confidence);
    const auto smoothed = HeuristicMeetingSpeakerDiarizer::smoothSpeakerLabelFlapping(
        labels, GetParam().minimumTurns);
    // Smoothing rewrites labels in place of the old ones and neither adds nor drops any, which the
    // loop below relies on.
    ASSERT_EQ(smoothed.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < smoothed.size(); ++i) {
        EXPECT_EQ(smoothed[i].speakerID(), GetParam().expected[i].first) << "label " << i;
        EXPECT_NEAR(smoothed[i].confidence(), GetParam().expected[i].second, 1e-9) << "label " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Smoothing,
    testing::Values(SmoothingCase{"ABAWithWeakMiddle",
                                  {{"A", 0.8}, {"B", 0.7}, {"A", 0.6}},
                                  2,
                                  {{"A", 0.8}, {"A", 0.7}, {"A", 0.6}}},
                    SmoothingCase{"ConfidentMiddleStays",
                                  {{"A", 0.8}, {"B", 0.95}, {"A", 0.6}},
                                  2,
                                  {{"A", 0.8}, {"B", 0.95}, {"A", 0.6}}},
                    SmoothingCase{"UnknownBetweenOneSpeakerIsAbsorbed",
                                  {{"A", 0.8}, {"unknown_system", 0.18}, {"A", 0.8}},
                                  2,
                                  {{"A", 0.8}, {"A", 0.72}, {"A", 0.8}}},
                    SmoothingCase{"NeverTowardsUnknown",
                                  {{"unknown_system", 0.18}, {"A", 0.6}, {"unknown_system", 0.18}},
                                  2,
                                  {{"unknown_system", 0.18}, {"A", 0.6}, {"unknown_system", 0.18}}},
                    SmoothingCase{"TwoLabelsAreLeftAlone",
                                  {{"A", 0.8}, {"B", 0.6}},
                                  2,
                                  {{"A", 0.8}, {"B", 0.6}}},
                    SmoothingCase{"OffBelowTwoTurns",
                                  {{"A", 0.8}, {"B", 0.7}, {"A", 0.6}},
                                  1,
                                  {{"A", 0.8}, {"B", 0.7}, {"A", 0.6}}},
                    SmoothingCase{"RunOfTwoNeedsThreeTurns",
                                  {{"A", 0.8}, {"B", 0.7}, {"B", 0.5}, {"A", 0.8}},
                                  3,
                                  {{"A", 0.8}, {"A", 0.72}, {"A", 0.72}, {"A", 0.8}}},
                    SmoothingCase{"RunOfTwoStaysWithTwoTurns",
                                  {{"A", 0.8}, {"B", 0.7}, {"B", 0.5}, {"A", 0.8}},
                                  2,
                                  {{"A", 0.8}, {"B", 0.7}, {"B", 0.5}, {"A", 0.8}}},
                    SmoothingCase{"DifferentNeighboursStay",
                                  {{"A", 0.8}, {"B", 0.7}, {"C", 0.6}},
                                  2,
                                  {{"A", 0.8}, {"B", 0.7}, {"C", 0.6}}}),
    [](const auto& info) { return info.param.name; });

// Records what it was asked and answers from a table.
class RecordingDiarizer final : public MeetingSpeakerDiarizing {
public:
    // Empty unless a test fills it, which stands for a diarizer without a verdict on any segment.
    QHash<QUuid, DiarizedSpeakerAssignment> answer;
    // Mutable because diarize() is const in the interface. Each entry is a full copy of the list
    // passed in, so it can be compared after the call.
    mutable std::vector<std::vector<TranscriptSegment>> calls;

    QHash<QUuid, DiarizedSpeakerAssignment>
    diarize(const std::vector<TranscriptSegment>& segments) const override
    {
        calls.push_back(segments);
        return answer;
    }
};

// Without system audio there is nothing to tell apart, so labeling returns the segments untouched:
// the spaces around " first " stay and no confidence is added. The builder then folds the three
// into one speaker seen from 0 to 16 s.
TEST(SpeakerLabeling, MicrophoneOnlySessionIsUnchangedAndHasOneSpeakerYou)
{
    const std::vector<TranscriptSegment> segments = {microphoneSegment(0, " first "),
                                                     microphoneSegment(8, "second"),
                                                     microphoneSegment(16, "third")};
    RecordingDiarizer diarizer;
    const auto labelled = SessionSpeakerLabeling::applySpeakerLabeling(segments, diarizer);
    EXPECT_EQ(labelled, segments);
    EXPECT_TRUE(diarizer.calls.empty());
    for (const auto& segment : labelled)
        EXPECT_FALSE(segment.speakerConfidence.has_value());

    const QUuid session = QUuid::createUuid();
    const auto speakers = SessionSpeakerLabeling::buildSessionSpeakers(session, labelled);
    ASSERT_EQ(speakers.size(), 1u);
    EXPECT_EQ(speakers[0].speakerID, "you");
    EXPECT_TRUE(speakers[0].isCurrentUser);
    EXPECT_EQ(speakers[0].segmentCount, 3);
    EXPECT_EQ(speakers[0].sessionID, session);
    EXPECT_DOUBLE_EQ(speakers[0].firstSeenOffsetSeconds, 0);
    EXPECT_DOUBLE_EQ(speakers[0].lastSeenOffsetSeconds, 16);
    EXPECT_FALSE(speakers[0].displayName.has_value());
}

// One system segment is enough to involve the diarizer, and it then gets the whole list,
// microphone segments included, in a single call. Picking out the system segments is the
// diarizer's own task.
TEST(SpeakerLabeling, DiarizerIsAskedOnceWithEverySegment)
{
    const std::vector<TranscriptSegment> segments = {
        microphoneSegment(0, "a"), systemSegment(1, "b"), microphoneSegment(2, "c"),
        microphoneSegment(3, "d")};
    RecordingDiarizer diarizer;
    SessionSpeakerLabeling::applySpeakerLabeling(segments, diarizer);
    ASSERT_EQ(diarizer.calls.size(), 1u);
    EXPECT_EQ(diarizer.calls[0], segments);
}

TEST(SpeakerLabeling, MicrophoneSegmentsBecomeYouAndSystemSegmentsTakeTheVerdict)
{
    // Already labelled as the user, apart from letter case, so it passes through as it is, with
    // its negative offset and outer spaces.
    const TranscriptSegment shoutedYou =
        makeSegment(Source::microphone, -2, "  kept as is ", QStringLiteral("YOU"), 0);
    // A microphone segment with another speaker's key is relabelled to "you". That rewrite also
    // trims the text and raises the offset from -1 to 0, but the confidence of 0.4 stays.
    TranscriptSegment diarizedMic =
        makeSegment(Source::microphone, -1, " trimmed ", QStringLiteral("speaker_3"), 2);
    diarizedMic.speakerConfidence = 0.4;
    const TranscriptSegment unlabelledMic =
        makeSegment(Source::microphone, 4, "plain", std::nullopt, 4);
    const TranscriptSegment judged =
        makeSegment(Source::system, -5, " far side ", QStringLiteral("unknown_system"), 1);
    const TranscriptSegment missed =
        makeSegment(Source::system, 6, "no verdict", QStringLiteral("unknown_system"), 3);
    RecordingDiarizer diarizer;
    // Only one of the two system segments gets a verdict; the other tests the fallback.
    diarizer.answer.insert(judged.id, DiarizedSpeakerAssignment("speaker_2", 0.7));

    const auto labelled = SessionSpeakerLabeling::applySpeakerLabeling(
        {shoutedYou, diarizedMic, unlabelledMic, judged, missed}, diarizer);
    // The result keeps the order of the input. Sorted by offset, the segment at -5 would have come
    // first, but it stays fourth.
    ASSERT_EQ(labelled.size(), 5u);
    EXPECT_EQ(labelled[0], shoutedYou);

    EXPECT_EQ(labelled[1].id, diarizedMic.id);
    EXPECT_EQ(labelled[1].speakerID, "you");
    EXPECT_EQ(labelled[1].speakerConfidence, 0.4);
    EXPECT_DOUBLE_EQ(labelled[1].offsetSeconds, 0);
    EXPECT_EQ(labelled[1].text, "trimmed");

    EXPECT_EQ(labelled[2].speakerID, "you");
    // Being "you" follows from the microphone and not from an estimate, so no confidence is made
    // up for it.
    EXPECT_FALSE(labelled[2].speakerConfidence);

    EXPECT_EQ(labelled[3].speakerID, "speaker_2");
    EXPECT_EQ(labelled[3].speakerConfidence, 0.7);
    EXPECT_DOUBLE_EQ(labelled[3].offsetSeconds, 0);
    EXPECT_EQ(labelled[3].text, "far side");
    EXPECT_EQ(labelled[3].index, 1);
    // The timestamp still stands five seconds before the session start: raising the offset to 0
    // does not move it.
    EXPECT_EQ(labelled[3].timestamp, judged.timestamp);

    // A system segment that the diarizer left out falls back to unknown with 0.18, so later steps
    // still find a key and a confidence.
    EXPECT_EQ(labelled[4].speakerID, "unknown_system");
    EXPECT_EQ(labelled[4].speakerConfidence, 0.18);
}

// The diarizer sees cue, no cue, cue in the system segments, and smoothing hands the middle one to
// Anna's cluster. The microphone segment at 12 s lies between them in time but does not break up
// that pattern.
TEST(SpeakerLabeling, RealDiarizerLabelsAMixedSession)
{
    const std::vector<TranscriptSegment> segments = {
        microphoneSegment(0, "Good morning all"),
        systemSegment(1, "Anna: budget review numbers"),
        systemSegment(9, "weather outside sunny today"),
        microphoneSegment(12, "Thanks"),
        systemSegment(17, "Anna: budget"),
    };
    const auto labelled =
        SessionSpeakerLabeling::applySpeakerLabeling(segments, composedDiarizer());
    std::vector<std::optional<QString>> keys;
    for (const auto& segment : labelled)
        keys.push_back(segment.speakerID);
    EXPECT_EQ(keys, (std::vector<std::optional<QString>>{"you", "speaker_1", "speaker_1", "you",
                                                         "speaker_1"}));
    const auto speakers =
        SessionSpeakerLabeling::buildSessionSpeakers(QUuid::createUuid(), labelled);
    // "you" comes first because it is first seen at 0 and speaker_1 at 1. The smoothed segment
    // counts for speaker_1, which makes three.
    ASSERT_EQ(speakers.size(), 2u);
    EXPECT_EQ(speakers[0].speakerID, "you");
    EXPECT_EQ(speakers[0].segmentCount, 2);
    EXPECT_EQ(speakers[1].speakerID, "speaker_1");
    EXPECT_EQ(speakers[1].segmentCount, 3);
    EXPECT_DOUBLE_EQ(speakers[1].firstSeenOffsetSeconds, 1);
    EXPECT_DOUBLE_EQ(speakers[1].lastSeenOffsetSeconds, 17);
    EXPECT_FALSE(speakers[1].isCurrentUser);
}

// " you " and "you" are one speaker with two segments. A blank key and an absent one create no
// speaker, so six segments give three rows with a total count of four.
TEST(SpeakerBuilding, TrimmedKeysMergeAndBlankKeysCountForNobody)
{
    const std::vector<TranscriptSegment> segments = {
        makeSegment(Source::microphone, 5, "a", QStringLiteral(" you ")),
        makeSegment(Source::microphone, 2, "b", QStringLiteral("you")),
        makeSegment(Source::system, 1, "c", QStringLiteral("   ")),
        makeSegment(Source::system, 1, "d", std::nullopt),
        makeSegment(Source::system, 2, "e", QStringLiteral("unknown_system")),
        makeSegment(Source::system, 2, "f", QStringLiteral("speaker_1")),
    };
    const auto speakers =
        SessionSpeakerLabeling::buildSessionSpeakers(QUuid::createUuid(), segments);
    std::vector<std::pair<QString, int>> rows;
    for (const auto& speaker : speakers)
        rows.emplace_back(speaker.speakerID, speaker.segmentCount);
    // "you" first seen at 2 like the others: key order decides.
    EXPECT_EQ(rows, (std::vector<std::pair<QString, int>>{
                        {"speaker_1", 1}, {"unknown_system", 1}, {"you", 2}}));
    // The segment at 5 s is listed before the one at 2 s, so first and last must come from
    // comparing offsets and not from list position.
    EXPECT_DOUBLE_EQ(speakers[2].firstSeenOffsetSeconds, 2);
    EXPECT_DOUBLE_EQ(speakers[2].lastSeenOffsetSeconds, 5);
}

// The builder raises offsets itself, so it also copes with segments that have not been through
// labeling.
TEST(SpeakerBuilding, NegativeOffsetsAreRaisedToZero)
{
    const auto speakers = SessionSpeakerLabeling::buildSessionSpeakers(
        QUuid::createUuid(), {makeSegment(Source::system, -3, "x", QStringLiteral("speaker_1"))});
    ASSERT_EQ(speakers.size(), 1u);
    EXPECT_DOUBLE_EQ(speakers[0].firstSeenOffsetSeconds, 0);
    EXPECT_DOUBLE_EQ(speakers[0].lastSeenOffsetSeconds, 0);
}

// The builder makes new speaker ids at each call. Keys, counts, offsets and order depend on the
// input alone, so an id must not be used to recognise a speaker across two builds.
TEST(SpeakerBuilding, BuildingTwiceDiffersOnlyInIds)
{
    const std::vector<TranscriptSegment> segments = {
        microphoneSegment(0, "a"),
        makeSegment(Source::system, 3, "b", QStringLiteral("speaker_1"))};
    const QUuid session = QUuid::createUuid();
    auto first = SessionSpeakerLabeling::buildSessionSpeakers(session, segments);
    auto second = SessionSpeakerLabeling::buildSessionSpeakers(session, segments);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_NE(first[i].id, second[i].id);
        // With the ids made equal, comparing whole speakers covers the remaining fields at once.
        second[i].id = first[i].id;
        EXPECT_EQ(first[i], second[i]);
    }
}

} // namespace
} // namespace rezuror
