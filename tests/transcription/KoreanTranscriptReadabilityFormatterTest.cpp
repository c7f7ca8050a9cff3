/*
 * Checks the spacing repair for transcripts that contain Hangul: spaces before a punctuation mark
 * go, one follows it where needed, and runs of white space shrink to one. Each pair in the table
 * is run as its own case through a static call.
 */
#include "transcription/KoreanTranscriptReadabilityFormatter.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

struct FormatterCase {
    const char* input;
    const char* expected;
};

class ReadabilityTable : public testing::TestWithParam<FormatterCase> {};

TEST_P(ReadabilityTable, FixesHangulSpacing)
{
    EXPECT_EQ(KoreanTranscriptReadabilityFormatter::normalize(QString::fromUtf8(GetParam().input))
                  .toStdString(),
              GetParam().expected);
}

// Hangul on one side of a mark is enough to get a space after it, as in "끝.Next" and "done.다음". A
// closing bracket or quote after the mark stays attached.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadabilityTable,
    testing::Values(
        // Text without Hangul is left exactly as it is.
        FormatterCase{"hello world .", "hello world ."}, FormatterCase{"  a  b  ", "  a  b  "},
        FormatterCase{"안녕하세요 .반갑습니다", "안녕하세요. 반갑습니다"},
        FormatterCase{"네 ,  좋아요 !", "네, 좋아요!"}, FormatterCase{"질문?답변", "질문? 답변"},
        FormatterCase{"그래.\"좋아\"", "그래.\"좋아\""}, FormatterCase{"그래.)", "그래.)"},
        FormatterCase{"음…그래", "음… 그래"}, FormatterCase{"  가  ", "가"},
        FormatterCase{"첫째 줄\n둘째 줄", "첫째 줄 둘째 줄"}, FormatterCase{"끝.Next", "끝. Next"},
        FormatterCase{"done.다음", "done. 다음"},
        // A mark between two non-Hangul letters or digits belongs to a number or an address.
        FormatterCase{"값은 3.5 입니다", "값은 3.5 입니다"},
        FormatterCase{"사이트는 example.com 입니다", "사이트는 example.com 입니다"},
        FormatterCase{"메일은 kim.lee@mail.co.kr 로", "메일은 kim.lee@mail.co.kr 로"},
        FormatterCase{"버전 1.2.3 이에요.좋죠", "버전 1.2.3 이에요. 좋죠"}));

} // namespace
} // namespace rezuror
