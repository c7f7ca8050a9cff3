#pragma once

#include "delivery/paste_x11/TargetWindowProcess.h"
#include "e2e/ModelRepositoryServer.h"
#include "e2e/RezurorUnderTest.h"
#include "e2e/XTestKeyboard.h"
#include "support/LocalNotificationServer.h"
#include "support/MicrophoneFeeder.h"
#include "support/TemporaryHome.h"
#include "transcription/DictationRecordingMode.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rezuror::test {

// One user's desktop for the whole road of a dictation: a fresh home, the real program
// started in it, a model repository on 127.0.0.1 from which the program downloads its
// model, a text window that has focus, a second application to move the focus to, the
// pipe microphone, a keyboard on the display and a notification server on the bus.
// Needs the test services (scripts/test-services).
class EndToEndSession {
public:
    struct Options {
        // The user's choices in the Dictation settings. A new user's are push-to-hold and no
        // clipboard history; others are chosen there, through the window, once it shows.
        DictationRecordingMode recordingMode = DictationRecordingMode::pushToHold;
        bool clipboardHistoryEnabled = false;
        // The program keeps a copy of the latest dictation recording (`keptRecordingPath`),
        // so that a test can run the engine on what the program heard.
        bool keepsDictationRecording = false;
        // The ggml model the repository serves.
        QString modelPath;
        // Settings written before the program starts: only what its window does not offer
        // (each case says why).
        QVariantMap extraSettings;
        // Download the model through the main window as part of `open`.
        bool installModel = true;
        // Put the model in the models folder and its registry before the program starts, as a
        // finished download leaves them: for a build that downloads only from the real
        // repository.
        bool placesModel = false;
        // Variables for the program beyond the model repository's.
        QMap<QString, QString> extraEnvironment;
        // Start as on a first launch, with the permission setup wizard over the main window;
        // otherwise as a returning user who completed it.
        bool showsPermissionSetupWizard = false;
        // The shortcut's press and release come from a key bound in the desktop, which runs
        // `rezuror --dictation-press` and `--dictation-release`, instead of the program's own
        // shortcut on the keyboard.
        bool shortcutFromCommandLine = false;
        // The program runs in a Wayland session of the headless desktop, without an X display,
        // where the desktop portal binds its shortcut: the press and release are the desktop's
        // Activated and Deactivated, fired by the portal's stand-in backend.
        bool shortcutFromDesktopPortal = false;
        // A Wayland session of the headless Wayland desktop (sway): the program and both text
        // windows are native Wayland clients, with no X display for the program, and the
        // focus moves as the compositor moves it. Needs `shortcutFromCommandLine`: no key
        // synthesised on the X display reaches a Wayland session.
        bool waylandSession = false;
        // The socket the program connects to instead of the compositor's own, as the desktop
        // hands it in WAYLAND_DISPLAY (a GlobalHidingWaylandProxy: a compositor without some of
        // the protocols); the text windows keep the compositor's.
        QString programWaylandDisplay;
    };

    // What the user saw of one utterance.
    struct Utterance {
        QString fieldText;                            // the focused field when the text came
        std::chrono::milliseconds releaseToText{0};   // last key up → text in the field
        std::chrono::milliseconds releaseToResult{0}; // last key up → history row written
        std::chrono::steady_clock::time_point releasedAt; // when the last key went up
    };

    enum class Focus {
        stays,           // the target keeps focus throughout
        movesAwayBefore, // another application is activated before the last key goes up
    };

    static std::expected<std::unique_ptr<EndToEndSession>, QString> open(const Options& options);
    ~EndToEndSession();

    // Moments of an utterance a watcher may take figures at.
    enum class Moment {
        pressed,   // the shortcut went down (toggle: its press); the test waits for nothing yet
        recording, // the program records from the microphone; nothing is spoken yet
        spoken,    // all of the speech has gone into the recording; the shortcut is still down
    };
    using MomentWatcher = std::function<void(Moment)>;

    // Holds or taps the shortcut by the recording mode while `speech` is spoken into the
    // microphone, then waits for the outcome: text in the field (focus stays) or the
    // program's ready notification (focus moved).
    std::expected<Utterance, QString> dictate(const QString& speech, Focus focus = Focus::stays,
                                              const MomentWatcher& watcher = {});

    // The first half of `dictate`: holds (push-to-hold) or taps (toggle) the shortcut,
    // waits for the recording and speaks into it. In push-to-hold the shortcut stays held
    // until `releaseShortcut`.
    std::expected<void, QString> startSpeaking(const QString& speech,
                                               const MomentWatcher& watcher = {});
    void releaseShortcut() { keyboard_.release(); }
    // The shortcut's edges, from the keyboard, the command line or the portal (see Options).
    std::expected<void, QString> pressShortcut();
    // The X server's times around the last press of the shortcut on the keyboard (none from
    // the command line or the portal).
    std::optional<XTestKeyboard::PressTimes> lastShortcutPressTimes() const
    {
        return lastShortcutPressTimes_;
    }
    std::expected<void, QString> releaseShortcutEdge();
    // The id the program binds its dictation shortcut under with the desktop portal.
    static inline const QString portalDictationShortcut = QStringLiteral("dictation");
    // Waits for a new history row (the dictation's result was written).
    std::expected<void, QString> waitForResult(std::size_t historyBefore);

    // Quits the program (unless it is not running any more, as after a crash) and starts it
    // again in the same home, as after a log-out; returns once it is ready, has shown its
    // main window, and the text window has the focus again.
    std::expected<void, QString> restartProgram();

    // Downloads the model as a new user does, through the main window's model list, then
    // gives the text window the focus back.
    std::expected<void, QString> installModelAsAUser();
    // The model a placed file is recorded as: the first in the models list, the one a new
    // user downloads.
    static inline const QString placedModelID = QStringLiteral("whisper-tiny-en");

    // Holds the shortcut, speaks `speech` into the recording until the program has written
    // some of it to its temporary recording, then kills the program mid-dictation (SIGKILL)
    // and lets go. Returns the recording the killed program left behind.
    std::expected<QString, QString> killDuringDictation(const QString& speech);

    // Switches the clipboard history on through the window, as a user does, in a session
    // opened without it (the main window then lists the dictations); the text window takes
    // the focus back.
    std::expected<void, QString> keepAClipboardHistoryAsAUser();

    // Empties the target field, so that the next utterance is measured on its own.
    std::expected<void, QString> clearTargetField();

    RezurorUnderTest& program() { return program_; }
    TargetWindowProcess& target() { return *target_; }
    TargetWindowProcess& otherApplication() { return *other_; }
    LocalNotificationServer& notifications() { return *notifications_; }
    ModelRepositoryServer& repository() { return *repository_; }
    XTestKeyboard& keyboard() { return keyboard_; }
    // The pipe microphone, to speak on while the test watches the program.
    MicrophoneFeeder& microphone() { return *microphone_; }
    const TemporaryHome& home() const { return home_; }
    // The model file the program downloaded and uses.
    QString installedModelPath() const { return installedModelPath_; }
    // The program's copy of the latest recording (with `keepsDictationRecording`).
    static QString keptRecordingPath();

    // Runs the event loop for a while (the notification server answers on it).
    static void pump(std::chrono::milliseconds duration);

private:
    EndToEndSession() = default;
    std::expected<void, QString> start(const Options& options);
    std::expected<void, QString> chooseDictationSettingsAsAUser();
    std::expected<void, QString> placeModel(const QString& modelPath);
    // Once the launch has shown the program's window, the text window takes the focus back.
    std::expected<void, QString> focusTheTextWindowAfterTheLaunch();
    std::expected<void, QString> waitForRecorder(const QStringList& recordersBefore);
    std::expected<void, QString> speak(const QString& speech);
    std::expected<void, QString> passOnToProgram(const QString& option);
    // Gives the window's line field the keyboard focus and the window the activation, by the
    // X11 window manager or, in a Wayland session, by the compositor.
    std::expected<void, QString> focusLineField(TargetWindowProcess& window);

    TemporaryHome home_; // first: everything below lives in this home
    Options options_;
    std::unique_ptr<ModelRepositoryServer> repository_;
    std::unique_ptr<LocalNotificationServer> notifications_;
    std::unique_ptr<TargetWindowProcess> target_;
    std::unique_ptr<TargetWindowProcess> other_;
    std::unique_ptr<MicrophoneFeeder> microphone_;
    XTestKeyboard keyboard_;
    std::optional<XTestKeyboard::PressTimes> lastShortcutPressTimes_;
    RezurorUnderTest program_;
    QString installedModelPath_;
};

// Waits until the headless Wayland desktop's compositor shows a window of every one of the
// processes: a window that maps later takes the focus from the one that had it.
std::expected<void, QString> waitForWaylandWindows(const std::vector<qint64>& processIdentifiers);

// Gives the process's window the focus of the headless Wayland desktop's compositor; done once
// the compositor says so and `toolkitAgrees` (when given) holds.
std::expected<void, QString>
focusProcessOnWaylandDesktop(qint64 processIdentifier,
                             const std::function<bool()>& toolkitAgrees = {});

// Gives the window's field the keyboard focus, and the window the focus of the headless Wayland
// desktop's compositor; done once the compositor and the window's toolkit both say so.
std::expected<void, QString> focusOnWaylandDesktop(TargetWindowProcess& window,
                                                   const QString& field);

// PulseAudio clients recording from the pipe microphone right now (-1: pactl failed).
int microphoneRecorderCount();
// The PulseAudio ids of those clients.
QStringList microphoneRecorderIds();

// Another X client's view of the CLIPBOARD selection.
QString clipboardText();
// Another Wayland client's view of the headless Wayland desktop's clipboard (wl-paste, which
// has no window and no focus); no value when it holds nothing or wl-paste fails.
std::optional<QString> waylandClipboardText();

} // namespace rezuror::test
