// The paste shortcut through the compositor's virtual keyboard, against real Qt windows of the
// headless Wayland desktop (sway): the shortcut reaches the window that has focus and no other,
// it pastes what the clipboard holds, and the first shortcut of a keyboard just made arrives
// (a new device loses its first key unless the sender waits for it).
#include "platform/input/WaylandVirtualKeyboardPasteKeystrokeSynthesizer.h"
#include "e2e/EndToEndSession.h"

#include "support/EventLoopWait.h"
#include "support/TestServices.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using platform::PasteShortcut;
using platform::WaylandVirtualKeyboardPasteKeystrokeSynthesizer;
using test::TargetWindowProcess;

class WaylandVirtualKeyboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        REZUROR_REQUIRE_WAYLAND();
        REZUROR_REQUIRE_SESSION_BUS();
        REZUROR_REQUIRE_ATSPI();
        qputenv("QT_QPA_PLATFORM", "wayland");
        qputenv("WAYLAND_DISPLAY", test::waylandDisplayPath().toUtf8());
        target = std::make_unique<TargetWindowProcess>();
        other = std::make_unique<TargetWindowProcess>(QStringLiteral("rezuror-e2e-other-app"));
        ASSERT_TRUE(target->isReady() && other->isReady()) << "the text windows did not start";
        const auto shown = test::waitForWaylandWindows({target->pid(), other->pid()});
        ASSERT_TRUE(shown.has_value()) << shown.error().toStdString();
    }

    void TearDown() override
    {
        if (clipboardOwner.state() != QProcess::NotRunning) {
            clipboardOwner.kill();
            clipboardOwner.waitForFinished(10000);
        }
    }

    // What another client of the desktop reads from the clipboard now.
    static QString clipboardNow()
    {
        QProcess paste;
        paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
        if (!paste.waitForFinished(10000))
            return {};
        return QString::fromUtf8(paste.readAllStandardOutput());
    }

    // Puts `text` on the clipboard through a client of its own that keeps serving it.
    bool offerOnClipboard(const QString& text)
    {
        clipboardOwner.start(QStringLiteral("wl-copy"), {QStringLiteral("--foreground"), text});
        return clipboardOwner.waitForStarted(10000) &&
               test::waitUntil([&] { return clipboardNow() == text; }, 30s);
    }

    std::unique_ptr<TargetWindowProcess> target;
    std::unique_ptr<TargetWindowProcess> other;
    QProcess clipboardOwner;
};

TEST_F(WaylandVirtualKeyboardTest, TheCompositorOffersTheVirtualKeyboard)
{
    WaylandVirtualKeyboardPasteKeystrokeSynthesizer keys;
    EXPECT_TRUE(keys.isAvailable());
    WaylandVirtualKeyboardPasteKeystrokeSynthesizer nowhere("/nonexistent/wayland-display");
    EXPECT_FALSE(nowhere.isAvailable());
    EXPECT_FALSE(nowhere.postPasteKeystroke(PasteShortcut::controlV));
}

TEST_F(WaylandVirtualKeyboardTest, TheFirstShortcutOfANewKeyboardPastesIntoTheFocusedWindowOnly)
{
    struct Case {
        const char* name;
        PasteShortcut shortcut;
    };
    const Case cases[] = {
        {"Control+V", PasteShortcut::controlV},
        {"Shift+Insert", PasteShortcut::shiftInsert},
    };
    const QString text = QStringLiteral("pasted na\u00efvely \u2713");
    ASSERT_TRUE(offerOnClipboard(text)) << "wl-copy did not take the clipboard";
    // Kept to the end: a keyboard taken away moves the compositor's keyboard focus about,
    // which the next case's focusing would have to wait out.
    std::vector<std::unique_ptr<WaylandVirtualKeyboardPasteKeystrokeSynthesizer>> keyboards;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(target->command(QStringLiteral("clear line")), QStringLiteral("ok"));
        const auto focused = test::focusOnWaylandDesktop(*target, QStringLiteral("line"));
        ASSERT_TRUE(focused.has_value()) << focused.error().toStdString();
        // A keyboard of its own each time: its first shortcut is the one that must not be lost.
        auto& keys = *keyboards.emplace_back(
            std::make_unique<WaylandVirtualKeyboardPasteKeystrokeSynthesizer>());
        int fenced = 0;
        keys.setSyntheticKeyFence({[&] { ++fenced; }, [&] { ++fenced; }});
        ASSERT_TRUE(keys.postPasteKeystroke(c.shortcut));
        EXPECT_EQ(fenced, 2);
        EXPECT_TRUE(test::waitUntil(
            [&] { return target->fieldText(QStringLiteral("line")) == text; }, 30s))
            << "the field holds \"" << target->fieldText(QStringLiteral("line")).toStdString()
            << "\"";
        EXPECT_TRUE(target->pasteTimes(QStringLiteral("line")).pasteKey.has_value());
        EXPECT_FALSE(other->pasteTimes(QStringLiteral("line")).pasteKey.has_value());
        EXPECT_TRUE(other->fieldText(QStringLiteral("line")).isEmpty());
    }
}

TEST_F(WaylandVirtualKeyboardTest, LaterShortcutsOfTheSameKeyboardReachTheWindowFocusedThen)
{
    const QString text = QStringLiteral("twice");
    ASSERT_TRUE(offerOnClipboard(text)) << "wl-copy did not take the clipboard";
    WaylandVirtualKeyboardPasteKeystrokeSynthesizer keys;
    for (TargetWindowProcess* window : {target.get(), other.get()}) {
        SCOPED_TRACE(window == target.get() ? "the first window" : "the second window");
        const auto focused = test::focusOnWaylandDesktop(*window, QStringLiteral("line"));
        ASSERT_TRUE(focused.has_value()) << focused.error().toStdString();
        ASSERT_TRUE(keys.postPasteKeystroke(PasteShortcut::controlV));
        EXPECT_TRUE(test::waitUntil(
            [&] { return window->fieldText(QStringLiteral("line")) == text; }, 30s))
            << "the field holds \"" << window->fieldText(QStringLiteral("line")).toStdString()
            << "\"";
    }
    // Each window got its one paste.
    EXPECT_EQ(target->fieldText(QStringLiteral("line")), text);
}

} // namespace
} // namespace rezuror
