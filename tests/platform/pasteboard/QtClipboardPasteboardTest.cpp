#include "platform/pasteboard/QtClipboardPasteboard.h"

#include "support/EventLoopWait.h"
#include "support/TestServices.h"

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

TEST(QtClipboardPasteboard, CopyByAnotherProgramRaisesTheChangeCountAndIsRead)
{
    REZUROR_REQUIRE_DISPLAY();
    QtClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("ours")));
    const qint64 afterOurWrite = pasteboard.changeCount();

    writeClipboardWithXclip("copied elsewhere");
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() > afterOurWrite; }));
    EXPECT_EQ(pasteboard.changeCount(), afterOurWrite + 1);
    EXPECT_TRUE(
        waitUntil([&] { return pasteboard.string() == QStringLiteral("copied elsewhere"); }));
}

TEST(QtClipboardPasteboard, ClearedPasteboardHoldsNoText)
{
    REZUROR_REQUIRE_DISPLAY();
    QtClipboardPasteboard pasteboard;
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("gone soon")));
    pasteboard.clearContents();
    EXPECT_FALSE(pasteboard.string().has_value() && !pasteboard.string()->isEmpty());
}
