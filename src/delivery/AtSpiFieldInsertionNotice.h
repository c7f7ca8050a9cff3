#pragma once

#include "delivery/AtSpiFieldInsertion.h"

#include <QString>

namespace rezuror {

// Where a text kept out of the field of the press is for the user: on the clipboard only
// when it holds the text for other programs without our focus (the ordinary clipboard of a
// Wayland desktop goes only to a program one of whose windows has the focus), in the
// history only when the user keeps one and the text went into it.
struct TextWhereabouts {
    bool onTheClipboard = false;
    bool inTheHistory = false;
};

// What the user is told, after why, when the text did not go into the field of the press on a
// desktop where no program may paste into another window (a Wayland session): where the text
// really is.
inline QString textWhereaboutsNotice(TextWhereabouts where)
{
    if (where.onTheClipboard)
        return where.inTheHistory
                   ? QStringLiteral(" The text is on the clipboard, ready for you to paste, and "
                                    "in Rezuror's history.")
                   : QStringLiteral(" The text is on the clipboard, ready for you to paste.");
    return where.inTheHistory
               ? QStringLiteral(" The text is in Rezuror's history: on this desktop Rezuror "
                                "cannot paste into another window.")
               : QStringLiteral(" On this desktop Rezuror cannot paste into another window, "
                                "and Clipboard History is off, so the text is not kept for you "
                                "to paste.");
}

inline QString fieldInsertionNotice(std::optional<AtSpiFieldInsertion::Outcome> outcome,
                                    TextWhereabouts whereabouts)
{
    const QString where = textWhereaboutsNotice(whereabouts);
    using Outcome = AtSpiFieldInsertion::Outcome;
    if (!outcome)
        return QStringLiteral("Rezuror could not tell which field had the focus when you "
                              "pressed the shortcut, so it put the text nowhere.") +
               where;
    switch (*outcome) {
    case Outcome::focusMoved:
        return QStringLiteral("You went to another window before the text was ready, so "
                              "Rezuror did not put it there.") +
               where;
    case Outcome::targetGone:
        return QStringLiteral("The field that had the focus when you pressed the shortcut is "
                              "gone, so Rezuror put the text nowhere.") +
               where;
    case Outcome::passwordField:
        return QStringLiteral("Rezuror does not type into a password field.") + where;
    case Outcome::noAnswer:
        return QStringLiteral("The application of the field that had the focus did not answer "
                              "in time.") +
               where;
    case Outcome::notEditable:
    case Outcome::refused:
    case Outcome::unverified:
    case Outcome::inserted:
        break;
    }
    return QStringLiteral("The field that had the focus did not take the text.") + where;
}

// The desktop refused Rezuror the keys that paste the text into a field that shows it no
// text (the remote desktop the portal asks its user for).
inline QString pasteKeysRefusedNotice(TextWhereabouts whereabouts)
{
    return QStringLiteral("Your desktop refused Rezuror the keyboard it asks for to paste, so "
                          "the text was not pasted into the field that had the focus.") +
           textWhereaboutsNotice(whereabouts);
}

} // namespace rezuror
