// The command palette over the real controller: its commands and their texts, the filter
// and regrouping, the keyboard selection, and what running a command hands to the shell.
#include "ui/home/CommandPaletteOverlay.h"

#include "dictation/DictationMenuController.h"
#include "support/EventLoopWait.h"
#include "ui/home/HomeControllerFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using Group = CommandPaletteOverlay::Command::Group;

// Stands in for the shell: the palette's three callbacks write to one log, so a test can see what
// was asked for and in which order.
class CommandPaletteOverlayTest : public test::HomeControllerFixture {
protected:
    CommandPaletteOverlay& makePalette()
    {
        makeController();
        auto* palette = new CommandPaletteOverlay(
            *controller, [this](ContentTab tab) { log << QStringLiteral("tab %1").arg(int(tab)); },
            [this](SettingsSection section) {
                log << QStringLiteral("section %1").arg(int(section));
            },
            [this] {
                log << QStringLiteral("dismiss");
                // Notes whether a start had already failed at the moment of dismissal. The order
                // can't be recovered later, once both things have happened.
                startFailedWhenDismissed = controller->lastStartupErrorMessage().has_value();
            });
        // The fixture's view takes ownership, and the helpers below look the palette up through
        // it.
        view.reset(palette);
        view->resize(1200, 800);
        view->show();
        // Lets the events queued by showing the palette run before a test starts typing.
        QApplication::processEvents();
        return *palette;
    }
    // The cast is valid only after makePalette has filled the view.
    CommandPaletteOverlay& palette() const { return static_cast<CommandPaletteOverlay&>(*view); }
    QLineEdit* search() const
    {
        return view->findChild<QLineEdit*>(QStringLiteral("commandPalette.search"));
    }
    QStringList ids(const std::vector<CommandPaletteOverlay::Command>& commands) const
    {
        QStringList list;
        for (const auto& command : commands)
            list << command.id;
        return list;
    }
    // Flattens the grouped result into one string for each group, such as "TOP HIT:home", so that
    // captions, members and their order are compared in one go. It calls the grouping function
    // with the current filter and query, and doesn't read the rows on screen.
    QStringList sections() const
    {
        QStringList captions;
        for (const auto& [group, members] : CommandPaletteOverlay::groupedCommands(
                 palette().filteredCommands(), palette().query()))
            captions << CommandPaletteOverlay::toRawValue(group) + QLatin1Char(':') +
                            ids(members).join(QLatin1Char(','));
        return captions;
    }

    // The palette runs what closes it on the next turn of the event loop.
    QStringList settledLog()
    {
        // Waits for the first entry, then runs the loop once more so that an unwanted second one
        // is caught too. If nothing comes within two seconds the result is an empty list, which
        // fails the caller's comparison.
        test::waitUntil([&] { return !log.isEmpty(); }, 2s);
        QApplication::processEvents();
        const QStringList taken = log;
        // Emptied so that the next call reports only what happened since.
        log.clear();
        return taken;
    }

    QStringList log;
    bool startFailedWhenDismissed = false;
};

TEST_F(CommandPaletteOverlayTest, ListsTheNineCommandsUnderTheirOwnGroups)
{
    makePalette();
    EXPECT_EQ(sections(),
              (QStringList{QStringLiteral("SUGGESTIONS:start-dictation,start-translation"),
                           QStringLiteral("ACTIONS:models,dictation-settings,translation-settings"),
                           QStringLiteral("JUMP TO:home,dictionary,sessions,settings")}));
    // The list has the same order as the groups above, counted from zero: 1 is start-translation,
    // 6 is dictionary and 7 is sessions.
    const auto commands = palette().commands();
    EXPECT_EQ(commands[0].detail, QStringLiteral("Hold ") + controller->hotkey().displayString() +
                                      QStringLiteral(" anywhere"));
    // The dictation shortcut is a single entry holding the whole text, unlike the translation
    // shortcut, which is split into one entry for each key.
    EXPECT_EQ(commands[0].shortcuts, QStringList{controller->hotkey().displayString()});
    EXPECT_EQ(commands[1].detail, QStringLiteral("Korean \u2192 English"));
    EXPECT_EQ(commands[6].detail, std::nullopt); // no glossary terms yet
    EXPECT_EQ(commands[7].detail, std::nullopt); // no sessions yet
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("9 commands")));
    EXPECT_EQ(palette().selectedCommandID(), QStringLiteral("start-dictation"));
    // Also passes when no widget has the focus at all, as happens when the window was never
    // activated.
    EXPECT_TRUE(search()->hasFocus() || !QApplication::focusWidget());
}

TEST_F(CommandPaletteOverlayTest, TheTranslationCommandFollowsTheSavedLanguagesAndShortcut)
{
    makePalette();
    // No translation shortcut is set: the command shows no keys.
    controller->setTranslationHotkey(std::nullopt);
    // commands() reflects a controller change at once, so no wait is needed for these checks.
    EXPECT_TRUE(palette().commands()[1].shortcuts.isEmpty());
    controller->setTranslationHotkey(
        DictationHotkey{DictationHotkeyKey::t,
                        HotkeyModifiers{HotkeyModifiers::control | HotkeyModifiers::option}});
    EXPECT_EQ(palette().commands()[1].shortcuts,
              (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Alt"), QStringLiteral("T")}));
    // Spanish saved while translation is off: a start runs Spanish into English.
    controller->setLiveTranslationSourceLanguage(LiveTranslationLanguage::spanish);
    EXPECT_FALSE(controller->liveTranslationMode().isEnabled);
    EXPECT_EQ(palette().commands()[1].detail, QStringLiteral("Spanish \u2192 English"));
    // The palette's text and the mode a start would really use must name the same source language,
    // even with translation switched off.
    EXPECT_EQ(controller->resolvedTranslationStartMode().sourceLanguage,
              LiveTranslationLanguage::spanish);
    // The text on screen may follow the change later than commands() does, hence the wait.
    ASSERT_TRUE(test::waitUntil(
        [&] { return shownTexts().contains(QStringLiteral("Spanish \u2192 English")); }, 5s));
}

TEST_F(CommandPaletteOverlayTest, TheDictionaryCountFollowsTheGlossary)
{
    makePalette();
    // Adding terms while the palette is open checks that an open palette updates, not just a newly
    // made one.
    controller->addGlossaryTerm(QStringLiteral("Kubernetes"));
    controller->addGlossaryTerm(QStringLiteral("Grafana"));
    EXPECT_EQ(palette().commands()[6].detail, QStringLiteral("2 terms"));
    ASSERT_TRUE(
        test::waitUntil([&] { return shownTexts().contains(QStringLiteral("2 terms")); }, 5s));
}

// The expected groups are written in the form that sections() gives; an empty list means that
// nothing matches.
struct QueryCase {
    const char* name;
    QString query;
    QStringList sections;
};
// Adds only the parameter interface, because the fixture is already a test class and TestWithParam
// would bring in a second Test base.
class CommandPaletteQueryTest : public CommandPaletteOverlayTest,
                                public testing::WithParamInterface<QueryCase> {};
TEST_P(CommandPaletteQueryTest, FiltersByTitleDetailAndKeycaps)
{
    makePalette();
    // Typed through the real search field, so the link from the field to the filter is tested
    // along with the filter.
    QTest::keyClicks(search(), GetParam().query);
    EXPECT_EQ(sections(), GetParam().sections);
    const qsizetype found = palette().filteredCommands().size();
    // The count is compared as a whole text: one match must read "1 command", while none reads "0
    // commands".
    EXPECT_TRUE(
        shownTexts().contains(QString::number(found) + (found == 1 ? QStringLiteral(" command")
                                                                   : QStringLiteral(" commands"))))
        << shownTexts().join('|').toStdString();
}
// Spaces alone leave the normal groups in place. For a real query the first match moves into TOP
// HIT and the rest go under ACTIONS, whatever group they came from: "settings" finds three
// commands, and the one with the id settings, normally under JUMP TO, lands in ACTIONS. "captures"
// finds nothing here because the fixture has no session.
INSTANTIATE_TEST_SUITE_P(
    Queries, CommandPaletteQueryTest,
    testing::Values(
        QueryCase{"OnlySpacesIsEmpty",
                  QStringLiteral("   "),
                  {QStringLiteral("SUGGESTIONS:start-dictation,start-translation"),
                   QStringLiteral("ACTIONS:models,dictation-settings,translation-settings"),
                   QStringLiteral("JUMP TO:home,dictionary,sessions,settings")}},
        QueryCase{"SettingsGivesATopHit",
                  QStringLiteral("settings"),
                  {QStringLiteral("TOP HIT:dictation-settings"),
                   QStringLiteral("ACTIONS:translation-settings,settings")}},
        QueryCase{"CaseIsIgnored", QStringLiteral("HOME"), {QStringLiteral("TOP HIT:home")}},
        QueryCase{"DetailsAreSearched",
                  QStringLiteral("cloud setup"),
                  {QStringLiteral("TOP HIT:models")}},
        QueryCase{"CapturesNeedsASession", QStringLiteral("captures"), {}},
        QueryCase{"NothingMatches", QStringLiteral("zzz"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandPaletteOverlayTest, ArrowsMoveTheSelectionAndStopAtBothEnds)
{
    makePalette();
    QTest::keyClick(search(), Qt::Key_Up);
    EXPECT_EQ(palette().selectedCommandID(), QStringLiteral("start-dictation"));
    // Eight steps reach the last of the nine commands, so twelve leave some over. If the selection
    // wrapped round, it would end on dictation-settings instead.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(search(), Qt::Key_Down);
    EXPECT_EQ(palette().selectedCommandID(), QStringLiteral("settings"));
    // Typing goes back to the first match.
    QTest::keyClicks(search(), QStringLiteral("open"));
    EXPECT_EQ(palette().selectedCommandID(), QStringLiteral("models"));
    QTest::keyClick(search(), Qt::Key_Down);
    EXPECT_EQ(palette().selectedCommandID(), QStringLiteral("dictation-settings"));
    QTest::keyClick(search(), Qt::Key_Return);
    // The settings callback is the only entry: running a command does not call the dismiss
    // callback as well.
    EXPECT_EQ(settledLog(),
              QStringList{QStringLiteral("section %1").arg(int(SettingsSection::general))});

    // Nothing matches: Return does nothing and the arrows clear the selection.
    search()->clear();
    QTest::keyClicks(search(), QStringLiteral("zzz"));
    QTest::keyClick(search(), Qt::Key_Down);
    EXPECT_EQ(palette().selectedCommandID(), std::nullopt);
    QTest::keyClick(search(), Qt::Key_Return);
    // Runs the event loop directly, since settledLog would wait out its full two seconds when no
    // entry is expected.
    QApplication::processEvents();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(CommandPaletteOverlayTest, RunningACommandHandsItToTheShell)
{
    makePalette();
    QTest::keyClicks(search(), QStringLiteral("sessions"));
    QTest::keyClick(search(), Qt::Key_Return);
    // The callbacks only log, so the palette stays open with its query, and the sessions row can
    // still be found and clicked below.
    EXPECT_EQ(settledLog(), QStringList{QStringLiteral("tab %1").arg(int(ContentTab::sessions))});
    // Rows are named after the command id. A click on one must do the same as Return on the
    // selected command.
    auto* row = view->findChild<QAbstractButton*>(QStringLiteral("commandPalette.row.sessions"));
    ASSERT_NE(row, nullptr);
    row->click();
    EXPECT_EQ(settledLog(), QStringList{QStringLiteral("tab %1").arg(int(ContentTab::sessions))});
    // Escape, the esc button and the backdrop are three ways out, and each must call the dismiss
    // callback exactly once.
    QTest::keyClick(search(), Qt::Key_Escape);
    EXPECT_EQ(settledLog(), QStringList{QStringLiteral("dismiss")});
    button(QStringLiteral("esc"))->click();
    EXPECT_EQ(settledLog(), QStringList{QStringLiteral("dismiss")});
    // A click on the dimmed backdrop, outside the card.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(settledLog(), QStringList{QStringLiteral("dismiss")});
}

TEST_F(CommandPaletteOverlayTest, StartDictationClosesThePaletteBeforeTheStart)
{
    makePalette();
    // With no error beforehand, the one awaited at the end must come from this start.
    ASSERT_FALSE(controller->lastStartupErrorMessage().has_value());
    // Nothing is typed, so Return runs the command selected at the outset, start-dictation.
    QTest::keyClick(search(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !log.isEmpty(); }, 5s));
    EXPECT_EQ(log, QStringList{QStringLiteral("dismiss")});
    // Had the start run first and been refused, its message would already have been there when the
    // palette was dismissed.
    EXPECT_FALSE(startFailedWhenDismissed);
    // Without a model the controller refuses the start, with its message.
    EXPECT_TRUE(
        test::waitUntil([&] { return controller->lastStartupErrorMessage().has_value(); }, 10s));
}

// Needs no palette or controller: the text is worked out from the mode alone.
struct TranslationCase {
    const char* name;
    LiveTranslationMode mode;
    QString text;
};
class PaletteTranslationTextTest : public testing::TestWithParam<TranslationCase> {};
TEST_P(PaletteTranslationTextTest, NamesTheLanguagePairAStartRuns)
{
    EXPECT_EQ(CommandPaletteOverlay::translationText(GetParam().mode), GetParam().text);
}
// A mode that was never set up reads as Korean to English, and a configured pair reads the same
// whether translation is on or off, because the text describes what a start would run.
INSTANTIATE_TEST_SUITE_P(Modes, PaletteTranslationTextTest,
                         testing::Values(TranslationCase{"NeverConfigured", LiveTranslationMode{},
                                                         QStringLiteral("Korean \u2192 English")},
                                         TranslationCase{"ConfiguredButOff",
                                                         {false, LiveTranslationLanguage::japanese,
                                                          LiveTranslationLanguage::english},
                                                         QStringLiteral("Japanese \u2192 English")},
                                         TranslationCase{
                                             "On",
                                             {true, LiveTranslationLanguage::japanese,
                                              LiveTranslationLanguage::english},
                                             QStringLiteral("Japanese \u2192 English")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandPaletteGroupTest, RawValuesAreTheCaptions)
{
    // Each caption is checked in both directions, so the two conversions can't drift apart.
    for (const auto& [group, caption] :
         {std::pair{Group::topHit, "TOP HIT"}, std::pair{Group::suggestions, "SUGGESTIONS"},
          std::pair{Group::actions, "ACTIONS"}, std::pair{Group::navigate, "JUMP TO"}}) {
        EXPECT_EQ(CommandPaletteOverlay::toRawValue(group).toStdString(), caption);
        EXPECT_EQ(CommandPaletteOverlay::groupFromRawValue(QString::fromLatin1(caption)), group);
    }
    // The match is exact, including case, and an unknown caption gives an empty result and no
    // fallback group.
    EXPECT_EQ(CommandPaletteOverlay::groupFromRawValue(QStringLiteral("top hit")), std::nullopt);
}

} // namespace
} // namespace rezuror
