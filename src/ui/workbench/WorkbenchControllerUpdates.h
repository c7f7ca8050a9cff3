#pragma once

#include <functional>

class QObject;

namespace rezuror {

class DictationMenuController;

// Runs `render` after every change of the controller's published state that a main-window
// view shows (everything but the per-buffer live feedback and resource figures), while
// `context` lives. Views derive what they show afresh in `render`.
void followControllerState(DictationMenuController& controller, QObject* context,
                           std::function<void()> render);

} // namespace rezuror
