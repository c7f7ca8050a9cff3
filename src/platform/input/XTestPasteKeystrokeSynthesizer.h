#pragma once

#include "platform/input/PasteKeystrokeSynthesizer.h"

#include <QByteArray>

#include <mutex>

namespace rezuror::platform {

// Control-V (or Control-Shift-V, or Shift-Insert) through the XTest extension on a display
// connection of its own.
//
// Keys the user still holds (the shortcut that triggered the paste, or the next one already
// held) are released first, so that no modifier leaks into the paste and no key grab
// swallows it; then the modifiers go down, the key is pressed and released, the modifiers
// come up, and the keys the user held go down again, modifiers first, so that a shortcut held
// across the paste is still held. Nothing waits in between, and the server takes no other
// client's requests meanwhile: a key another client lets go of during the burst is let go of
// after it, not pressed again. The fence (see PasteKeystrokeSynthesizer) stands around the
// whole burst.
class XTestPasteKeystrokeSynthesizer : public PasteKeystrokeSynthesizer {
public:
    // The display named by $DISPLAY unless another is given.
    explicit XTestPasteKeystrokeSynthesizer(QByteArray displayName = {});
    ~XTestPasteKeystrokeSynthesizer() override;
    XTestPasteKeystrokeSynthesizer(const XTestPasteKeystrokeSynthesizer&) = delete;
    XTestPasteKeystrokeSynthesizer& operator=(const XTestPasteKeystrokeSynthesizer&) = delete;

    bool isAvailable() override;
    bool postPasteKeystroke(PasteShortcut shortcut) override;

private:
    // Opens the connection on first use; false when there is no display or no XTest.
    bool ensureConnected();

    QByteArray displayName_;
    std::mutex mutex_;
    void* display_ = nullptr; // Display*, kept out of the header so X11 macros stay local
    bool hasXTest_ = false;
};

} // namespace rezuror::platform
