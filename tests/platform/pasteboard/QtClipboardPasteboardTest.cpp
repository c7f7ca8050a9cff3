#include "platform/pasteboard/QtClipboardPasteboard.h"

#include "support/EventLoopWait.h"
#include "support/TestServices.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <gtest/gtest.h>

using rezuror::platform::QtClipboardPasteboard;
using rezuror::test::waitUntil;

namespace {

// Another X client reading the CLIPBOARD selection. Our event loop has to keep running
// while it asks, because the text is served from this process.
QString readClipboardWithXclip()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

void writeClipboardWithXclip(const QByteArray& text)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    xclip.write(text);
    xclip.closeWriteChannel();
    // xclip forks a child that keeps serving the selection; the parent ends at once.
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
}

// Reads a selection in the given target with xclip while this thread stays out of its event
// loop, as the GUI thread is while it files a dictation away right after the paste keys;
// the bytes, or no value when the read was not answered within the time.
std::optional<QByteArray> readWithoutTheEventLoop(const QString& selection, const QString& target,
                                                  int milliseconds = 10000)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                          selection, QStringLiteral("-t"), target});
    if (!xclip.waitForFinished(milliseconds)) {
        xclip.kill();
        xclip.waitForFinished();
        return std::nullopt;
    }
    return xclip.readAllStandardOutput();
}

} // namespace

TEST(QtClipboardPasteboard, TextWeSetIsWhatOtherProgramsPaste)
{
    REZUROR_REQUIRE_DISPLAY();
    QtClipboardPasteboard pasteboard;
    const qint64 before = pasteboard.changeCount();
    pasteboard.clearContents();
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("Grüße — dictated text")));
    EXPECT_EQ(pasteboard.changeCount(), before + 2);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("Grüße — dictated text"));
    EXPECT_EQ(readClipboardWithXclip(), QStringLiteral("Grüße — dictated text"));
}

TEST(QtClipboardPasteboard, CopyByAnotherProgramRaisesTheChangeCountAndIsReadUntilWeWriteAgain)
{
    REZUROR_REQUIRE_DISPLAY();
    QtClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("ours")));
    const qint64 afterOurWrite = pasteboard.changeCount();

    writeClipboardWithXclip("copied elsewhere");
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() > afterOurWrite; }));
    EXPECT_EQ(pasteboard.changeCount(), afterOurWrite + 1);
    ASSERT_TRUE(
        waitUntil([&] { return pasteboard.string() == QStringLiteral("copied elsewhere"); }));

    // Our next write takes the clipboard back, and it is served again.
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("ours again")));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("ours again"));
    EXPECT_EQ(readWithoutTheEventLoop(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")),
              QByteArray("ours again"));
    EXPECT_EQ(pasteboard.changeCount(), afterOurWrite + 2);
}

TEST(QtClipboardPasteboard, ClearedPasteboardHoldsNoText)
{
    REZUROR_REQUIRE_DISPLAY();
    QtClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("gone soon")));
    pasteboard.clearContents();
    EXPECT_FALSE(pasteboard.string().has_value() && !pasteboard.string()->isEmpty());
}

// The program pasting our text asks for it right after our paste keys, while the GUI thread
// is still busy with that dictation: the text is served without it.
TEST(QtClipboardPasteboard, AProgramPastingIsAnsweredWhileTheGuiThreadIsBusy)
{
    REZUROR_REQUIRE_DISPLAY();
    QtClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("Grüße — served at once")));
    const auto read =
        readWithoutTheEventLoop(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING"));
    ASSERT_TRUE(read.has_value()) << "the clipboard was not served while the GUI thread was busy";
    EXPECT_EQ(QString::fromUtf8(*read), QStringLiteral("Grüße — served at once"));
}

struct OfferedTarget {
    const char* name;
    QString target;
    QByteArray expected;
};

class QtClipboardPasteboardTargets : public testing::TestWithParam<OfferedTarget> {};

// Each kind of text a pasting program may ask for, in the encoding that kind implies.
TEST_P(QtClipboardPasteboardTargets, TheTextComesInTheAskedEncoding)
{
    REZUROR_REQUIRE_DISPLAY();
    QtClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("Grüße")));
    const auto read = readWithoutTheEventLoop(QStringLiteral("clipboard"), GetParam().target);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, QtClipboardPasteboardTargets,
    testing::Values(
        OfferedTarget{"Utf8String", QStringLiteral("UTF8_STRING"), QByteArray("Gr\xc3\xbc\xc3\x9f" "e")},
        OfferedTarget{"Text", QStringLiteral("TEXT"), QByteArray("Gr\xc3\xbc\xc3\x9f" "e")},
        OfferedTarget{"MimeUtf8", QStringLiteral("text/plain;charset=utf-8"),
                      QByteArray("Gr\xc3\xbc\xc3\x9f" "e")},
        OfferedTarget{"Latin1String", QStringLiteral("STRING"), QByteArray("Gr\xfc\xdf" "e")}),
    [](const testing::TestParamInfo<OfferedTarget>& info) { return std::string(info.param.name); });

TEST(QtClipboardPasteboard, TheOfferedKindsAreListed)
{
    REZUROR_REQUIRE_DISPLAY();
    QtClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("listed")));
    const auto read = readWithoutTheEventLoop(QStringLiteral("clipboard"), QStringLiteral("TARGETS"));
    ASSERT_TRUE(read.has_value());
    for (const char* kind : {"UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8"})
        EXPECT_TRUE(read->split('\n').contains(QByteArray(kind))) << kind << " in " << read->constData();
}

// A text larger than one property is handed over in pieces, whole and in order.
TEST(QtClipboardPasteboard, ALargeTextArrivesWholeInPieces)
{
    REZUROR_REQUIRE_DISPLAY();
    QtClipboardPasteboard pasteboard;
    QString text;
    for (int line = 0; line < 40000; ++line)
        text += QStringLiteral("line %1 — grüße\n").arg(line);
    ASSERT_GT(text.toUtf8().size(), 3 * 256 * 1024);
    ASSERT_TRUE(pasteboard.setString(text));
    const auto read =
        readWithoutTheEventLoop(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), text.toUtf8().size());
    EXPECT_TRUE(*read == text.toUtf8()) << "the pieces came back different";
}

// Terminals that paste the primary selection on Shift+Insert get the same text.
TEST(QtClipboardPasteboard, ThePrimarySelectionServesItsOwnText)
{
    REZUROR_REQUIRE_DISPLAY();
    QtClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("on the clipboard")));
    const qint64 count = pasteboard.changeCount();
    ASSERT_TRUE(pasteboard.setPrimarySelectionString(QStringLiteral("selected")));
    EXPECT_EQ(pasteboard.changeCount(), count);
    EXPECT_EQ(readWithoutTheEventLoop(QStringLiteral("primary"), QStringLiteral("UTF8_STRING")),
              QByteArray("selected"));
    EXPECT_EQ(readWithoutTheEventLoop(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")),
              QByteArray("on the clipboard"));
}
