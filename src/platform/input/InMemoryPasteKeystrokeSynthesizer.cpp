#include "platform/input/InMemoryPasteKeystrokeSynthesizer.h"

namespace rezuror::platform {

InMemoryPasteKeystrokeSynthesizer::~InMemoryPasteKeystrokeSynthesizer() = default;

bool InMemoryPasteKeystrokeSynthesizer::postPasteKeystroke()
{
    if (!available_ || failsToPost_) {
        return false;
    }
    ++postedCount_;
    if (onPaste_) {
        onPaste_();
    }
    return true;
}

} // namespace rezuror::platform
