// The keyboard through which the portal's stand-in backend (portal_stand_in.py) types the
// paste shortcuts it is handed into the test desktop's compositor, as a desktop's own portal
// backend injects the keys a program asks for: one virtual keyboard of the compositor's, made
// at the start and kept, so that no shortcut is lost to a device just made.
//
// Prints "ready" once the keyboard is made (or "unavailable" and ends), then reads one
// shortcut a line (controlV, controlShiftV, shiftInsert) and answers "sent" once the
// compositor has taken its keys, or "failed".
#include "platform/input/WaylandVirtualKeyboardPasteKeystrokeSynthesizer.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <string>

int main()
{
    using rezuror::platform::PasteShortcut;
    rezuror::platform::WaylandVirtualKeyboardPasteKeystrokeSynthesizer keyboard;
    if (!keyboard.isAvailable()) {
        std::cout << "unavailable" << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    const std::map<std::string, PasteShortcut> shortcuts = {
        {"controlV", PasteShortcut::controlV},
        {"controlShiftV", PasteShortcut::controlShiftV},
        {"shiftInsert", PasteShortcut::shiftInsert},
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto shortcut = shortcuts.find(line);
        const bool sent = shortcut != shortcuts.end() && keyboard.postPasteKeystroke(shortcut->second);
        std::cout << (sent ? "sent" : "failed") << std::endl;
    }
    return 0;
}
