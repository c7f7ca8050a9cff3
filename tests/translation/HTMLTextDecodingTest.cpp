/*
 * Checks decodedHTMLText(), which turns an HTML fragment into plain text, by exact comparison of
 * its output. One table sets the rules on short fragments. The other repeats small pieces into
 * very long fragments, where the result must still be exact and the time must grow with the length
 * only. Both share the same row type, but the long rows are compared in a way that keeps their
 * text out of the failure output.
 */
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
    // Markup goes and references are decoded, but what only resembles them stays, as in "R&D" and
    // "3 < 4". Number 0 names no valid character and becomes U+FFFD. A line break tag gives "\n",
    // and the ends are trimmed afterwards: "one<br/>two" has two lines, while "<br>" alone leaves
    // nothing. A tab counts as a blank when runs collapse.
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

QString repeated(const char* piece, qsizetype times)
{
    return QString::fromLatin1(piece).repeated(times);
}

// Replies a hostile or broken service could send, each about 2.5 million characters long.
// Reading them once from start to end takes well under a second; a decoder that looks ahead
// to the end of the text from every '<' or '&' takes minutes and runs into the test's
// time-out.
TEST(HTMLTextDecodingTest, LongHostileFragmentsDecodeInOnePass)
{
    // The factors even out the lengths: "<" taken 4 * n times and "<a" taken 2 * n times both give
    // 2,560,000 characters.
    constexpr qsizetype n = 640 * 1000;
    // In the row closed only at the very end, the first '<' opens a tag that runs to the single
    // '>', so everything before "done" is dropped. In the row of line break tags the last "\n" is
    // trimmed, which leaves 639,999 characters.
    const DecodingCase cases[] = {
        {"only '<' that open no tag", repeated("<", 4 * n), repeated("<", 4 * n)},
        {"tags that are opened and never closed", repeated("<a", 2 * n), repeated("<a", 2 * n)},
        {"closing marks of no tag", repeated("</", 2 * n), repeated("</", 2 * n)},
        {"one tag closed only at the very end",
         QStringLiteral("<") + repeated("a<", 2 * n) + QStringLiteral(">done"),
         QStringLiteral("done")},
        {"only bare ampersands", repeated("&", 4 * n), repeated("&", 4 * n)},
        {"numeric references without digits", repeated("&#", 2 * n), repeated("&#", 2 * n)},
        {"a semicolon far after the ampersand",
         QStringLiteral("&") + repeated("a", 4 * n) + QStringLiteral(";"),
         QStringLiteral("&") + repeated("a", 4 * n) + QStringLiteral(";")},
        {"references back to back", repeated("&amp;", n / 2), repeated("&", n / 2)},
        {"line break tags between words", repeated("a<br>", n / 2),
         repeated("a\n", n / 2).trimmed()},
        {"a long run of blanks", QStringLiteral("a") + repeated(" ", 4 * n) + QStringLiteral("b"),
         QStringLiteral("a b")},
        {"'<' and '&' mixed", repeated("<&", 2 * n), repeated("<&", 2 * n)},
    };
    for (const DecodingCase& row : cases) {
        const QString decoded = decodedHTMLText(row.fragment);
        // The sizes give a short, readable hint when a row fails. The texts are compared inside
        // EXPECT_TRUE because EXPECT_EQ would print both of them, millions of characters long.
        EXPECT_EQ(decoded.size(), row.text.size()) << row.name;
        EXPECT_TRUE(decoded == row.text) << row.name;
    }
}

} // namespace
} // namespace rezuror
