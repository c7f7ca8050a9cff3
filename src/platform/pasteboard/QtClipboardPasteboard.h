#pragma once

#include "platform/pasteboard/Pasteboard.h"

class QClipboard;

namespace rezuror::platform {

// The X11 CLIPBOARD selection through QClipboard. X11 has no change counter of its own: the
// count rises on every write of ours and whenever another program takes the selection over.
// The text is served to other programs only while the GUI event loop runs.
class QtClipboardPasteboard : public Pasteboard {
    Q_OBJECT
public:
    // Needs a QGuiApplication; the clipboard is the application's.
    explicit QtClipboardPasteboard(QObject* parent = nullptr);
    ~QtClipboardPasteboard() override;

    qint64 clearContents() override;
    bool setString(const QString& text) override;
    std::optional<QString> string() const override;
    qint64 changeCount() const override { return changeCount_; }
    bool setPrimarySelectionString(const QString& text) override;

private:
    void clipboardChanged();

    QClipboard* clipboard_;
    qint64 changeCount_ = 0;
    // Our own writes announce themselves through the clipboard's change signal as well;
    // they are already counted.
    int ownWriteDepth_ = 0;
};

} // namespace rezuror::platform
