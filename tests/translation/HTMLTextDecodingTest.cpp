#include "translation/HTMLTextDecoding.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

struct DecodingCase {
    const char* name;
    QString fragment;
    QString text;
};

TEST(HTMLTextDecodingTest, GivesThePlainTextOfAFragment)
{
    const DecodingCase cases[] = {
        {"plain text", QStringLiteral("Good morning"), QStringLiteral("Good morning")},
        {"named ampersand", QStringLiteral("salt &amp; pepper"), QStringLiteral("salt & pepper")},
        {"apostrophe by number", QStringLiteral("it&#39;s"), QStringLiteral("it's")},
        {"quote by hex number", QStringLiteral("&#x22;hi&#x22;"), QStringLiteral("\"hi\"")},
        {"angle brackets", QStringLiteral("a &lt;b&gt; c"), QStringLiteral("a <b> c")},
        {"markup dropped", QStringLiteral("<b>bold</b> move"), QStringLiteral("bold move")},
        {"lone line break tag", QStringLiteral("<br>"), QString()},
        {"self-closing line break", QStringLiteral("one<br/>two"), QStringLiteral("one\ntwo")},
        {"line break of the text kept", QStringLiteral("first line\nsecond line"),
         QStringLiteral("first line\nsecond line")},
        {"blank runs collapse", QStringLiteral("  many    blanks\there "),
         QStringLiteral("many blanks here")},
        {"carriage returns become line breaks", QStringLiteral("a\r\nb"), QStringLiteral("a\nb")},
        {"unknown reference stays", QStringLiteral("&bogus; here"), QStringLiteral("&bogus; here")},
        {"bare ampersand stays", QStringLiteral("R&D team"), QStringLiteral("R&D team")},
        {"less-than that opens no tag", QStringLiteral("3 < 4"), QStringLiteral("3 < 4")},
        {"invalid number is replaced", QStringLiteral("x&#0;y"), QStringLiteral("x\uFFFDy")},
        {"korean text", QStringLiteral("안녕하세요 &amp; 반갑습니다"),
         QStringLiteral("안녕하세요 & 반갑습니다")},
    };
    for (const DecodingCase& row : cases) {
        EXPECT_EQ(decodedHTMLText(row.fragment).toStdString(), row.text.toStdString()) << row.name;
    }
}

} // namespace
} // namespace rezuror
