#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace rezuror::platform {

// Serves text as an X11 selection (CLIPBOARD or PRIMARY) from a thread and a display
// connection of its own. A program pastes right after our paste keystroke and waits for the
// text; served from the GUI thread, it waited for whatever that thread did after sending
// the keys (the history, the status, a repaint). Here it is answered at once, however busy
// the GUI thread is.
//
// Offers UTF8_STRING, STRING, TEXT and text/plain, and hands large texts over in pieces
// (the INCR protocol). Also watches who owns the CLIPBOARD (XFixes), so that a copy in
// another program is counted even while our GUI thread is busy.
//
// All members may be called from any thread.
class X11SelectionOwner {
public:
    enum class Selection { clipboard, primary };

    // Connects to the display named by DISPLAY; isValid() is false where there is none.
    X11SelectionOwner();
    ~X11SelectionOwner();
    X11SelectionOwner(const X11SelectionOwner&) = delete;
    X11SelectionOwner& operator=(const X11SelectionOwner&) = delete;

    bool isValid() const;

    // Takes the selection over with this text; true when the display confirms that it is ours.
    bool offer(Selection selection, const QString& text);
    // Leaves the selection owned by no one: it holds nothing.
    void clear(Selection selection);
    // The text we serve, while the selection is still ours.
    std::optional<QString> offeredText(Selection selection) const;
    // How often another program took the CLIPBOARD over (or its owner went away).
    std::uint64_t clipboardTakeovers() const;

private:
    class Server; // the display connection and the thread that answers on it

    std::unique_ptr<Server> server_;
};

} // namespace rezuror::platform
