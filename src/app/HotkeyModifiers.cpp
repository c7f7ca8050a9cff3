/*
 * Turns a stored modifier set into display text and into a registration mask. Both walk the same
 * table, whose row order is the order of the names; a modifier without a row there reaches neither
 * form.
 */
#include "app/HotkeyModifiers.h"

#include "platform/hotkeys/HotKeyModifierMask.h"

#include <QStringList>

#include <array>

namespace rezuror {

namespace {

struct Member {
    quint32 bit;
    const char* displayName;
    quint32 registrationMask;
};

// In display order.
constexpr std::array<Member, 5> members{{
    {HotkeyModifiers::control, "Ctrl", platform::HotKeyModifierMask::control},
    {HotkeyModifiers::shift, "Shift", platform::HotKeyModifierMask::shift},
    {HotkeyModifiers::option, "Alt", platform::HotKeyModifierMask::option},
    {HotkeyModifiers::command, "Super", platform::HotKeyModifierMask::command},
    {HotkeyModifiers::function, "Fn", platform::HotKeyModifierMask::function},
}};

} // namespace

QString HotkeyModifiers::displayString() const
{
    QStringList names;
    for (const Member& member : members) {
        // Raw value 12 holds 4 and 8, so the control and shift rows match and the text becomes
        // "Ctrl+Shift".
        if (contains(member.bit)) {
            names.append(QLatin1String(member.displayName));
        }
    }
    return names.join(QLatin1Char('+'));
}

quint32 HotkeyModifiers::registrationMask() const
{
    quint32 flags = 0;
    for (const Member& member : members) {
        if (contains(member.bit)) {
            // Adding equals a bitwise OR only while the masks in the table share no bits; each row
            // is visited once, so none is added twice.
            flags += member.registrationMask;
        }
    }
    return flags;
}

} // namespace rezuror
