/*
 * Checks how the transcript buffer merges, orders and trims segments. Segments come in through the
 * constructor, append or replaceSegments, and the tests then look at the remaining texts and the
 * running character count, which must agree after each change. A segment's id decides whether it
 * is new or a replacement, and its place in the sort order decides what is dropped first when a
 * limit is passed.
 */
#include "meetings/TranscriptRingBuffer.h"
#include "meetings/SessionRecordsTestSupport.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using test::makeSegment;
using test::sessionStart;
using Source = TranscriptAudioSource;

std::vector<QString> textsOf(const TranscriptRingBuffer& buffer)
{
    std::vector<QString> texts;
    for (const auto& segment : buffer.segments())
        texts.push_back(segment.text);
    return texts;
}

// Most tests care only about order and text, so the source is fixed here. They also rely on
// separate calls giving different ids; otherwise one segment would replace another.
TranscriptSegment at(double offset, const QString& text)
{
    return makeSegment(Source::system, offset, text);
}

TEST(TranscriptRingBuffer, EmptyAppendChangesNothingNotEvenTheOrder)
{
    // The two numbers are the limits: segments first, then characters.
    TranscriptRingBuffer buffer({at(1, "one"), at(2, "two")}, 10, 100);
    const TranscriptRingBuffer before = buffer;
    buffer.append({});
    EXPECT_EQ(buffer, before);
}

TEST(TranscriptRingBuffer, AppendingAKnownIdReplacesItAndAdjustsTheCount)
{
    const TranscriptSegment first = at(1, "hello");
    TranscriptRingBuffer buffer({first, at(2, "x")}, 10, 100);
    EXPECT_EQ(buffer.totalCharacterCount(), 6);
    // The copy keeps the id, which is what makes the append a replacement. The count goes from 5 +
    // 1 = 6 to 11 + 1 = 12, with the old text's 5 taken off.
    TranscriptSegment longer = first;
    longer.text = "hello world";
    buffer.append({longer});
    EXPECT_EQ(buffer.segments().size(), 2u);
    EXPECT_EQ(buffer.totalCharacterCount(), 12);
    EXPECT_EQ(textsOf(buffer), (std::vector<QString>{"hello world", "x"}));
}

TEST(TranscriptRingBuffer, SameIdTwiceInOneCallCountsOnce)
{
    TranscriptRingBuffer buffer({}, 10, 100);
    TranscriptSegment segment = at(1, "abc");
    TranscriptSegment again = segment;
    again.text = "abcdef";
    // Neither segment is in the buffer yet, so the duplicate has to be found within the call
    // itself. The later one wins, and the 3 characters of the first must not stay in the count.
    buffer.append({segment, again});
    EXPECT_EQ(textsOf(buffer), (std::vector<QString>{"abcdef"}));
    EXPECT_EQ(buffer.totalCharacterCount(), 6);
}

TEST(TranscriptRingBuffer, OutOfOrderSegmentsAreSortedByOffsetTimestampIndexAndId)
{
    const QDateTime t = sessionStart();
    TranscriptRingBuffer buffer({}, 10, 1000);
    // Each entry pins down one level of the order. "first" wins by offset; "earlier" is 1 ms older
    // and so precedes the others despite its index of 9; "index 0" comes before index 1; the last
    // two differ only by id and text, so the id settles it.
    buffer.append({
        makeSegment(Source::system, 5, "id B", {}, 1, t,
                    QUuid::fromString(QLatin1String("{bbbbbbbb-1111-1111-1111-111111111111}"))),
        makeSegment(Source::system, 5, "id A", {}, 1, t,
                    QUuid::fromString(QLatin1String("{AAAAAAAA-1111-1111-1111-111111111111}"))),
        makeSegment(Source::system, 5, "index 0", {}, 0, t),
        makeSegment(Source::system, 5, "earlier", {}, 9, t.addMSecs(-1)),
        at(0.1, "first"),
    });
    EXPECT_EQ(textsOf(buffer),
              (std::vector<QString>{"first", "earlier", "index 0", "id A", "id B"}));
}

TEST(TranscriptRingBuffer, FourthSegmentDropsTheEarliestEvenWhenThatIsTheNewOne)
{
    TranscriptRingBuffer buffer({at(1, "a"), at(2, "b"), at(3, "c")}, 3, 100);
    buffer.append({at(4, "d")});
    EXPECT_EQ(textsOf(buffer), (std::vector<QString>{"b", "c", "d"}));
    // The new segment is sorted to the front before the limit of three is applied, so it is itself
    // the one dropped.
    buffer.append({at(0.5, "early")});
    EXPECT_EQ(textsOf(buffer), (std::vector<QString>{"b", "c", "d"}));
    EXPECT_EQ(buffer.totalCharacterCount(), 3);
}

TEST(TranscriptRingBuffer, CharacterLimitDropsFromTheFront)
{
    TranscriptRingBuffer buffer({at(1, "aaaa"), at(2, "bbbb")}, 100, 10);
    // 4 + 4 + 4 = 12 exceeds the limit of 10, so the earliest segment goes as a whole, leaving 8.
    buffer.append({at(3, "cccc")});
    EXPECT_EQ(textsOf(buffer), (std::vector<QString>{"bbbb", "cccc"}));
    EXPECT_EQ(buffer.totalCharacterCount(), 8);
}

TEST(TranscriptRingBuffer, ASegmentLongerThanTheLimitLeavesTheBufferEmpty)
{
    TranscriptRingBuffer buffer({}, 10, 5);
    // Eight characters against a limit of 5: the segment is dropped rather than cut short.
    buffer.append({at(1, "too long")});
    EXPECT_TRUE(buffer.segments().empty());
    EXPECT_EQ(buffer.totalCharacterCount(), 0);
}

TEST(TranscriptRingBuffer, LimitsBelowOneBecomeOne)
{
    // The limits apply to the constructor's segments as well: with room for one, the earlier "a"
    // goes.
    const TranscriptRingBuffer buffer({at(1, "a"), at(2, "b")}, 0, -4);
    EXPECT_EQ(buffer.maxSegments(), 1);
    EXPECT_EQ(buffer.maxCharacters(), 1);
    EXPECT_EQ(textsOf(buffer), (std::vector<QString>{"b"}));
}

TEST(TranscriptRingBuffer, ReplaceWithoutIdsIsAnAppend)
{
    TranscriptRingBuffer viaReplace({at(1, "a")}, 10, 100);
    TranscriptRingBuffer viaAppend = viaReplace;
    const TranscriptSegment added = at(0.5, "zz");
    viaReplace.replaceSegments({}, {added});
    viaAppend.append({added});
    EXPECT_EQ(viaReplace, viaAppend);
}

TEST(TranscriptRingBuffer, ReplaceRemovesOnlyBufferedIds)
{
    const TranscriptSegment a = at(1, "aa");
    const TranscriptSegment b = at(2, "bbb");
    TranscriptRingBuffer buffer({a, b}, 10, 100);
    // An id the buffer doesn't hold is passed over without an error and leaves the rest alone.
    buffer.replaceSegments({QUuid::createUuid()}, {});
    EXPECT_EQ(textsOf(buffer), (std::vector<QString>{"aa", "bbb"}));
    buffer.replaceSegments({a.id}, {});
    EXPECT_EQ(textsOf(buffer), (std::vector<QString>{"bbb"}));
    EXPECT_EQ(buffer.totalCharacterCount(), 3);
    buffer.replaceSegments({b.id}, {at(5, "new")});
    EXPECT_EQ(textsOf(buffer), (std::vector<QString>{"new"}));
    EXPECT_EQ(buffer.totalCharacterCount(), 3);
}

struct CharacterCase {
    const char* name;
    QString text;
    int expected;
};

class CharacterCounting : public testing::TestWithParam<CharacterCase> {};

TEST_P(CharacterCounting, CountsUserPerceivedCharacters)
{
    const TranscriptRingBuffer buffer({at(1, GetParam().text)}, 10, 100);
    EXPECT_EQ(buffer.totalCharacterCount(), GetParam().expected);
}

// The counts differ from the QString's size, which is in UTF-16 units. The flag is two code points
// of two units each, so that text has 6 units but 3 characters. An "e" with a combining accent
// counts as one, and so does a carriage return with its newline.
INSTANTIATE_TEST_SUITE_P(
    Cases, CharacterCounting,
    testing::Values(CharacterCase{"TwoLettersAndAFlag", QString::fromUtf8("ab\U0001F1FA\U0001F1F8"),
                                  3},
                    CharacterCase{"CombiningAccent", QString::fromUtf8("e\u0301t\u00e9"), 3},
                    CharacterCase{"CarriageReturnNewline", QStringLiteral("a\r\nb"), 3},
                    CharacterCase{"Empty", QString(), 0}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace rezuror
