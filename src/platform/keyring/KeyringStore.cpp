#include "platform/keyring/KeyringStore.h"

namespace rezuror::platform {

KeyringStore::~KeyringStore() = default;

} // namespace rezuror::platform
