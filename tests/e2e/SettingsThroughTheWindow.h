#pragma once

#include "cloud/CloudSTTProvider.h"
#include "e2e/AccessibleControls.h"
#include "transcription/DictationRecordingMode.h"

#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <expected>
#include <initializer_list>

namespace rezuror::test {

class EndToEndSession;
class RezurorUnderTest;
class XTestKeyboard;

// What a user sets up in the main window's settings, done as the user does it: each control
// found on the accessibility bus by what it says and operated through it, a list opened and
// an entry taken with the keyboard. Each step waits until the window shows its outcome, and
// says what it missed otherwise. Nothing here writes the settings document or the keyring.
class SettingsThroughTheWindow {
public:
    using Step = std::expected<void, QString>;

    explicit SettingsThroughTheWindow(EndToEndSession& session);
    // The program's window without a whole dictation desktop around it; `keyboard` takes the
    // entries of opened lists and the keys of captured shortcuts.
    SettingsThroughTheWindow(RezurorUnderTest& program, XTestKeyboard& keyboard);

    // The settings at the Models section, from the sidebar's model card.
    Step openModels();
    // The settings from the sidebar, then `section` from the section list.
    Step openSection(const QString& section);
    Step closeSettings();
    // Opens `section` and waits for `text` to show there, whole.
    Step showsInSection(const QString& section, const QString& text);

    // Presses the control named `name` once it shows.
    Step press(const QString& name);
    // Opens the combo box named `list` and takes `entry` from it with the keyboard (to the top,
    // down to the entry, Return), as a user who reads the list does.
    Step choose(const QString& list, const QString& entry);

    // In the Models section: the cloud provider, then its key pasted into the key field and
    // saved (the saved-key row shows), then the model dictation or meetings use, by the name
    // its picker shows ("Nova 3 - Deepgram").
    Step chooseCloudProvider(CloudSTTProvider provider);
    Step saveProviderKey(CloudSTTProvider provider, const QString& key);
    Step chooseDictationModel(const QString& model);
    Step chooseMeetingModel(const QString& model);

    // The whole of it from the sidebar: Models, the provider, its key and the model dictation
    // (or meetings) use, and the settings closed again.
    Step setUpCloudDictation(CloudSTTProvider provider, const QString& key, const QString& model);
    Step setUpCloudMeetings(CloudSTTProvider provider, const QString& key, const QString& model);

    // In the Dictation section, from the sidebar: the recording mode's segment pressed (unless
    // it is the one chosen) and the clipboard history switched to `clipboardHistory`, and the
    // settings closed again.
    Step setUpDictation(DictationRecordingMode mode, bool clipboardHistory);

    // In the Meeting section, from the sidebar: meeting detection switched on with the behaviour
    // `behavior` ("Ask every time"), and the settings closed again.
    Step switchOnMeetingDetection(const QString& behavior);

    // In the Translation section: the Google key pasted and saved (the saved-key row shows);
    // the translation shortcut captured from the keys pressed on the keyboard.
    Step saveTranslationKey(const QString& key);
    Step captureTranslationShortcut(std::initializer_list<quint32> modifiers, quint32 keysym);

    // From the sidebar: Deepgram taken as the cloud provider and its key saved in the Models
    // settings, then the Google key saved in the Translation settings, which stay open.
    Step saveTranslationKeys(const QString& deepgramKey, const QString& googleKey);
    // Translation from the sidebar: the keys as above, the shortcut in the Translation
    // settings, and the settings closed again.
    Step setUpTranslation(const QString& deepgramKey, const QString& googleKey,
                          std::initializer_list<quint32> modifiers, quint32 keysym);

    // In the Developer / CLI section, from the sidebar: the custom command taken as the agent,
    // its executable and arguments typed, meeting summaries switched on, and the settings
    // closed again.
    Step chooseCustomAgentForSummaries(const QString& executable, const QString& arguments);

    // The switch `checkBox` of `section` turned to `on`, from the sidebar, and the settings
    // closed again.
    Step turnSwitch(const QString& section, const QString& checkBox, bool on);

    // The switch `checkBox` of the main window's sidebar tab `tab` ("Dictionary", whatever
    // count the tab shows beside its title) turned to `on`; the tab stays showing.
    Step turnTabSwitch(const QString& tab, const QString& checkBox, bool on);

    // Role and name of every showing object of the program, for failure messages.
    QString describe();

private:
    AccessibleControls window() const;
    Step waitFor(const QString& text, const QString& missed);
    Step typeInto(const QString& field, const QString& text);
    Step switchTo(const QString& checkBox, bool on);
    Step chooseModel(const QString& picker, const QString& model);
    Step setUpCloud(const QString& picker, CloudSTTProvider provider, const QString& key,
                    const QString& model);

    RezurorUnderTest& program_;
    XTestKeyboard& keyboard_;
    std::chrono::milliseconds timeout_{std::chrono::seconds(30)};
};

// A step for an assertion: `ASSERT_TRUE(done(settings.openModels()))` says what was missed.
inline testing::AssertionResult done(const SettingsThroughTheWindow::Step& step)
{
    if (step)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << step.error().toStdString();
}

} // namespace rezuror::test
