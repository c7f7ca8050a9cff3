#include "platform/notifications/NotificationCenter.h"

namespace rezuror::platform {

NotificationCenter::~NotificationCenter() = default;

} // namespace rezuror::platform
