#pragma once

#include <QString>

namespace rezuror {

class DictationMenuController;

// The controller's side of the session manager: the watch that publishes each change of its
// sign-in state, and the analytics identity of a user who has just signed in. The controller
// owns it and alone calls it, on the GUI thread.
class DictationAccountRuntime {
public:
    explicit DictationAccountRuntime(DictationMenuController& controller) : controller_(controller)
    {
    }

    void installAuthStateObserver();
    void identifySignedInUser(const QString& provider);

private:
    DictationMenuController& controller_;
};

} // namespace rezuror
