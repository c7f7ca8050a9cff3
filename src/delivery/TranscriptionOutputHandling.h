#pragma once

#include <QString>

#include <functional>

class QObject;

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
    // Whether the paste keys wait for the desktop's grant, which it may ask its user for:
    // attemptAutoPaste would then hold its caller until the user answers.
    virtual bool autoPasteNeedsGrant() = 0;
    // Asks for that grant without waiting: `answered` runs on the thread of `context` once
    // the desktop answered or gave up (never after `context` is gone).
    virtual void requestAutoPasteGrant(QObject* context, std::function<void()> answered) = 0;
};

} // namespace rezuror
