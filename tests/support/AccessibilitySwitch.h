#pragma once

namespace rezuror::test {

// Turns the session's accessibility switch (IsEnabled of org.a11y.Status on the
// accessibility bus launcher) on or off, as the desktop's accessibility setting does.
// Returns whether the bus took it.
bool setAccessibilitySwitch(bool enabled);

} // namespace rezuror::test
