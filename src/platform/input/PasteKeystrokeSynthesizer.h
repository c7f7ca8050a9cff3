#pragma once

namespace rezuror::platform {

// Which paste shortcut to type. Terminal emulators read Ctrl+V as a literal ^V for the
// program running in them and paste on Ctrl+Shift+V.
enum class PasteShortcut { controlV, controlShiftV };

// Posts the paste shortcut into whatever window has keyboard focus, as if the user typed it.
class PasteKeystrokeSynthesizer {
public:
    virtual ~PasteKeystrokeSynthesizer();

    // Whether synthesised key events can be posted at all in this session (an X display
    // that offers the XTest extension). This is what "trusted for Accessibility" means for
    // the synthesised paste here.
    virtual bool isAvailable() = 0;
    // One press and release of the shortcut; true only when every event was posted.
    virtual bool postPasteKeystroke(PasteShortcut shortcut) = 0;
};

} // namespace rezuror::platform
