/*
 * Operates a running program's settings from outside, finding controls by their text through
 * AccessibleControls and sending keys through XTestKeyboard for opened lists and the shortcut
 * capture. Small steps such as press, typeInto, switchTo and choose poll with waitUntil for up to
 * timeout_ and return either success or a message saying what was missed. Larger steps chain them
 * through inTurn, so the first miss ends the chain and its message reaches the caller unchanged.
 * The object keeps no record of which section is open, so call order matters: saveProviderKey and
 * saveTranslationKey, for instance, work on whatever section is showing.
 */
#include "e2e/SettingsThroughTheWindow.h"

#include "e2e/EndToEndSession.h"
#include "e2e/RezurorUnderTest.h"
#include "e2e/XTestKeyboard.h"
#include "support/EventLoopWait.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <functional>
#include <initializer_list>

namespace rezuror::test {

namespace {

// X11 keysyms, which choose() taps to walk an opened list from its top.
constexpr quint32 homeKey = 0xff50;
constexpr quint32 downKey = 0xff54;
constexpr quint32 returnKey = 0xff0d;

// Has no end anchor, so it matches the title of whichever section is open. That makes it the test
// for the settings being open at all, used by openSection and closeSettings.
const QRegularExpression settingsHeader(QStringLiteral("^Settings \u00B7 "));

// Shared by chooseCloudProvider, which waits for this label, and saveProviderKey, which types into
// the field bearing it, so both look for the same text. A provider displayed as "Acme" gives
// "Enter Acme API key".
QString keyFieldName(CloudSTTProvider provider)
{
    return QStringLiteral("Enter ") + displayName(provider) + QStringLiteral(" API key");
}

// Runs the steps in turn until one misses.
SettingsThroughTheWindow::Step
inTurn(std::initializer_list<std::function<SettingsThroughTheWindow::Step()>> steps)
{
    // The callers' lambdas capture their arguments by reference. That holds because the steps run
    // here, before the caller's full expression ends; storing them for later would leave the
    // references dangling.
    for (const auto& step : steps) {
        // Later steps rely on the window state earlier ones left, so none is run after a miss.
        if (auto done = step(); !done)
            return done;
    }
    return {};
}

} // namespace

// Keeps references into the session, which must therefore outlive this object.
SettingsThroughTheWindow::SettingsThroughTheWindow(EndToEndSession& session)
    : SettingsThroughTheWindow(session.program(), session.keyboard())
{
}

SettingsThroughTheWindow::SettingsThroughTheWindow(RezurorUnderTest& program,
                                                   XTestKeyboard& keyboard)
    : program_(program), keyboard_(keyboard)
{
}

// Each step takes one of these at its start and keeps it while it polls, so a restart is picked up
// by the next step, not in the middle of a wait.
AccessibleControls SettingsThroughTheWindow::window() const
{
    // Asked afresh each time: a restart gives the program another process.
    return AccessibleControls(program_.processIdentifier());
}

// The failure messages call this after their wait has run out, so they show the window as it was
// at the miss, not at the step's start.
QString SettingsThroughTheWindow::describe()
{
    return window().describe().join(QLatin1Char('\n'));
}

// `missed` opens the failure message and should name the outcome awaited: "the Models settings"
// yields `the Models settings: "Settings · Models" did not show`, followed by the window's
// contents.
SettingsThroughTheWindow::Step SettingsThroughTheWindow::waitFor(const QString& text,
                                                                 const QString& missed)
{
    AccessibleControls controls = window();
    if (waitUntil([&] { return controls.shows(exactly(text)); }, timeout_))
        return {};
    return std::unexpected(missed + QStringLiteral(": \"") + text +
                           QStringLiteral("\" did not show\n") + describe());
}

// Leaves the settings open at the section, and uses the section's name to open the message if the
// text is missing.
SettingsThroughTheWindow::Step SettingsThroughTheWindow::showsInSection(const QString& section,
                                                                        const QString& text)
{
    if (auto opened = openSection(section); !opened)
        return opened;
    return waitFor(text, section);
}

SettingsThroughTheWindow::Step SettingsThroughTheWindow::press(const QString& name)
{
    AccessibleControls controls = window();
    // The press itself is the polled condition, so a control that is late to appear is simply
    // tried again. Polling ends with the first press that succeeds; another one would turn a check
    // box back.
    if (waitUntil([&] { return controls.press(exactly(name)).has_value(); }, timeout_))
        return {};
    return std::unexpected(QStringLiteral("no \"") + name + QStringLiteral("\" to press\n") +
                           describe());
}

SettingsThroughTheWindow::Step SettingsThroughTheWindow::typeInto(const QString& field,
                                                                  const QString& text)
{
    // Typed once the field shows the text: a call the loaded bus gave up on may still have
    // reached the program, or may not have. A password field shows nothing to compare, so
    // there the field's taking the text is all there is to go by.
    AccessibleControls controls = window();
    if (waitUntil(
            [&] {
                // Looks before setting, so a text that arrived although its call reported failure
                // is accepted on the next round. A field that cannot be read gives an empty
                // optional, which never equals `text`, even when `text` is empty.
                if (controls.fieldText(exactly(field)) == text)
                    return true;
                if (!controls.setText(exactly(field), text).has_value())
                    return false;
                const std::optional<QString> shown = controls.fieldText(exactly(field));
                // An unreadable text counts as taken, while a readable one that differs sends the
                // loop round again.
                return !shown || *shown == text;
            },
            timeout_))
        return {};
    return std::unexpected(QStringLiteral("no field \"") + field + QStringLiteral("\"\n") +
                           describe());
}

SettingsThroughTheWindow::Step SettingsThroughTheWindow::switchTo(const QString& checkBox, bool on)
{
    AccessibleControls controls = window();
    std::optional<bool> checked;
    // Waits for the box to have a state before deciding anything; a box not found yet must not
    // pass for one that is off.
    if (!waitUntil([&] { return (checked = controls.isChecked(exactly(checkBox))).has_value(); },
                   timeout_))
        return std::unexpected(QStringLiteral("no \"") + checkBox + QStringLiteral("\"\n") +
                               describe());
    // A press flips the box, so one that already stands as wanted has to be left alone.
    if (*checked == on)
        return {};
    if (auto pressed = press(checkBox); !pressed)
        return pressed;
    // Compares the optional itself with `on`: if the box cannot be read for a moment, the empty
    // optional equals neither true nor false, so asking for false is not met by a missing box.
    if (waitUntil([&] { return controls.isChecked(exactly(checkBox)) == on; }, timeout_))
        return {};
    return std::unexpected(QStringLiteral("\"") + checkBox + QStringLiteral("\" did not turn\n") +
                           describe());
}

SettingsThroughTheWindow::Step SettingsThroughTheWindow::openModels()
{
    if (auto pressed = press(QStringLiteral("Open Models settings")); !pressed)
        return pressed;
    // The title shows that the section is up, so the next step does not look for its controls too
    // early.
    return waitFor(QStringLiteral("Settings \u00B7 Models"), QStringLiteral("the Models settings"));
}

SettingsThroughTheWindow::Step SettingsThroughTheWindow::openSection(const QString& section)
{
    // A single look without waiting: with the settings already open, the sidebar is skipped and
    // the section list used directly. saveTranslationKeys moves from Models to Translation this
    // way.
    if (!window().shows(settingsHeader)) {
        if (auto pressed = press(QStringLiteral("Open Dictation settings")); !pressed)
            return pressed;
        // The section list belongs to the settings, so its entry is pressed once the settings'
        // title has shown.
        if (auto shown = waitFor(QStringLiteral("Settings \u00B7 Dictation"),
                                 QStringLiteral("the settings"));
            !shown)
            return shown;
    }
    if (auto pressed = press(section); !pressed)
        return pressed;
    return waitFor(QStringLiteral("Settings \u00B7 ") + section, QStringLiteral("the section"));
}

SettingsThroughTheWindow::Step SettingsThroughTheWindow::closeSettings()
{
    if (auto pressed = press(QStringLiteral("Close settings")); !pressed)
        return pressed;
    // Waits for the title to go, so that a following openSection does not take settings still
    // closing for open ones.
    AccessibleControls controls = window();
    if (waitUntil([&] { return !controls.shows(settingsHeader); }, timeout_))
        return {};
    return std::unexpected(QStringLiteral("the settings stayed open\n") + describe());
}

SettingsThroughTheWindow::Step SettingsThroughTheWindow::choose(const QString& list,
                                                                const QString& entry)
{
    AccessibleControls controls = window();
    // Used for every look at the list below, so reading, opening and the final check address the
    // same control.
    const QRegularExpression named = exactly(list);
    std::optional<AccessibleControls::Choices> choices;
    if (!waitUntil([&] { return (choices = controls.choicesOf(named)).has_value(); }, timeout_))
        return std::unexpected(QStringLiteral("no list \"") + list + QStringLiteral("\"\n") +
                               describe());
    // The index doubles as the number of Down taps from the top: the third entry has index 2 and
    // needs two. Of equal entries the first is taken.
    const qsizetype wanted = choices->entries.indexOf(entry);
    // Fails at once instead of polling, since the entries have been read by now; the message lists
    // them.
    if (wanted < 0)
        return std::unexpected(QStringLiteral("\"%1\" offers no \"%2\" (it offers: %3)")
                                   .arg(list, entry, choices->entries.join(QStringLiteral(", "))));
    if (!waitUntil(
            [&] {
                // toggleList would close a list that is already open, so it is called only while
                // the list reads as closed, and the state is read again afterwards.
                if (!controls.isListOpen(named))
                    (void)controls.toggleList(named);
                return controls.isListOpen(named);
            },
            timeout_))
        return std::unexpected(QStringLiteral("the list \"") + list +
                               QStringLiteral("\" did not open\n") + describe());
    // The open list holds the keyboard: the keys reach it wherever the focus was.
    XTestKeyboard& keyboard = keyboard_;
    // Home comes first so that the count starts at the top, whichever entry was current when the
    // list opened.
    keyboard.tap(homeKey);
    for (qsizetype step = 0; step < wanted; ++step)
        keyboard.tap(downKey);
    keyboard.tap(returnKey);
    if (waitUntil(
            [&] {
                // An open list may still be handling the keys, so the shown entry is compared only
                // after it has closed.
                if (controls.isListOpen(named))
                    return false;
                const auto now = controls.choicesOf(named);
                return now && now->shown == entry;
            },
            timeout_))
        return {};
    // Read once more for the message, which can then tell a list that stayed open from one that
    // closed on another entry.
    const auto now = controls.choicesOf(named);
    return std::unexpected(
        QStringLiteral("\"%1\" did not take \"%2\" (open: %3, shows: %4)\n")
            .arg(list, entry,
                 controls.isListOpen(named) ? QStringLiteral("yes") : QStringLiteral("no"),
                 now ? now->shown : QStringLiteral("nothing")) +
        describe());
}

SettingsThroughTheWindow::Step
SettingsThroughTheWindow::chooseCloudProvider(CloudSTTProvider provider)
{
    // The entry is looked up by the provider's display name, so the list must offer exactly that
    // text.
    if (auto chosen = choose(QStringLiteral("Provider"), displayName(provider)); !chosen)
        return chosen;
    // The key entry names the provider now (or its key was saved before).
    AccessibleControls controls = window();
    // The name is escaped because it goes into a pattern, and the group keeps both anchors
    // applying to both alternatives.
    const QRegularExpression either(QStringLiteral("^(%1|Saved key: Available)$")
                                        .arg(QRegularExpression::escape(keyFieldName(provider))));
    if (waitUntil([&] { return controls.shows(either); }, timeout_))
        return {};
    return std::unexpected(QStringLiteral("no key entry for ") + displayName(provider) +
                           QLatin1Char('\n') + describe());
}

SettingsThroughTheWindow::Step SettingsThroughTheWindow::saveProviderKey(CloudSTTProvider provider,
                                                                         const QString& key)
{
    // The field is named after the provider, so that provider has to be chosen first or the typing
    // misses. Waiting for the saved row keeps later steps from running before the key is stored.
    return inTurn({[&] { return typeInto(keyFieldName(provider), key); },
                   [&] { return press(QStringLiteral("Save Key")); },
                   [&] {
                       return waitFor(QStringLiteral("Saved key: Available"),
                                      QStringLiteral("the key's save"));
                   }});
}

SettingsThroughTheWindow::Step SettingsThroughTheWindow::chooseModel(const QString& picker,
                                                                     const QString& model)
{
    // The picker's button carries its choice in its name, for example "Dictation Model: Nova 3 -
    // Deepgram", so this one text serves both as the early exit and as proof of success.
    const QString chosen = picker + QStringLiteral(": ") + model;
    AccessibleControls controls = window();
    if (controls.shows(exactly(chosen)))
        return {};
    // Left open after the colon, to find the button whichever model it names at present.
    const QRegularExpression pickerButton(QLatin1Char('^') + QRegularExpression::escape(picker) +
                                          QStringLiteral(": "));
    // The picker opens the dropdown; its row of the model chooses it and closes it. A press
    // that reached a dropdown already replaced (a busy machine shows the first one late) goes
    // unheeded, so the row is pressed again until the picker names the model, as a user would.
    const QDeadlineTimer deadline(2 * timeout_);
    // The deadline, 60 seconds with the default timeout, is checked only between rounds. A round
    // may take about 30 seconds to press the row and 10 more to see the result, so the last one
    // can run past it.
    while (!deadline.hasExpired()) {
        // The picker is pressed once and its dropdown given time to show: pressed again, it
        // makes a new dropdown in place of the one whose row is about to be pressed.
        const bool pressed = waitUntil(
            [&] {
                // The row bears the model's name alone and the button has the picker's name in
                // front, so the exact match tells an open dropdown from the button.
                if (!controls.shows(exactly(model))) {
                    (void)controls.press(pickerButton);
                    (void)waitUntil([&] { return controls.shows(exactly(model)); },
                                    std::chrono::seconds(5));
                }
                return controls.press(exactly(model)).has_value();
            },
            timeout_);
        // A row that could not be pressed within timeout_ ends the step here; only a press that
        // had no effect is worth another round.
        if (!pressed)
            return std::unexpected(QStringLiteral("the ") + picker +
                                   QStringLiteral(" offers no \"") + model +
                                   QStringLiteral("\"\n") + describe());
        if (waitUntil([&] { return controls.shows(exactly(chosen)); }, std::chrono::seconds(10)))
            return {};
    }
    // Gives a late change one last wait, and otherwise fails with the usual message.
    return waitFor(chosen, QStringLiteral("the model's choice"));
}

SettingsThroughTheWindow::Step SettingsThroughTheWindow::chooseDictationModel(const QString& model)
{
    return chooseModel(QStringLiteral("Dictation Model"), model);
}

SettingsThroughTheWindow::Step SettingsThroughTheWindow::chooseMeetingModel(const QString& model)
{
    return chooseModel(QStringLiteral("Meeting/Note Model"), model);
}

SettingsThroughTheWindow::Step SettingsThroughTheWindow::setUpCloud(const QString& picker,
                                                                    CloudSTTProvider provider,
                                                                    const QString& key,
                                                                    const QString& model)
{
    // Each step needs the one before: the provider list is in the Models section, the key field
    // bears the chosen provider's name, and the model is picked once the key shows as saved.
    return inTurn({[&] { return openModels(); }, [&] { return chooseCloudProvider(provider); },
                   [&] { return saveProviderKey(provider, key); },
                   [&] { return chooseModel(picker, model); },
                   [&] {
                       return closeSettings();
                   }});
}

SettingsThroughTheWindow::Step
SettingsThroughTheWindow::setUpCloudDictation(CloudSTTProvider provider, const QString& key,
                                              const QString& model)
{
    return setUpCloud(QStringLiteral("Dictation Model"), provider, key, model);
}

SettingsThroughTheWindow::Step
SettingsThroughTheWindow::setUpCloudMeetings(CloudSTTProvider provider, const QString& key,
                                             const QString& model)
{
    return setUpCloud(QStringLiteral("Meeting/Note Model"), provider, key, model);
}

SettingsThroughTheWindow::Step SettingsThroughTheWindow::setUpDictation(DictationRecordingMode mode,
                                                                        bool clipboardHistory)
{
    // The mode's segments are toggle buttons of one exclusive group: the chosen one is checked.
    const QString segment = mode == DictationRecordingMode::toggle ? QStringLiteral("Toggle")
                                                                   : QStringLiteral("Push to Hold");
    // Both settings go through switchTo, so running this twice with the same arguments presses
    // neither the second time. Modes other than toggle are set as "Push to Hold".
    return inTurn({[&] { return openSection(QStringLiteral("Dictation")); },
                   [&] { return switchTo(segment, true); },
                   [&] { return switchTo(QStringLiteral("Clipboard History"), clipboardHistory); },
                   [&] {
                       return closeSettings();
                   }});
}

// `behavior` must match an offered entry exactly; otherwise choose() fails and names the entries
// there are. Detection is switched on before the behaviour is chosen.
SettingsThroughTheWindow::Step
SettingsThroughTheWindow::switchOnMeetingDetection(const QString& behavior)
{
    // The guided setup's Apps step holds detection, its behaviour and the watched apps.
    return inTurn({[&] { return openSection(QStringLiteral("Meeting")); },
                   [&] { return press(QStringLiteral("Apps")); },
                   [&] { return switchTo(QStringLiteral("Enable Meeting Detection"), true); },
                   [&] { return choose(QStringLiteral("Behavior"), behavior); },
                   [&] {
                       return closeSettings();
                   }});
}

SettingsThroughTheWindow::Step SettingsThroughTheWindow::saveTranslationKey(const QString& key)
{
    // These labels differ slightly from those in saveProviderKey ("Save key" against "Save Key",
    // "Saved key available" against "Saved key: Available"), so the two are not interchangeable.
    return inTurn({[&] { return typeInto(QStringLiteral("Google Translation API key"), key); },
                   [&] { return press(QStringLiteral("Save key")); },
                   [&] {
                       return waitFor(QStringLiteral("Saved key available"),
                                      QStringLiteral("the Google key's save"));
                   }});
}

// Expects the Translation section to be open already and leaves it open. Keys are sent only after
// the capture is listening and the window is active, since before that they could go to another
// window.
SettingsThroughTheWindow::Step
SettingsThroughTheWindow::captureTranslationShortcut(std::initializer_list<quint32> modifiers,
                                                     quint32 keysym)
{
    if (auto pressed = press(QStringLiteral("Capture shortcut")); !pressed)
        return pressed;
    AccessibleControls controls = window();
    // Accepts either prompt, so a capture that replaces a shortcut is recognised as well.
    const QRegularExpression listening(QStringLiteral("^Press (shortcut|replacement)$"));
    if (!waitUntil([&] { return controls.shows(listening); }, timeout_))
        return std::unexpected(QStringLiteral("the capture did not start\n") + describe());
    // The capture brings its window to the front; the keys reach the program once it is active.
    if (!waitUntil([&] { return controls.hasActiveWindow(); }, timeout_))
        return std::unexpected(QStringLiteral("the settings window never took the focus"));
    XTestKeyboard& keyboard = keyboard_;
    keyboard.press(modifiers, keysym);
    // Keys pressed through XTest stay down until released, and would otherwise modify whatever is
    // typed next. The early returns above come before the press, so they leave nothing held.
    keyboard.release();
    if (waitUntil([&] { return controls.shows(QRegularExpression(QStringLiteral("^Saved "))); },
                  timeout_))
        return {};
    return std::unexpected(QStringLiteral("the shortcut was not saved\n") + describe());
}

SettingsThroughTheWindow::Step
SettingsThroughTheWindow::saveTranslationKeys(const QString& deepgramKey, const QString& googleKey)
{
    // The settings stay open from the first step on, so openSection goes straight to the section
    // list.
    return inTurn({[&] { return openModels(); },
                   [&] { return chooseCloudProvider(CloudSTTProvider::deepgram); },
                   [&] { return saveProviderKey(CloudSTTProvider::deepgram, deepgramKey); },
                   [&] { return openSection(QStringLiteral("Translation")); },
                   [&] {
                       return saveTranslationKey(googleKey);
                   }});
}

SettingsThroughTheWindow::Step
SettingsThroughTheWindow::setUpTranslation(const QString& deepgramKey, const QString& googleKey,
                                           std::initializer_list<quint32> modifiers, quint32 keysym)
{
    // The keys come first because that step ends in the open Translation section, where the
    // capture button is then pressed.
    return inTurn({[&] { return saveTranslationKeys(deepgramKey, googleKey); },
                   [&] { return captureTranslationShortcut(modifiers, keysym); },
                   [&] {
                       return closeSettings();
                   }});
}

SettingsThroughTheWindow::Step
SettingsThroughTheWindow::chooseCustomAgentForSummaries(const QString& executable,
                                                        const QString& arguments)
{
    // The custom command is selected before its executable and arguments are typed; typeInto waits
    // for each field, so no separate wait is needed between them.
    return inTurn({[&] { return openSection(QStringLiteral("Developer / CLI")); },
                   [&] { return press(QStringLiteral("Custom command")); },
                   [&] { return typeInto(QStringLiteral("Executable path"), executable); },
                   [&] { return typeInto(QStringLiteral("Arguments"), arguments); },
                   [&] { return switchTo(QStringLiteral("Meeting Summary"), true); },
                   [&] {
                       return closeSettings();
                   }});
}

SettingsThroughTheWindow::Step
SettingsThroughTheWindow::turnSwitch(const QString& section, const QString& checkBox, bool on)
{
    // The section is opened even if the switch already stands at `on`; switchTo then presses
    // nothing and the settings are closed as usual.
    return inTurn({[&] { return openSection(section); }, [&] { return switchTo(checkBox, on); },
                   [&] {
                       return closeSettings();
                   }});
}

SettingsThroughTheWindow::Step
SettingsThroughTheWindow::turnTabSwitch(const QString& tab, const QString& checkBox, bool on)
{
    // A tab is named by its title, and by its count after a comma when it has one.
    const QRegularExpression named(QLatin1Char('^') + QRegularExpression::escape(tab) +
                                   QStringLiteral("(, .*)?$"));
    // With "Dictionary" the pattern takes "Dictionary" and "Dictionary, 12" but not "Dictionary
    // words", since text after the title must start with a comma and a space.
    AccessibleControls controls = window();
    if (!waitUntil([&] { return controls.press(named).has_value(); }, timeout_))
        return std::unexpected(QStringLiteral("no tab \"") + tab + QStringLiteral("\" to press\n") +
                               describe());
    // The tab belongs to the main window, so no settings are opened or closed around the switch.
    return switchTo(checkBox, on);
}

} // namespace rezuror::test
