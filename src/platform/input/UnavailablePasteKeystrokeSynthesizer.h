#pragma once

#include "platform/input/PasteKeystrokeSynthesizer.h"

namespace rezuror::platform {

// The paste keys of a desktop that lets no program send keys to another's window (a Wayland
// compositor without a virtual keyboard): the text stays on the clipboard.
class UnavailablePasteKeystrokeSynthesizer : public PasteKeystrokeSynthesizer {
public:
    bool isAvailable() override { return false; }
    bool postPasteKeystroke(PasteShortcut) override { return false; }
};

} // namespace rezuror::platform
