// What a Wayland session's user is told when the dictated text did not go into the field of
// the press: why, then where the text really is. The clipboard is named only when the program
// serves it without the focus, the history only when the user keeps one and the text is in it.
#include "delivery/AtSpiFieldInsertionNotice.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using Outcome = AtSpiFieldInsertion::Outcome;

// Holds the whole wording for chosen pairs of outcome and whereabouts, so a change in the reason,
// in the place named or in how the two are joined shows up as a difference in the full text.
TEST(AtSpiFieldInsertionNoticeTest, SaysWhyAndWhereTheTextReallyIs)
{
    struct Case {
        const char* name;
        // An empty optional stands for a press at which no field was captured, so there is no
        // insertion outcome to explain.
        std::optional<Outcome> outcome;
        // The first flag says the text is on the clipboard, the second that it is in the history.
        // {false, true} therefore gives a notice that points to the history and does not offer the
        // clipboard.
        TextWhereabouts where;
        const char* notice;
    };
    // focusMoved runs through all four flag pairs, because with {false, false} there is no place
    // to name and the notice must say that the text is not kept. The other outcomes change the
    // reason in front and are tried with one pair each.
    const Case cases[] = {
        {"focus moved, clipboard served and history kept", Outcome::focusMoved, {true, true},
         "You went to another window before the text was ready, so Rezuror did not put it "
         "there. The text is on the clipboard, ready for you to paste, and in Rezuror's "
         "history."},
        {"focus moved, clipboard served and history off", Outcome::focusMoved, {true, false},
         "You went to another window before the text was ready, so Rezuror did not put it "
         "there. The text is on the clipboard, ready for you to paste."},
        {"focus moved, no clipboard without focus, history kept", Outcome::focusMoved,
         {false, true},
         "You went to another window before the text was ready, so Rezuror did not put it "
         "there. The text is in Rezuror's history: on this desktop Rezuror cannot paste into "
         "another window."},
        {"focus moved, no clipboard without focus, history off", Outcome::focusMoved,
         {false, false},
         "You went to another window before the text was ready, so Rezuror did not put it "
         "there. On this desktop Rezuror cannot paste into another window, and Clipboard "
         "History is off, so the text is not kept for you to paste."},
        {"no field captured, history off", std::nullopt, {true, false},
         "Rezuror could not tell which field had the focus when you pressed the shortcut, so "
         "it put the text nowhere. The text is on the clipboard, ready for you to paste."},
        {"field gone, history kept", Outcome::targetGone, {true, true},
         "The field that had the focus when you pressed the shortcut is gone, so Rezuror put "
         "the text nowhere. The text is on the clipboard, ready for you to paste, and in "
         "Rezuror's history."},
        {"password field, history off", Outcome::passwordField, {true, false},
         "Rezuror does not type into a password field. The text is on the clipboard, ready "
         "for you to paste."},
        {"field took no text, history off", Outcome::notEditable, {true, false},
         "The field that had the focus did not take the text. The text is on the clipboard, "
         "ready for you to paste."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fieldInsertionNotice(c.outcome, c.where).toStdString(), std::string(c.notice));
    }
}

TEST(AtSpiFieldInsertionNoticeTest, NamesOnlyThePlacesThatHoldTheText)
{
    // refused and unverified have no row in the table above. Their exact words are left open here,
    // but the places they name are still held to the flags.
    const std::optional<Outcome> outcomes[] = {std::nullopt,         Outcome::focusMoved,
                                               Outcome::targetGone,  Outcome::passwordField,
                                               Outcome::notEditable, Outcome::refused,
                                               Outcome::unverified};
    // Two flags give four combinations, and each builds eight notices: seven for the outcomes and
    // one for refused paste keys. That makes 32 texts to check.
    for (const bool onTheClipboard : {false, true}) {
        for (const bool inTheHistory : {false, true}) {
            const TextWhereabouts where{onTheClipboard, inTheHistory};
            SCOPED_TRACE(testing::Message() << "clipboard " << onTheClipboard << ", history "
                                            << inTheHistory);
            QStringList notices;
            for (const auto& outcome : outcomes)
                notices << fieldInsertionNotice(outcome, where);
            notices << pasteKeysRefusedNotice(where);
            for (const QString& notice : notices) {
                SCOPED_TRACE(notice.toStdString());
                // Comparing with the flag itself checks both directions: the phrase must be
                // present when the text is there and absent when it is not. Rewording either
                // phrase in the notices means changing it here too.
                EXPECT_EQ(notice.contains(QStringLiteral("in Rezuror's history")), inTheHistory);
                EXPECT_EQ(notice.contains(QStringLiteral("on the clipboard, ready for you to paste")),
                          onTheClipboard);
            }
        }
    }
}

// Only one flag pair is compared word for word; the other three are covered by the phrase checks
// of the test above.
TEST(AtSpiFieldInsertionNoticeTest, ARefusedPasteSaysWhereTheTextIs)
{
    EXPECT_EQ(pasteKeysRefusedNotice({true, false}).toStdString(),
              "Your desktop refused Rezuror the keyboard it asks for to paste, so the text was "
              "not pasted into the field that had the focus. The text is on the clipboard, ready "
              "for you to paste.");
}

} // namespace
} // namespace rezuror
