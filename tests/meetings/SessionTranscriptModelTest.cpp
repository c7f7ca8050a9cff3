/*
 * Checks the value types behind a stored session: how a transcript orders its segments and
 * speakers, how it joins their text, and what its JSON form accepts and refuses. Ordering happens
 * when a transcript is constructed, whereas decoding keeps the stored order, so the two paths are
 * tested apart. The decoding tests encode a good value, change one key in the JSON object and
 * decode the result. Equality of whole values carries the round-trip tests, which is why the last
 * test checks that equality looks beyond the id.
 */
#include "meetings/DiarizedSpeakerAssignment.h"
#include "meetings/SessionRecordsTestSupport.h"
#include "meetings/SessionTranscript.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::makeSegment;
using test::sessionStart;
using Source = TranscriptAudioSource;

// Takes the braced form in either letter case. Malformed text gives a null QUuid and no error, so
// a typing mistake in a test id would go unnoticed here.
QUuid uuid(const char* text)
{
    return QUuid::fromString(QLatin1String(text));
}

std::vector<QString> segmentTextsOf(const std::vector<TranscriptSegment>& segments)
{
    std::vector<QString> texts;
    for (const auto& segment : segments)
        texts.push_back(segment.text);
    return texts;
}

// First and last offset start out equal, as for a speaker heard once. The id is random, so tests
// compare keys or keep the object itself for a later comparison.
SessionSpeaker speaker(const QString& key, double first)
{
    SessionSpeaker s;
    s.id = QUuid::createUuid();
    s.speakerID = key;
    s.firstSeenOffsetSeconds = first;
    s.lastSeenOffsetSeconds = first;
    return s;
}

TEST(SessionTranscriptModel, TranscriptPutsSegmentsIntoSegmentOrder)
{
    // The sort keys in turn are offset, timestamp, index and id. At offset 4 the segment one
    // second earlier goes first in spite of its index 7, then index 1 comes before index 2, and
    // the last pair is settled by id, with aaaaaaaa before BBBBBBBB whatever the letter case.
    const QDateTime t0 = sessionStart();
    // Given in reverse of the expected order; each pair differs only in the next key.
    std::vector<TranscriptSegment> given = {
        makeSegment(Source::system, 9, "latest offset"),
        makeSegment(Source::system, 4, "same time, id B", {}, 2, t0,
                    uuid("{BBBBBBBB-0000-0000-0000-000000000000}")),
        makeSegment(Source::system, 4, "same time, id A", {}, 2, t0,
                    uuid("{aaaaaaaa-0000-0000-0000-000000000000}")),
        makeSegment(Source::microphone, 4, "same time, index 1", {}, 1, t0),
        makeSegment(Source::microphone, 4, "earlier timestamp", {}, 7, t0.addSecs(-1)),
        makeSegment(Source::system, 0.5, "first"),
    };
    const SessionTranscript transcript(QUuid::createUuid(), t0, t0.addSecs(60), given, {},
                                       std::nullopt);
    EXPECT_EQ(segmentTextsOf(transcript.segments),
              (std::vector<QString>{"first", "earlier timestamp", "same time, index 1",
                                    "same time, id A", "same time, id B", "latest offset"}));
}

TEST(SessionTranscriptModel, SpeakersAtTheSameOffsetAreOrderedByKeyInCodePointOrder)
{
    // Three speakers share offset 0, so their keys decide: "speaker_1", "unknown_system", "you".
    // "late" would sort first by key but is first seen at 5, which puts it last.
    const SessionTranscript transcript(QUuid::createUuid(), sessionStart(), sessionStart(), {},
                                       {speaker("you", 0), speaker("late", 5),
                                        speaker("unknown_system", 0), speaker("speaker_1", 0)},
                                       std::nullopt);
    std::vector<QString> keys;
    for (const auto& s : transcript.speakers)
        keys.push_back(s.speakerID);
    EXPECT_EQ(keys, (std::vector<QString>{"speaker_1", "unknown_system", "you", "late"}));
}

// One row of the joining test. The name becomes part of the test name, so it must hold no spaces
// or punctuation.
struct FullTextCase {
    const char* name;
    std::vector<QString> texts;
    QString expected;
};

class FullText : public testing::TestWithParam<FullTextCase> {};

TEST_P(FullText, JoinsTextsWithOneSpaceInStoredOrder)
{
    std::vector<TranscriptSegment> segments;
    // Rising offsets make the constructor's sort keep the texts in the order of the row.
    double offset = 0;
    for (const QString& text : GetParam().texts)
        segments.push_back(makeSegment(Source::microphone, offset++, text));
    const SessionTranscript transcript(QUuid::createUuid(), sessionStart(), sessionStart(),
                                       segments, {}, std::nullopt);
    EXPECT_EQ(transcript.fullText(), GetParam().expected);
}

// A separator stands between neighbours even when one of them is empty, so "a", "" and "b" give
// two spaces in a row. Spaces inside a text are kept too: " a " and "b" give " a  b", one space
// from the text and one from the join.
INSTANTIATE_TEST_SUITE_P(Cases, FullText,
                         testing::Values(FullTextCase{"NoSegments", {}, ""},
                                         FullTextCase{
                                             "EmptyTextKeepsItsSeparator", {"a", "", "b"}, "a  b"},
                                         FullTextCase{"NothingTrimmed", {" a ", "b"}, " a  b"}),
                         [](const auto& info) { return info.param.name; });

TEST(SessionTranscriptModel, SegmentWithoutSpeakerIsWrittenWithoutItsOptionalKeysAndReadsBackEqual)
{
    // The offset has an exact binary form and a fraction, so it can be compared without rounding
    // and would show a loss of the decimals.
    const TranscriptSegment segment =
        makeSegment(Source::system, 12.375, "hello there", std::nullopt, 3);
    const QJsonObject coded = segment.toJson();
    EXPECT_FALSE(coded.contains("speakerID"));
    EXPECT_FALSE(coded.contains("speakerConfidence"));
    EXPECT_EQ(coded.value("source").toString(), "system");
    // QUuid prints lower case by itself, so the encoder has to raise the letters. Comparing the id
    // with its own upper-case form works for a random id.
    EXPECT_EQ(coded.value("id").toString(), coded.value("id").toString().toUpper());
    // Through text, as a file or peer would carry it.
    const auto decoded = TranscriptSegment::fromJson(
        QJsonDocument::fromJson(QJsonDocument(coded).toJson()).object());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, segment);
}

TEST(SessionTranscriptModel, SegmentWithSpeakerReadsBackEqual)
{
    TranscriptSegment segment = makeSegment(Source::microphone, 1, "yes", QStringLiteral("you"));
    // 0.75 is exact in binary, so the comparison after the trip through JSON text needs no
    // tolerance.
    segment.speakerConfidence = 0.75;
    const auto decoded = TranscriptSegment::fromJson(
        QJsonDocument::fromJson(QJsonDocument(segment.toJson()).toJson()).object());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, segment);
}

// One change to an otherwise good segment object: the key to touch, the value to put there and
// whether decoding should still succeed.
struct SegmentDecodeCase {
    const char* name;
    const char* key;
    QJsonValue value; // Undefined removes the key
    bool decodes;
};

class SegmentDecoding : public testing::TestWithParam<SegmentDecodeCase> {};

TEST_P(SegmentDecoding, RequiredKeysAndTypesAreEnforced)
{
    // Both optional fields are filled in, so the object starts out complete and a failed decode
    // comes from the one key changed below.
    TranscriptSegment segment = makeSegment(Source::system, 2, "text", QStringLiteral("speaker_1"));
    segment.speakerConfidence = 0.5;
    QJsonObject coded = segment.toJson();
    if (GetParam().value.isUndefined())
        coded.remove(GetParam().key);
    else
        coded.insert(GetParam().key, GetParam().value);
    EXPECT_EQ(TranscriptSegment::fromJson(coded).has_value(), GetParam().decodes);
}

// Types are checked strictly: the text "3" is no index, and 1.5 is refused instead of being cut to
// 1. For the speaker key, null counts as absent and decodes, but a number fails. An id that cannot
// be parsed fails the segment, and an unknown source name does too, while a key the decoder does
// not know is passed over.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentDecoding,
    testing::Values(
        SegmentDecodeCase{"UnknownSourceFails", "source", QJsonValue("speaker"), false},
        SegmentDecodeCase{"MissingConfidenceSucceeds", "speakerConfidence", QJsonValue(), true},
        SegmentDecodeCase{"NullSpeakerSucceeds", "speakerID", QJsonValue(QJsonValue::Null), true},
        SegmentDecodeCase{"MissingTextFails", "text", QJsonValue(), false},
        SegmentDecodeCase{"MissingIndexFails", "index", QJsonValue(), false},
        SegmentDecodeCase{"IndexAsTextFails", "index", QJsonValue("3"), false},
        SegmentDecodeCase{"FractionalIndexFails", "index", QJsonValue(1.5), false},
        SegmentDecodeCase{"OffsetAsTextFails", "offsetSeconds", QJsonValue("2"), false},
        SegmentDecodeCase{"BadIdFails", "id", QJsonValue("not-a-uuid"), false},
        SegmentDecodeCase{"SpeakerOfWrongTypeFails", "speakerID", QJsonValue(4), false},
        SegmentDecodeCase{"UnknownKeyIsIgnored", "extra", QJsonValue(true), true}),
    [](const auto& info) { return info.param.name; });

TEST(SessionTranscriptModel, TranscriptReadsBackAsWrittenAndItsDecodingDoesNotSort)
{
    const QUuid session = QUuid::createUuid();
    SessionSpeaker you = speaker("you", 0);
    you.sessionID = session;
    you.isCurrentUser = true;
    you.displayName = QStringLiteral("Me");
    // The space in the file path is there on purpose: it has to survive being written as a URL and
    // read back.
    SessionTranscript transcript(session, sessionStart(), sessionStart().addSecs(30),
                                 {makeSegment(Source::microphone, 0, "a", QStringLiteral("you")),
                                  makeSegment(Source::system, 8, "b")},
                                 {you}, QUrl::fromLocalFile("/home/u/meeting audio/m.m4a"));
    const QByteArray text = QJsonDocument(transcript.toJson()).toJson();
    const auto decoded = SessionTranscript::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, transcript);

    // Segments stored out of order stay out of order when read.
    QJsonObject reversed = transcript.toJson();
    // The constructor has sorted the segments to "a" at 0 and "b" at 8. Swapping them in the JSON
    // gives an order the constructor would undo, so getting "b", "a" back shows that decoding
    // leaves the stored order alone.
    QJsonArray segments = reversed.value("segments").toArray();
    reversed.insert("segments", QJsonArray{segments.at(1), segments.at(0)});
    const auto unsorted = SessionTranscript::fromJson(reversed);
    ASSERT_TRUE(unsorted);
    EXPECT_EQ(segmentTextsOf(unsorted->segments), (std::vector<QString>{"b", "a"}));
}

// A transcript decodes as a whole or not at all: one segment with an unknown source fails it, and
// the speakers key must be present even when the list is empty.
TEST(SessionTranscriptModel, TranscriptWithoutSpeakersOrWithABadSegmentDoesNotDecode)
{
    const SessionTranscript transcript(QUuid::createUuid(), sessionStart(), sessionStart(),
                                       {makeSegment(Source::system, 1, "x")}, {}, std::nullopt);
    QJsonObject noSpeakers = transcript.toJson();
    noSpeakers.remove("speakers");
    EXPECT_FALSE(SessionTranscript::fromJson(noSpeakers));

    QJsonObject badSegment = transcript.toJson();
    QJsonObject segment = badSegment.value("segments").toArray().at(0).toObject();
    segment.insert("source", "speaker");
    badSegment.insert("segments", QJsonArray{segment});
    EXPECT_FALSE(SessionTranscript::fromJson(badSegment));

    // The unchanged object decodes, which ties the two failures above to the changes made. A
    // missing audio file is written by leaving its key out.
    EXPECT_TRUE(SessionTranscript::fromJson(transcript.toJson()));
    EXPECT_FALSE(transcript.toJson().contains("systemAudioFileURL"));
}

TEST(SessionTranscriptModel, SpeakerRoundTripsAndRequiresItsKeys)
{
    SessionSpeaker s = speaker("speaker_2", 3.5);
    s.sessionID = QUuid::createUuid();
    s.segmentCount = 4;
    const auto decoded = SessionSpeaker::fromJson(s.toJson());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, s);
    EXPECT_FALSE(s.toJson().contains("displayName"));

    QJsonObject wrongFlag = s.toJson();
    // The number 0 is not taken as false; the flag must be a JSON boolean.
    wrongFlag.insert("isCurrentUser", 0);
    EXPECT_FALSE(SessionSpeaker::fromJson(wrongFlag));
    QJsonObject noCount = s.toJson();
    noCount.remove("segmentCount");
    EXPECT_FALSE(SessionSpeaker::fromJson(noCount));
}

// Raw constructor input beside the values the assignment should hold after cleaning them up.
struct AssignmentCase {
    const char* name;
    QString speakerID;
    double confidence;
    QString expectedID;
    double expectedConfidence;
};

class Assignment : public testing::TestWithParam<AssignmentCase> {};

TEST_P(Assignment, TrimsTheKeyAndClampsTheConfidence)
{
    const DiarizedSpeakerAssignment assignment(GetParam().speakerID, GetParam().confidence);
    EXPECT_EQ(assignment.speakerID(), GetParam().expectedID);
    EXPECT_DOUBLE_EQ(assignment.confidence(), GetParam().expectedConfidence);
}

// A key that is blank after trimming becomes "unknown_system", and newlines and tabs are trimmed
// like spaces. Confidence is limited to 0 through 1, so 1.7 becomes 1 and -0.2 becomes 0, while 0
// itself passes unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, Assignment,
    testing::Values(AssignmentCase{"BlankKeyAboveOne", "  ", 1.7, "unknown_system", 1},
                    AssignmentCase{"NegativeConfidence", "speaker_1", -0.2, "speaker_1", 0},
                    AssignmentCase{"KeyWithNewlines", "\nspeaker_3 \t", 0.4, "speaker_3", 0.4},
                    AssignmentCase{"ExactlyZero", "speaker_2", 0, "speaker_2", 0}),
    [](const auto& info) { return info.param.name; });

// Equality covers the speaker key as well as the id. Code that wants to find the same segment
// after relabelling has to compare ids.
TEST(SessionTranscriptModel, RelabelledSegmentKeepsItsIdButIsAnotherValue)
{
    const TranscriptSegment original =
        makeSegment(Source::system, 1, "x", QStringLiteral("unknown_system"));
    TranscriptSegment relabelled = original;
    relabelled.speakerID = QStringLiteral("speaker_1");
    EXPECT_EQ(relabelled.id, original.id);
    EXPECT_NE(relabelled, original);
}

} // namespace
} // namespace rezuror
