/*
 * Gives the keychain interface its destructor, defaulted outside the class definition.
 */
#include "platform/keychain/KeychainStore.h"

namespace rezuror::platform {

KeychainStore::~KeychainStore() = default;

} // namespace rezuror::platform
