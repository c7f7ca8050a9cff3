#pragma once

namespace rezuror {

// Whether this process may read other applications' focused elements and synthesise input.
enum class AccessibilityPermissionStatus { trusted, notTrusted };

} // namespace rezuror
