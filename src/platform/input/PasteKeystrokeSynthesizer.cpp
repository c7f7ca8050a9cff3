#include "platform/input/PasteKeystrokeSynthesizer.h"

namespace rezuror::platform {

PasteKeystrokeSynthesizer::~PasteKeystrokeSynthesizer() = default;

} // namespace rezuror::platform
