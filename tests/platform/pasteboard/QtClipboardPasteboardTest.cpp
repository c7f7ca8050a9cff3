#include "platform/pasteboard/QtClipboardPasteboard.h"

#include "support/EventLoopWait.h"
#include "support/TestServices.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <thread>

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

// A desktop's clipboard manager, as the freedesktop.org clipboard manager convention has it:
// it owns CLIPBOARD_MANAGER, and when a program that quits asks it to SAVE_TARGETS, it reads
// the CLIPBOARD as UTF8_STRING and then answers. Runs on a connection and thread of its own.
class FakeClipboardManager {
public:
    FakeClipboardManager()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1,
                          0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        manager_ = atom("CLIPBOARD_MANAGER");
        clipboard_ = atom("CLIPBOARD");
        utf8_ = atom("UTF8_STRING");
        saved_ = atom("REZUROR_TEST_SAVED");
        xcb_set_selection_owner(connection_, window_, manager_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeClipboardManager()
    {
        stopping_ = true;
        thread_.join();
        xcb_disconnect(connection_);
    }

    std::optional<QByteArray> kept() const
    {
        const std::lock_guard lock(mutex_);
        return kept_;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply->atom;
        std::free(reply);
        return value;
    }

    void serve()
    {
        std::optional<xcb_selection_request_event_t> saving;
        pollfd display{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (!stopping_) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection_);
            if (event == nullptr) {
                if (xcb_connection_has_error(connection_))
                    return;
                // Looks at stopping_ now and then: nothing else wakes this thread to end.
                ::poll(&display, 1, 20);
                continue;
            }
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST) {
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                saving = *request;
                xcb_convert_selection(connection_, window_, clipboard_, utf8_, saved_,
                                      XCB_CURRENT_TIME);
            } else if (type == XCB_SELECTION_NOTIFY && saving) {
                xcb_get_property_reply_t* reply = xcb_get_property_reply(
                    connection_,
                    xcb_get_property(connection_, 1, window_, saved_, XCB_ATOM_ANY, 0, 1 << 20),
                    nullptr);
                if (reply != nullptr) {
                    const std::lock_guard lock(mutex_);
                    kept_ = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                                       xcb_get_property_value_length(reply));
                    std::free(reply);
                }
                xcb_selection_notify_event_t done{};
                done.response_type = XCB_SELECTION_NOTIFY;
                done.time = saving->time;
                done.requestor = saving->requestor;
                done.selection = saving->selection;
                done.target = saving->target;
                done.property = saving->property;
                xcb_send_event(connection_, 0, saving->requestor, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&done));
                saving.reset();
            }
            std::free(event);
            xcb_flush(connection_);
        }
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t manager_ = 0, clipboard_ = 0, utf8_ = 0, saved_ = 0;
    mutable std::mutex mutex_;
    std::optional<QByteArray> kept_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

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
    // The toolkit's view of the clipboard follows the X server's notices, which a loaded
    // machine delivers a moment after the clearing: what is read must become nothing, and
    // stay nothing, without anyone writing.
    const auto holdsText = [&] {
        const std::optional<QString> text = pasteboard.string();
        return text.has_value() && !text->isEmpty();
    };
    EXPECT_TRUE(waitUntil([&] { return !holdsText(); }))
        << "still reads \"" << pasteboard.string().value_or(QString()).toStdString() << '"';
    EXPECT_FALSE(holdsText());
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

// The text on the clipboard outlives the program where the desktop has a clipboard manager:
// a program that quits hands it over.
TEST(QtClipboardPasteboard, AQuittingProgramHandsItsTextToTheClipboardManager)
{
    REZUROR_REQUIRE_DISPLAY();
    FakeClipboardManager manager;
    {
        QtClipboardPasteboard pasteboard;
        ASSERT_TRUE(pasteboard.setString(QStringLiteral("Grüße, kept after quitting")));
    }
    ASSERT_TRUE(manager.kept().has_value()) << "the clipboard manager was not asked to keep it";
    EXPECT_EQ(QString::fromUtf8(*manager.kept()), QStringLiteral("Grüße, kept after quitting"));
}

// Each dictation clears the clipboard and writes its text right after; the notice of the
// clearing reaches the serving thread while the write takes the selection, and must not
// take the newer text away with it.
TEST(QtClipboardPasteboard, EveryWriteRightAfterAClearingIsServed)
{
    REZUROR_REQUIRE_DISPLAY();
    QtClipboardPasteboard pasteboard;
    for (int write = 0; write < 300; ++write) {
        const QString text = QStringLiteral("dictation %1").arg(write);
        pasteboard.clearContents();
        ASSERT_TRUE(pasteboard.setString(text));
        ASSERT_EQ(pasteboard.string(), text) << "write " << write;
        ASSERT_EQ(readWithoutTheEventLoop(QStringLiteral("clipboard"), QStringLiteral("UTF8_STRING")),
                  text.toUtf8())
            << "write " << write << " was not served";
    }
}
