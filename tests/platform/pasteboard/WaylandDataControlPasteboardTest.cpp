/*
 * Checks a Wayland pasteboard against real outside clients: text set through it is read back with
 * wl-paste, and text offered by wl-copy is read through it. Both tools run with WAYLAND_DISPLAY
 * set to the path the pasteboard connects to, so the two sides meet at one compositor. Every
 * desktop test checks isValid() before it writes, and change counts are compared with a value
 * taken earlier in the same test. The last test needs no desktop: it uses a bare compositor and a
 * socket path with nothing behind it.
 */
#include "platform/pasteboard/WaylandDataControlPasteboard.h"

#include "support/BareWaylandCompositor.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <chrono>

using rezuror::platform::WaylandDataControlPasteboard;
using rezuror::test::waitUntil;
using namespace std::chrono_literals;

namespace {

QProcessEnvironment onTheWaylandDesktop()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // insert() replaces an inherited value, so the tools cannot end up on a different compositor
    // than the pasteboard under test.
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), rezuror::test::waylandDisplayPath());
    return environment;
}

// What another Wayland client gets when it pastes, read by wl-paste (which has no window and
// no focus) while this thread waits for it outside its event loop, as the GUI thread is while
// it files a dictation away: the bytes, or no value when it did not finish within the time.
std::optional<QByteArray> pastedByAnotherClient(const QStringList& options = {})
{
    QProcess paste;
    paste.setProcessEnvironment(onTheWaylandDesktop());
    // Without --no-newline wl-paste may add a newline of its own, and the byte-for-byte
    // comparisons would fail.
    paste.start(QStringLiteral("wl-paste"), QStringList{QStringLiteral("--no-newline")} + options);
    // This is also false when wl-paste could not be started, so a missing tool gives no value too.
    if (!paste.waitForFinished(30'000)) {
        paste.kill();
        paste.waitForFinished();
        return std::nullopt;
    }
    // wl-paste exits with an error when there is nothing to paste; the test that clears the
    // clipboard relies on getting no value then, not empty bytes.
    if (paste.exitStatus() != QProcess::NormalExit || paste.exitCode() != 0)
        return std::nullopt;
    return paste.readAllStandardOutput();
}

// Another client copying: wl-copy in the foreground serves its text until it is ended.
class CopyByAnotherClient {
public:
    explicit CopyByAnotherClient(const QString& text)
    {
        copy_.setProcessEnvironment(onTheWaylandDesktop());
        copy_.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), text});
    }
    // The offer ends with the process, so the object must stay in scope until the last read that
    // expects its text.
    ~CopyByAnotherClient()
    {
        copy_.kill();
        copy_.waitForFinished();
    }
    bool started() { return copy_.waitForStarted(30'000); }

private:
    QProcess copy_;
};

// Numbered lines make a lost or repeated piece show up in a comparison. The text is pure ASCII, so
// its QString size equals its UTF-8 size. The first line has 27 characters: for 30, the loop adds
// two lines and the cut leaves the first line and "lin".
QString textOfSize(qsizetype bytes)
{
    QString text;
    text.reserve(bytes);
    for (qsizetype line = 0; text.size() < bytes; ++line)
        text += QStringLiteral("line %1 of a long dictation\n").arg(line);
    text.truncate(bytes);
    return text;
}

class WaylandDataControlPasteboardTest : public ::testing::Test {
protected:
    void SetUp() override { REZUROR_REQUIRE_WAYLAND(); }
};

struct ServedText {
    // Becomes the end of the GoogleTest name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    QString text;
};

class WaylandDataControlServedTextTest : public ::testing::TestWithParam<ServedText> {
protected:
    void SetUp() override { REZUROR_REQUIRE_WAYLAND(); }
};

TEST_P(WaylandDataControlServedTextTest, AnotherClientPastesTheWholeTextWhileWeHaveNoFocus)
{
    WaylandDataControlPasteboard pasteboard(rezuror::test::waylandDisplayPath(), 30s);
    ASSERT_TRUE(pasteboard.isValid()) << pasteboard.error().toStdString();

    ASSERT_TRUE(pasteboard.setString(GetParam().text));

    EXPECT_EQ(pastedByAnotherClient(), GetParam().text.toUtf8());
    EXPECT_EQ(pastedByAnotherClient({QStringLiteral("--type"), QStringLiteral("UTF8_STRING")}),
              GetParam().text.toUtf8());
    // The text must still be there after two outside reads: serving it does not use it up.
    EXPECT_EQ(pasteboard.string(), GetParam().text);
}

// The accented text is 15 UTF-16 units but 21 bytes in UTF-8, so mixing up the two lengths would
// show. The text of several lines ends in a newline that must survive. The megabyte is 16 times
// the usual 64 KiB pipe buffer, so it cannot pass in a single write.
INSTANTIATE_TEST_SUITE_P(
    Texts, WaylandDataControlServedTextTest,
    ::testing::Values(ServedText{"plain", QStringLiteral("Meet me at noon.")},
                      ServedText{"accentsAndEmoji", QStringLiteral("Café naïve ✓ 👍")},
                      ServedText{"severalLines", QStringLiteral("first line\nsecond line\n")},
                      ServedText{"aMegabyte", textOfSize(1024 * 1024)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaylandDataControlPasteboardTest, APrimarySelectionIsServedBesideTheClipboard)
{
    WaylandDataControlPasteboard pasteboard(rezuror::test::waylandDisplayPath(), 30s);
    ASSERT_TRUE(pasteboard.isValid()) << pasteboard.error().toStdString();

    ASSERT_TRUE(pasteboard.setString(QStringLiteral("on the clipboard")));
    ASSERT_TRUE(pasteboard.setPrimarySelectionString(QStringLiteral("for the middle button")));

    EXPECT_EQ(pastedByAnotherClient({QStringLiteral("--primary")}), "for the middle button");
    // Read after the primary selection was set, to show that the later write did not replace the
    // clipboard.
    EXPECT_EQ(pastedByAnotherClient(), "on the clipboard");
}

TEST_F(WaylandDataControlPasteboardTest, ACopyInAnotherClientRaisesTheCountAndIsRead)
{
    WaylandDataControlPasteboard pasteboard(rezuror::test::waylandDisplayPath(), 30s);
    ASSERT_TRUE(pasteboard.isValid()) << pasteboard.error().toStdString();
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("ours first")));
    // Taken after our own write, so that write cannot satisfy the wait below.
    const qint64 before = pasteboard.changeCount();

    CopyByAnotherClient copy(QStringLiteral("copied elsewhere ✓"));
    ASSERT_TRUE(copy.started());

    // started() only says that the process runs, not that it owns the clipboard yet; reading
    // before the count rises could still return "ours first".
    EXPECT_TRUE(waitUntil([&] { return pasteboard.changeCount() > before; }, 30s));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("copied elsewhere ✓"));
    EXPECT_EQ(pastedByAnotherClient(), "copied elsewhere ✓");
}

TEST_F(WaylandDataControlPasteboardTest, OurOwnWritesAreCountedOnceEach)
{
    WaylandDataControlPasteboard pasteboard(rezuror::test::waylandDisplayPath(), 30s);
    ASSERT_TRUE(pasteboard.isValid()) << pasteboard.error().toStdString();
    const qint64 start = pasteboard.changeCount();

    ASSERT_TRUE(pasteboard.setString(QStringLiteral("one")));
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("two")));
    const qint64 cleared = pasteboard.clearContents();

    // The compositor announces each of our changes back to us, before it confirms them:
    // they are not counted again.
    EXPECT_EQ(pastedByAnotherClient(), std::nullopt);
    // Two writes and one clear: from a start of 7, the clear returns 10.
    EXPECT_EQ(cleared, start + 3);
    // cleared was taken before the wl-paste run and this count after it, so a late announcement
    // counted twice would show here.
    EXPECT_EQ(pasteboard.changeCount(), start + 3);
    EXPECT_EQ(pasteboard.string(), std::nullopt);
}

TEST_F(WaylandDataControlPasteboardTest, AReaderThatDiesMidReadLeavesTheOwnerServing)
{
    WaylandDataControlPasteboard pasteboard(rezuror::test::waylandDisplayPath(), 30s);
    ASSERT_TRUE(pasteboard.isValid()) << pasteboard.error().toStdString();
    const QString text = textOfSize(4 * 1024 * 1024);
    ASSERT_TRUE(pasteboard.setString(text));

    // wl-paste writes what it reads into a pipe this test does not empty, so it stalls with
    // most of the text still to read; then it is killed.
    QProcess reader;
    reader.setProcessEnvironment(onTheWaylandDesktop());
    reader.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    // Waiting for the first bytes makes sure the transfer is under way before the kill.
    ASSERT_TRUE(reader.waitForReadyRead(30'000));
    reader.kill();
    ASSERT_TRUE(reader.waitForFinished(30'000));
    // Proves that the reader was cut off; had it received everything, the test would show nothing
    // about a broken read.
    EXPECT_LT(reader.readAllStandardOutput().size(), text.size());

    // A new reader must get the text from its beginning, not from where the killed one stopped.
    EXPECT_EQ(pastedByAnotherClient(), text.toUtf8());
    EXPECT_EQ(pasteboard.string(), text);
}

TEST(WaylandDataControlPasteboardFaultsTest, ACompositorWithoutDataControlOrNoneIsInvalidInTime)
{
    // Declared first, so it is destroyed after the pasteboards that use its path.
    rezuror::test::BareWaylandCompositor bare;
    ASSERT_TRUE(bare.isListening()) << bare.error().toStdString();
    WaylandDataControlPasteboard withoutDataControl(bare.socketPath(), 30s);
    EXPECT_FALSE(withoutDataControl.isValid());
    // The message must name the protocol, which tells this case from a failed connection.
    EXPECT_TRUE(withoutDataControl.error().contains(QStringLiteral("data-control")))
        << withoutDataControl.error().toStdString();
    EXPECT_FALSE(withoutDataControl.setString(QStringLiteral("nowhere to go")));
    EXPECT_EQ(withoutDataControl.string(), std::nullopt);

    WaylandDataControlPasteboard gone(bare.socketPath() + QStringLiteral("-gone"), 5s);
    EXPECT_FALSE(gone.isValid());
    EXPECT_FALSE(gone.setString(QStringLiteral("nowhere to go")));
}

} // namespace
