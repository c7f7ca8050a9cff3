/*
 * Pins down the shortcut model: the table of keys, the display texts, the JSON form, the conflict
 * warnings and the reading of stored settings. The table-driven parts pair a case struct with a
 * PrintTo, through which googletest names a case by readable text. The loading cases give the same
 * stored pair to the dictation and the translation store, which treat unusable values differently:
 * dictation replaces the bad part with its default, translation reports no shortcut at all.
 */
#include "app/DictationHotkey.h"
#include "app/KnownHotkeyConflictChecker.h"
#include "app/UserDefaultsHotkeySettingsStore.h"
#include "app/UserDefaultsTranslationHotkeySettingsStore.h"
#include "platform/defaults/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <QJsonObject>
#include <set>

namespace rezuror {
namespace {

using Key = DictationHotkeyKey;
// The numbers behind these names are stored in settings and JSON, so they must not change. The
// tests below fix three of them: cmd is 1, opt is 2 and ctrl is 4, since cmd | opt is written as 3
// and ctrl | opt as 6. The literals 32, 64 and 128 used further down belong to no member.
constexpr quint32 cmd = HotkeyModifiers::command;
constexpr quint32 opt = HotkeyModifiers::option;
constexpr quint32 ctrl = HotkeyModifiers::control;
constexpr quint32 shiftModifier = HotkeyModifiers::shift;
constexpr quint32 fn = HotkeyModifiers::function;

DictationHotkey hotkey(Key key, quint32 modifiers)
{
    return DictationHotkey{key, HotkeyModifiers(modifiers)};
}

TEST(DictationHotkeyKeyTest, TheTableHas28KeysInOrderAndCodesAbove63FormNone)
{
    const auto& keys = allDictationHotkeyKeys();
    // Ends the test on a wrong size, because keys[27] would read past a shorter table. Fn and
    // Space come first and the 26 letters follow, which puts A at 2 and Z at 2 + 25 = 27.
    ASSERT_EQ(keys.size(), 28u);
    EXPECT_EQ(keys[0], Key::function);
    EXPECT_EQ(keys[1], Key::space);
    EXPECT_EQ(keys[2], Key::a);
    EXPECT_EQ(keys[27], Key::z);
    std::set<quint32> codes;
    for (Key key : keys) {
        codes.insert(toRawValue(key));
        EXPECT_EQ(dictationHotkeyKeyFromRawValue(toRawValue(key)), key);
    }
    EXPECT_EQ(codes.size(), 28u) << "key codes must be distinct";
    // The loop above shows that the table's keys survive the way to a code and back. Finding just
    // 28 codes among 0 to 199 adds that no other code in that range forms a key.
    int formed = 0;
    for (quint32 code = 0; code < 200; ++code) {
        formed += dictationHotkeyKeyFromRawValue(code).has_value() ? 1 : 0;
    }
    EXPECT_EQ(formed, 28);
    EXPECT_EQ(dictationHotkeyKeyFromRawValue(53), std::nullopt);  // Escape
    EXPECT_EQ(dictationHotkeyKeyFromRawValue(122), std::nullopt); // F1
    EXPECT_EQ(dictationHotkeyKeyFromRawValue(18), std::nullopt);  // the digit 1
}

TEST(DictationHotkeyKeyTest, DisplayNamesAndLetterCodes)
{
    EXPECT_EQ(displayName(Key::function), "Fn");
    EXPECT_EQ(displayName(Key::space), "Space");
    EXPECT_EQ(displayName(Key::a), "A");
    EXPECT_EQ(displayName(Key::k), "K");
    EXPECT_EQ(displayName(Key::z), "Z");
    // The codes do not follow the alphabet: V is 9 and K is 40. A letter's code therefore cannot
    // be worked out from its position.
    EXPECT_EQ(toRawValue(Key::k), 40u);
    EXPECT_EQ(toRawValue(Key::v), 9u);
    EXPECT_EQ(toRawValue(Key::space), 49u);
}

struct DisplayCase {
    DictationHotkey hotkey;
    const char* expected;
};

void PrintTo(const DisplayCase& c, std::ostream* os)
{
    *os << c.expected;
}

class HotkeyDisplayTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(HotkeyDisplayTest, ShowsModifiersInFixedOrder)
{
    EXPECT_EQ(GetParam().hotkey.displayString(), QString::fromUtf8(GetParam().expected));
}

// The modifiers appear as Ctrl, Shift, Alt, Super, Fn and then the key, whatever order the bits
// were joined in; the row with Z shows all five at once.
INSTANTIATE_TEST_SUITE_P(
    Shortcuts, HotkeyDisplayTest,
    testing::Values(DisplayCase{DictationHotkey::defaultDictationHotkey(), "Ctrl+Shift+Space"},
                    DisplayCase{hotkey(Key::function, 0), "Fn"},
                    DisplayCase{hotkey(Key::space, 0), "Space"},
                    DisplayCase{hotkey(Key::k, cmd | opt), "Alt+Super+K"},
                    DisplayCase{hotkey(Key::a, cmd | fn), "Super+Fn+A"},
                    DisplayCase{hotkey(Key::space, shiftModifier | ctrl), "Ctrl+Shift+Space"},
                    DisplayCase{hotkey(Key::z, fn | cmd | opt | shiftModifier | ctrl),
                                "Ctrl+Shift+Alt+Super+Fn+Z"},
                    // Bits above the five members are not shown.
                    DisplayCase{hotkey(Key::k, 32 | cmd), "Super+K"}));

TEST(HotkeyModifiersTest, DisplayStringOfTheModifiersAlone)
{
    EXPECT_EQ(HotkeyModifiers(cmd | fn).displayString(), "Super+Fn");
    EXPECT_EQ(HotkeyModifiers(shiftModifier | ctrl).displayString(), "Ctrl+Shift");
    EXPECT_EQ(HotkeyModifiers().displayString(), "");
    EXPECT_EQ(HotkeyModifiers(64).displayString(), "");
}

TEST(HotkeyModifiersTest, RegistrationMaskSumsTheMembersAndIgnoresOtherBits)
{
    EXPECT_EQ(HotkeyModifiers(cmd).registrationMask(), 256u);
    EXPECT_EQ(HotkeyModifiers(opt).registrationMask(), 2048u);
    EXPECT_EQ(HotkeyModifiers(ctrl).registrationMask(), 4096u);
    EXPECT_EQ(HotkeyModifiers(shiftModifier).registrationMask(), 512u);
    EXPECT_EQ(HotkeyModifiers(fn).registrationMask(), 131072u);
    // 4096 for Ctrl plus 512 for Shift. The next line adds 32 and 128, which belong to no modifier
    // and leave the sum as it is.
    EXPECT_EQ(HotkeyModifiers(ctrl | shiftModifier).registrationMask(), 4608u);
    EXPECT_EQ(HotkeyModifiers(ctrl | shiftModifier | 32 | 128).registrationMask(), 4608u);
}

TEST(DictationHotkeyTest, FunctionAloneOnlyWithoutModifiers)
{
    EXPECT_TRUE(hotkey(Key::function, 0).isFunctionAlone());
    EXPECT_FALSE(hotkey(Key::function, shiftModifier).isFunctionAlone());
    EXPECT_FALSE(hotkey(Key::space, 0).isFunctionAlone());
}

TEST(DictationHotkeyTest, JsonRoundTripAndDecodingErrors)
{
    const DictationHotkey original = hotkey(Key::k, cmd | opt);
    const QJsonObject json = original.toJson();
    EXPECT_EQ(json.value("key").toInt(), 40);
    EXPECT_EQ(json.value("modifiers").toInt(), 3);
    EXPECT_EQ(DictationHotkey::fromJson(json), original);

    // Rejected in turn: a code that is no shortcut key, a code given as text, missing modifiers
    // and a negative code. Unlike the settings stores, JSON decoding puts no default in place of a
    // bad part.
    EXPECT_FALSE(DictationHotkey::fromJson(QJsonObject{{"key", 53}, {"modifiers", 0}}));
    EXPECT_FALSE(DictationHotkey::fromJson(QJsonObject{{"key", "40"}, {"modifiers", 0}}));
    EXPECT_FALSE(DictationHotkey::fromJson(QJsonObject{{"key", 40}}));
    EXPECT_FALSE(DictationHotkey::fromJson(QJsonObject{{"key", -1}, {"modifiers", 0}}));
    const auto error = DictationHotkey::fromJson(QJsonObject{{"key", 122}, {"modifiers", 0}});
    // The result holds either a shortcut or an error text, so the text is read only after this
    // check has shown that there is no shortcut.
    ASSERT_FALSE(error);
    EXPECT_FALSE(error.error().isEmpty());
}

struct ConflictCase {
    DictationHotkey hotkey;
    // nullopt stands for a shortcut that draws no warning.
    std::optional<QString> expected;
};

void PrintTo(const ConflictCase& c, std::ostream* os)
{
    *os << c.hotkey.displayString().toStdString();
}

class ConflictTest : public testing::TestWithParam<ConflictCase> {};

TEST_P(ConflictTest, MatchesExactKeyAndModifiers)
{
    EXPECT_EQ(KnownHotkeyConflictChecker().warning(GetParam().hotkey), GetParam().expected);
}

// An extra modifier makes a different shortcut: Super+Space warns, Super+Shift+Space does not. The
// warnings are fixed sentences with their own order of names, so one says "Super+Alt+Space" where
// displayString() puts Alt before Super.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConflictTest,
    testing::Values(
        ConflictCase{hotkey(Key::space, cmd),
                     QStringLiteral("Super+Space is usually reserved for the desktop's search. "
                                    "Pick another shortcut if the desktop's search should "
                                    "remain available.")},
        ConflictCase{hotkey(Key::space, cmd | opt),
                     QStringLiteral("Super+Alt+Space can conflict with the desktop's search.")},
        ConflictCase{hotkey(Key::space, ctrl),
                     QStringLiteral("Ctrl+Space is commonly used by input source switching.")},
        ConflictCase{hotkey(Key::space, cmd | shiftModifier), std::nullopt},
        ConflictCase{DictationHotkey::defaultDictationHotkey(), std::nullopt},
        ConflictCase{hotkey(Key::k, cmd), std::nullopt}));

// A plain TEST can share the fixture's name, because googletest registers the parameterised suite
// as Rows/ConflictTest.
TEST(ConflictTest, FirstMatchingRowWins)
{
    const KnownHotkeyConflictChecker checker({{hotkey(Key::a, ctrl), "first"},
                                              {hotkey(Key::a, ctrl), "second"}});
    EXPECT_EQ(checker.warning(hotkey(Key::a, ctrl)), "first");
}

// A stored value: a number, something of another kind, or nothing.
struct StoredPair {
    // nullopt leaves the setting unwritten, which differs from storing a value of the wrong kind.
    std::optional<QVariant> keyCode;
    std::optional<QVariant> modifiers;
};

// Returns void because googletest's ASSERT macros need that. A failed ASSERT leaves only this
// function; the calling test goes on.
void store(platform::UserDefaults& defaults, const QString& codeKey, const QString& modifiersKey,
           const StoredPair& pair)
{
    if (pair.keyCode) {
        ASSERT_TRUE(defaults.set(codeKey, *pair.keyCode));
    }
    if (pair.modifiers) {
        ASSERT_TRUE(defaults.set(modifiersKey, *pair.modifiers));
    }
}

// Gives whole numbers in the cases one stored type, qlonglong, whatever the type of the literal.
QVariant number(qlonglong value)
{
    return QVariant::fromValue(value);
}

struct LoadCase {
    StoredPair stored;
    DictationHotkey expectedDictation;
    // Optional, unlike the dictation shortcut: translation may have none, while dictation ends up
    // with a usable one in each case below.
    std::optional<DictationHotkey> expectedTranslation;
};

// Several rows print the same text, Ctrl+Shift+K for one, so a failing row is told apart by its
// index.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.expectedDictation.displayString().toStdString();
}

class HotkeyStoreTest : public testing::TestWithParam<LoadCase> {};

TEST_P(HotkeyStoreTest, LoadsDictationAndTranslationShortcuts)
{
    platform::InMemoryUserDefaults defaults;
    store(defaults, "dictation.hotkey.keyCode", "dictation.hotkey.modifiers", GetParam().stored);
    store(defaults, "dictation.translation.hotkey.keyCode",
          "dictation.translation.hotkey.modifiers", GetParam().stored);
    EXPECT_EQ(UserDefaultsHotkeySettingsStore(defaults).loadHotkey(),
              GetParam().expectedDictation);
    EXPECT_EQ(UserDefaultsTranslationHotkeySettingsStore(defaults).loadTranslationHotkey(),
              GetParam().expectedTranslation);
}

const DictationHotkey ctrlShiftSpace = DictationHotkey::defaultDictationHotkey();

// In the dictation column a bad key becomes Space and missing or empty modifiers become
// Ctrl+Shift, each on its own: 53 with cmd loads as Super+Space, 40 with 0 as Ctrl+Shift+K. Fn is
// the exception that may stand without modifiers. Unknown bits are removed before the check for
// emptiness, so 33 leaves 1, which is cmd, while 32 leaves 0 and counts as no modifiers.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, HotkeyStoreTest,
    testing::Values(
        // Nothing stored.
        LoadCase{{}, ctrlShiftSpace, std::nullopt},
        // Fn alone, and Fn whose modifiers are missing.
        LoadCase{{number(63), number(0)}, hotkey(Key::function, 0), hotkey(Key::function, 0)},
        LoadCase{{number(63), std::nullopt}, hotkey(Key::function, ctrl | shiftModifier), std::nullopt},
        // A letter without modifiers is never loaded as such.
        LoadCase{{number(40), number(0)}, hotkey(Key::k, ctrl | shiftModifier), std::nullopt},
        LoadCase{{number(40), number(cmd | opt)}, hotkey(Key::k, cmd | opt),
                 hotkey(Key::k, cmd | opt)},
        // Escape and F1 are not shortcut keys.
        LoadCase{{number(53), number(cmd)}, hotkey(Key::space, cmd), std::nullopt},
        LoadCase{{number(122), number(cmd)}, hotkey(Key::space, cmd), std::nullopt},
        // Bits above the five members are masked off.
        LoadCase{{number(40), number(33)}, hotkey(Key::k, cmd), hotkey(Key::k, cmd)},
        LoadCase{{number(40), number(32)}, hotkey(Key::k, ctrl | shiftModifier), std::nullopt},
        // Values of another kind count as absent.
        LoadCase{{QVariant(QStringLiteral("40")), number(cmd)}, hotkey(Key::space, cmd),
                 std::nullopt},
        LoadCase{{number(40), QVariant(QStringLiteral("1"))}, hotkey(Key::k, ctrl | shiftModifier),
                 std::nullopt},
        LoadCase{{QVariant(true), number(cmd)}, hotkey(Key::space, cmd), std::nullopt},
        // A stored double is a number too.
        LoadCase{{QVariant(40.0), QVariant(3.0)}, hotkey(Key::k, cmd | opt),
                 hotkey(Key::k, cmd | opt)},
        // A negative number wraps as an unsigned value and forms no key.
        LoadCase{{number(-1), number(cmd)}, hotkey(Key::space, cmd), std::nullopt}));

// Both stores write to the same defaults, and loading starts only after both have saved, so a
// setting name used by both would show up here.
TEST(HotkeyStoreTest, SavedShortcutsLoadBack)
{
    platform::InMemoryUserDefaults defaults;
    UserDefaultsHotkeySettingsStore dictation(defaults);
    UserDefaultsTranslationHotkeySettingsStore translation(defaults);
    dictation.saveHotkey(hotkey(Key::d, ctrl | opt));
    translation.saveTranslationHotkey(hotkey(Key::t, cmd | shiftModifier));
    // 2 is the code of D, and 6 is ctrl (4) plus opt (2).
    EXPECT_EQ(defaults.integerValue("dictation.hotkey.keyCode"), 2);
    EXPECT_EQ(defaults.integerValue("dictation.hotkey.modifiers"), 6);
    EXPECT_EQ(dictation.loadHotkey(), hotkey(Key::d, ctrl | opt));
    EXPECT_EQ(translation.loadTranslationHotkey(), hotkey(Key::t, cmd | shiftModifier));
}

} // namespace
} // namespace rezuror
