/*
 * Gives the session interface's virtual destructor its one out-of-line definition.
 */
#include "gateway/DictationV2ShadowSession.h"

namespace rezuror {

DictationV2ShadowSession::~DictationV2ShadowSession() = default;

} // namespace rezuror
