#pragma once

#include "platform/pasteboard/Pasteboard.h"

#include <chrono>
#include <memory>

namespace rezuror::platform {

// The clipboard of a Wayland session, owned through the compositor's data-control protocol
// (zwlr_data_control_manager_v1, offered by wlroots compositors and KWin). A Wayland
// compositor gives the ordinary clipboard only to the client that has the keyboard focus,
// and a dictation ends while the user's own window has it: through data-control the
// program owns the clipboard without any focus, as a clipboard manager does.
//
// A connection to the compositor of its own (not the toolkit's) and a thread of its own
// serve it: every program that pastes gets the whole text at once, however large and however
// busy the GUI thread is, until another program takes the clipboard over. The same thread
// sees every change of hands, so a copy in another program raises the change count even
// while the GUI thread is busy.
//
// Used on the GUI thread only, as every Pasteboard.
class WaylandDataControlPasteboard : public Pasteboard {
    Q_OBJECT
public:
    // Connects to `display` (a socket name in XDG_RUNTIME_DIR or a whole path, as
    // WAYLAND_DISPLAY holds it; empty: the default). isValid() is false when the compositor
    // cannot be reached within `timeout` or offers no data-control global.
    explicit WaylandDataControlPasteboard(const QString& display,
                                          std::chrono::milliseconds timeout =
                                              std::chrono::seconds(3),
                                          QObject* parent = nullptr);
    ~WaylandDataControlPasteboard() override;

    bool isValid() const;
    // Why isValid() is false, in words for a log ("the compositor offers no data-control
    // clipboard").
    QString error() const;

    qint64 clearContents() override;
    bool setString(const QString& text) override;
    std::optional<QString> string() const override;
    qint64 changeCount() const override;
    // Only where the compositor's protocol has the primary selection (its version 2).
    bool setPrimarySelectionString(const QString& text) override;
    bool servesOtherProgramsWithoutFocus() const override;

private:
    class Server; // the connection to the compositor and the thread that answers on it

    std::unique_ptr<Server> server_;
    qint64 ownChanges_ = 0;
};

} // namespace rezuror::platform
