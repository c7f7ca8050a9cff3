#pragma once

#include "platform/pasteboard/Pasteboard.h"

#include <memory>

class QClipboard;

namespace rezuror::platform {

class X11SelectionOwner;

// The system clipboard. On X11 the CLIPBOARD and PRIMARY selections we write are served by
// an X11SelectionOwner, from a thread of its own, so that a program pasting our text never
// waits for the GUI thread; what other programs copied is read through QClipboard. X11 has
// no change counter of its own: the count rises on every write of ours and whenever another
// program takes the selection over. Elsewhere (no X display) QClipboard does all of it.
class QtClipboardPasteboard : public Pasteboard {
    Q_OBJECT
public:
    // Where our own X11 selection owner serves what we write.
    enum class X11Selections {
        whenTheToolkitIsOnX11, // only when the application itself runs on the X server
        // also when it runs on Wayland and DISPLAY names an X server beside it (Xwayland),
        // for a compositor that has no clipboard for a program without focus: its bridge
        // hands the X11 selection to Wayland clients
        alsoUnderXwayland,
    };

    // Needs a QGuiApplication; the clipboard is the application's.
    explicit QtClipboardPasteboard(X11Selections x11Selections = X11Selections::whenTheToolkitIsOnX11,
                                   QObject* parent = nullptr);
    ~QtClipboardPasteboard() override;

    qint64 clearContents() override;
    bool setString(const QString& text) override;
    std::optional<QString> string() const override;
    qint64 changeCount() const override;
    bool setPrimarySelectionString(const QString& text) override;
    bool servesOtherProgramsWithoutFocus() const override;

private:
    void clipboardChanged();

    QClipboard* clipboard_;
    std::unique_ptr<X11SelectionOwner> selectionOwner_;
    qint64 changeCount_ = 0;
    // Our own writes announce themselves through the clipboard's change signal as well;
    // they are already counted.
    int ownWriteDepth_ = 0;
};

} // namespace rezuror::platform
