#pragma once

namespace rezuror::platform {

// Posts the paste shortcut into whatever window has keyboard focus, as if the user typed it.
class PasteKeystrokeSynthesizer {
public:
    virtual ~PasteKeystrokeSynthesizer();

    // Whether synthesised key events can be posted at all in this session (an X display
    // that offers the XTest extension). This is what "trusted for Accessibility" means for
    // the synthesised paste here.
    virtual bool isAvailable() = 0;
    // One Control-V press and release; true only when every event was posted.
    virtual bool postPasteKeystroke() = 0;
};

} // namespace rezuror::platform
