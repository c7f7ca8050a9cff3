#pragma once

#include <QString>

namespace rezuror {

// The last step of a delivery that does not write into the focused element directly.
class TranscriptionOutputHandling {
public:
    virtual ~TranscriptionOutputHandling();
    // Replaces the pasteboard's contents with the text alone; true when it took it.
    virtual bool copyToClipboard(const QString& text) = 0;
    // One synthesised Ctrl+V into whatever has focus; true only when it was posted. It
    // never checks which application is frontmost: callers decide that first.
    virtual bool attemptAutoPaste() = 0;
    // Whether the last paste that did not go out was refused by the desktop (see
    // platform::PasteKeystrokeSynthesizer::wasRefused).
    virtual bool wasAutoPasteRefused() const = 0;
};

} // namespace rezuror
