/*
 * Posts no keys: unless set unavailable or failing, it counts the paste and records its shortcut
 * before running the hook, which can read both.
 */
#include "platform/input/InMemoryPasteKeystrokeSynthesizer.h"

namespace rezuror::platform {

InMemoryPasteKeystrokeSynthesizer::~InMemoryPasteKeystrokeSynthesizer() = default;

bool InMemoryPasteKeystrokeSynthesizer::postPasteKeystroke(PasteShortcut shortcut)
{
    if (!available_ || failsToPost_) {
        return false;
    }
    ++postedCount_;
    lastShortcut_ = shortcut;
    if (onPaste_) {
        onPaste_();
    }
    return true;
}

} // namespace rezuror::platform
