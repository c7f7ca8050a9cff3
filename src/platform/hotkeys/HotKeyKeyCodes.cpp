/*
 * Looks a key code up in a fixed table of the letters, Space and Escape and returns the matching X
 * keysym, so 49 gives 0x0020 and 63 gives nullopt.
 */
#include "platform/hotkeys/HotKeyKeyCodes.h"

#include <array>
#include <utility>

namespace rezuror::platform {

namespace {

// Key code → the lower-case letter or key it names.
constexpr std::array<std::pair<quint32, quint32>, 28> keysymTable{{
    {0, 'a'},  {11, 'b'}, {8, 'c'},  {2, 'd'},  {14, 'e'}, {3, 'f'},  {5, 'g'},
    {4, 'h'},  {34, 'i'}, {38, 'j'}, {40, 'k'}, {37, 'l'}, {46, 'm'}, {45, 'n'},
    {31, 'o'}, {35, 'p'}, {12, 'q'}, {15, 'r'}, {1, 's'},  {17, 't'}, {32, 'u'},
    {9, 'v'},  {13, 'w'}, {7, 'x'},  {16, 'y'}, {6, 'z'},
    {49, 0x0020},  // XK_space
    {53, 0xff1b},  // XK_Escape
}};

} // namespace

std::optional<quint32> x11KeysymForHotKeyKeyCode(quint32 keyCode)
{
    for (const auto& [code, keysym] : keysymTable) {
        if (code == keyCode) {
            return keysym;
        }
    }
    // A miss must be nullopt and not 0, because 0 is itself a valid key code.
    return std::nullopt;
}

} // namespace rezuror::platform
