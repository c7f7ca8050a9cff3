/*
 * Runs the real program on a test desktop and works it as a user would, from the launch to the
 * dictated text in another window. open() builds a session through start(), which sets up the
 * settings, the model source, notifications, microphone and text windows before it launches the
 * program. dictate() then takes counts and field text as a baseline, works the shortcut, speaks,
 * and waits until these change. The choices kept in options_ decide at each step how the shortcut
 * is sent and how focus is moved. Failures travel up as text in std::expected, and waiting is done
 * by polling with a time limit.
 */
#include "e2e/EndToEndSession.h"

#include "delivery/UserDefaultsClipboardHistoryStore.h"
#include "e2e/AccessibleControls.h"
#include "e2e/ClientWindows.h"
#include "e2e/LocalModelsSheet.h"
#include "e2e/SettingsThroughTheWindow.h"
#include "e2e/SwayDesktop.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "platform/workspace/X11Workspace.h"
#include "storage/LocalStorageLocations.h"
#include "support/EventLoopWait.h"
#include "support/PortalStandIn.h"
#include "support/TestServices.h"
#include "transcription/UserDefaultsRecordingModeSettingsStore.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <algorithm>

namespace rezuror::test {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The development-only switch that points the model catalogue at another repository.
const QString modelDownloadBaseVariable = QStringLiteral("REZUROR_MODEL_DOWNLOAD_BASE_URL");
// The model a new user picks: the smallest one, listed first, and the button in its row.
const QRegularExpression firstModelName(QStringLiteral("^Whisper Tiny \\(English\\)$"));
// Anchored at its start alone, so a label that goes on after the word still matches.
const QRegularExpression downloadButton(QStringLiteral("^Download"));

// Measured on the steady clock, so a change of the wall clock does not disturb it. The cast drops
// the fraction: 1234.9 ms is given as 1234.
std::chrono::milliseconds since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Gives back the standard output whatever the exit was; a caller that must tell a failure from
// empty output passes ok. A run longer than 10 seconds counts as failed.
QString runQuietly(const QString& program, const QStringList& arguments, bool* ok = nullptr)
{
    QProcess process;
    // A tool that reads its input meets the end of it at once instead of waiting on the test's own
    // terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    const bool finished = waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10s);
    if (ok != nullptr) {
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    // The wait after the kill is bounded, so a stuck tool costs about a second more. What it had
    // printed until then is still returned.
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The ids of the streams now recording, for comparing a list taken before a shortcut press with
// later ones, as waitForRecorder() does.
QStringList microphoneRecorderIds()
{
    bool ok = false;
    const QString listing = runQuietly(
        QStringLiteral("pactl"),
        {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}, &ok);
    QStringList ids;
    // The short listing has one stream per line with fields parted by tabs, the id first: a line
    // "42<tab>1<tab>7" adds "42".
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        ids.append(line.section(QLatin1Char('\t'), 0, 0).trimmed());
    return ids;
}

// Counts the lines of the same listing that microphoneRecorderIds() reads: two streams give 2, and
// no output gives 0.
int microphoneRecorderCount()
{
    bool ok = false;
    const QString listing = runQuietly(
        QStringLiteral("pactl"),
        {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}, &ok);
    // A listing that failed is kept apart from one without recorders, so a case that expects 0
    // does not pass because the tool did not work.
    if (!ok) {
        return -1;
    }
    return static_cast<int>(listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

// Reads the X clipboard. An empty string can mean an empty clipboard or a failed read;
// waylandClipboardText() tells a failure apart.
QString clipboardText()
{
    return runQuietly(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                QStringLiteral("clipboard")});
}

// Empty when the tool fails or does not end within 30 seconds. wl-paste also ends with an error
// when nothing is copied, so an empty clipboard gives no value rather than an empty string.
std::optional<QString> waylandClipboardText()
{
    QProcess paste;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the child alone: the test process may itself be on the X display, and its
    // environment stays as it is.
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplayPath());
    paste.setProcessEnvironment(environment);
    paste.setStandardInputFile(QProcess::nullDevice());
    // Without this option wl-paste adds a line break after the text, and a comparison with the
    // dictated words would fail.
    paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
    const bool finished = waitUntil([&] { return paste.state() == QProcess::NotRunning; }, 30s);
    if (!finished) {
        paste.kill();
        paste.waitForFinished(1000);
        return std::nullopt;
    }
    if (paste.exitStatus() != QProcess::NormalExit || paste.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(paste.readAllStandardOutput());
}

// Lets time pass while events are still handled. A plain sleep would stall the timers, sockets and
// processes this test process serves. With a zero duration the loop ends after its first timer
// event.
void EndToEndSession::pump(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Builds the path without looking whether a recording is there, so a case can also use it to check
// that none was kept.
QString EndToEndSession::keptRecordingPath()
{
    return QDir(RezurorUnderTest::applicationSupportRoot())
        .filePath(QStringLiteral("dictation-audio/last-dictation.caf"));
}

// Hands out a session only when every step of start() succeeded. On an error the half-started
// session is destroyed on the way out, and its destructor ends whatever was already running.
std::expected<std::unique_ptr<EndToEndSession>, QString>
EndToEndSession::open(const Options& options)
{
    std::unique_ptr<EndToEndSession> session(new EndToEndSession);
    if (auto started = session->start(options); !started) {
        return std::unexpected(started.error());
    }
    return session;
}

// Runs for half-started sessions too, so it touches just the keyboard and the program, which need
// no null check. The key goes up first, in case a case ended between press and release. The
// program quits before the members are destroyed, while the servers it talks to are still there.
EndToEndSession::~EndToEndSession()
{
    keyboard_.release();
    if (program_.isRunning()) {
        (void)program_.quit();
    }
}

// The order matters: the platform variables come before the text windows that inherit them, and
// settings, model and servers come before the program that reads or calls them. The first failure
// returns at once and leaves the cleanup to the destructor.
std::expected<void, QString> EndToEndSession::start(const Options& options)
{
    options_ = options;
    // The text windows inherit this; they must be on the display, not off screen.
    if (options.waylandSession) {
        // Refused before anything is started. This also turns away a Wayland session that asks for
        // the portal shortcut alone.
        if (!options.shortcutFromCommandLine)
            return std::unexpected(QStringLiteral("a Wayland session takes no synthesised keys"));
        const QString display = waylandDisplayPath();
        if (display.isEmpty())
            return std::unexpected(QStringLiteral("no Wayland test desktop"));
        qputenv("QT_QPA_PLATFORM", "wayland");
        qputenv("WAYLAND_DISPLAY", display.toUtf8());
    } else {
        // Set here as well because qputenv lasts for the whole process: after a Wayland session,
        // the next X session would otherwise still start its windows with "wayland".
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    if (!home_.isValid()) {
        return std::unexpected(QStringLiteral("no temporary home"));
    }
    // Checked for Wayland sessions too, so an X display is needed in either case.
    if (!keyboard_.isConnected()) {
        return std::unexpected(QStringLiteral("no XTest keyboard on the display"));
    }
    auto repository = ModelRepositoryServer::serving(options.modelPath);
    if (!repository) {
        return std::unexpected(repository.error());
    }
    // Kept in the session because the program may ask for files at any time while it runs, and
    // restartProgram() reads the address again.
    repository_ = std::move(*repository);

    QVariantMap settings = options.extraSettings;
    // The switch that keeps the latest dictation recording shows only in the development
    // channel's Observability settings, and the program reads it once, at its start: this
    // program runs on the production channel, whose window does not offer it.
    if (options.keepsDictationRecording)
        settings.insert(QStringLiteral("dictation.audio.retention.dictation.enabled"), true);
    // With nothing to set, no settings are written and the program starts as it does for a new
    // user.
    if (!settings.isEmpty()) {
        if (auto written = RezurorUnderTest::writeSettings(settings); !written)
            return std::unexpected(written.error());
    }

    // Done before the launch, so that the program finds the model already recorded when it starts.
    if (options.placesModel) {
        if (auto placed = placeModel(options.modelPath); !placed)
            return placed;
    }

    // Registered before the launch, so the program's first notification already arrives here. The
    // name has one owner at a time, so a notification service running on the same bus makes the
    // session fail.
    notifications_ = std::make_unique<LocalNotificationServer>();
    if (!notifications_->isRegistered()) {
        return std::unexpected(QStringLiteral("the notification service name is taken"));
    }
    microphone_ = std::make_unique<MicrophoneFeeder>(MicrophoneFeeder::Pacing::realTime);
    if (auto fed = microphone_->start(); !fed) {
        return std::unexpected(fed.error());
    }
    // Two separate processes: target_ is where dictated text should arrive, and other_ takes the
    // focus in cases that move away before the result. Its own name makes it a different
    // application to the desktop.
    target_ = std::make_unique<TargetWindowProcess>();
    other_ = std::make_unique<TargetWindowProcess>(QStringLiteral("rezuror-e2e-other-app"));
    if (!target_->isReady() || !other_->isReady()) {
        return std::unexpected(QStringLiteral("the text windows did not start"));
    }
    // Later focus requests name a window by its process, which the compositor can answer only once
    // the window is mapped.
    if (options.waylandSession)
        if (auto shown = waitForWaylandWindows({target_->pid(), other_->pid()}); !shown)
            return std::unexpected(shown.error());

    // The caller's extra variables go in first, so the inserts below replace a variable of the
    // same name.
    QMap<QString, QString> environment = options.extraEnvironment;
    if (options.shortcutFromDesktopPortal || options.waylandSession) {
        // As the desktop starts its programs: the compositor's socket by its whole path, the
        // session type (and, for the portal, the desktop) said, no X display to fall back on.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // A case can send the program to another socket while the text windows stay on the test
        // desktop's own.
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), options.programWaylandDisplay.isEmpty()
                                                                  ? waylandDisplayPath()
                                                                  : options.programWaylandDisplay);
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        if (options.shortcutFromDesktopPortal)
            environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), portalDesktopName());
        environment.insert(QStringLiteral("DISPLAY"), QString());
    }
    // Inserted last, so extraEnvironment cannot point the downloads away from the local server.
    environment.insert(modelDownloadBaseVariable, repository_->downloadBaseURL().toString());
    program_.setShowsPermissionSetupWizard(options.showsPermissionSetupWizard);
    if (auto started = program_.start(environment); !started) {
        return std::unexpected(started.error());
    }
    // Comes after the launch because the choices are made in the program's own window. With a new
    // user's choices this returns without opening it.
    if (auto chosen = chooseDictationSettingsAsAUser(); !chosen) {
        return chosen;
    }
    // installModelAsAUser() gives the focus back to the text window itself, so the step for a
    // placed model is not needed after it.
    if (options.installModel) {
        return installModelAsAUser();
    }
    if (options.placesModel) {
        // Nothing was set up through the window, which the launch brought to the front.
        return focusTheTextWindowAfterTheLaunch();
    }
    return {};
}

// The option is changed first because chooseDictationSettingsAsAUser() applies what options_
// holds. The recording mode is therefore set again along with the history, to the value it already
// had.
std::expected<void, QString> EndToEndSession::keepAClipboardHistoryAsAUser()
{
    options_.clipboardHistoryEnabled = true;
    return chooseDictationSettingsAsAUser();
}

// Carries the mode and history choices from options_ into the running program through its settings
// window, waits until both are stored, then hands the focus back. A dictation started before the
// store has them could still run with the old choices.
std::expected<void, QString> EndToEndSession::chooseDictationSettingsAsAUser()
{
    // Default options stand for what a fresh program does by itself. When both choices equal them
    // there is nothing to set, and the window is left alone.
    const Options newUser;
    if (options_.recordingMode == newUser.recordingMode &&
        options_.clipboardHistoryEnabled == newUser.clipboardHistoryEnabled) {
        return {};
    }
    // Checked after the early return, so a session that shows the wizard and keeps the default
    // choices gets through.
    if (options_.showsPermissionSetupWizard) {
        return std::unexpected(
            QStringLiteral("the first-run wizard stands over the settings a case would choose"));
    }
    SettingsThroughTheWindow settings(*this);
    if (auto chosen =
            settings.setUpDictation(options_.recordingMode, options_.clipboardHistoryEnabled);
        !chosen) {
        return std::unexpected(QStringLiteral("the Dictation settings: ") + chosen.error());
    }
    // The choices are the program's once it has stored them (a mode never chosen is a new
    // user's push-to-hold, a history never switched is off).
    const auto stored = [&] {
        const QString mode =
            RezurorUnderTest::setting(QLatin1String(UserDefaultsRecordingModeSettingsStore::key))
                .toString();
        const bool modeStored =
            mode == toRawValue(options_.recordingMode) ||
            (mode.isEmpty() && options_.recordingMode == DictationRecordingMode::pushToHold);
        return modeStored &&
               RezurorUnderTest::setting(UserDefaultsClipboardHistorySettingsStore::enabledKey)
                       .toBool() == options_.clipboardHistoryEnabled;
    };
    if (!waitUntil(stored, 30s)) {
        return std::unexpected(
            QStringLiteral("the Dictation settings' choices were not stored: mode %1, history %2")
                .arg(
                    RezurorUnderTest::setting(
                        QLatin1String(UserDefaultsRecordingModeSettingsStore::key))
                        .toString(),
                    RezurorUnderTest::setting(UserDefaultsClipboardHistorySettingsStore::enabledKey)
                        .toString()));
    }
    // The settings were the program's window; the text window takes the focus back.
    if (auto focused = focusLineField(*target_); !focused) {
        return std::unexpected(QStringLiteral("the text window could not take focus: ") +
                               focused.error());
    }
    return {};
}

// Gives the program a model without a download. It works on the store's files directly, so start()
// calls it while the program is not yet running.
std::expected<void, QString> EndToEndSession::placeModel(const QString& modelPath)
{
    // Handed to the store the way a download hands it over: a file beside the models, which
    // the store takes in under the model's name and records.
    AppSupportDownloadedModelStore store;
    const QString models =
        QDir(RezurorUnderTest::localStoreRoot()).filePath(LocalStorageLocations::modelsFolderName);
    if (!QDir().mkpath(models)) {
        return std::unexpected(QStringLiteral("no models folder at ") + models);
    }
    const QString arrived = QDir(models).filePath(QStringLiteral("arrived.bin"));
    // QFile::copy does not overwrite, so a file left by an earlier attempt would make it fail.
    // Usually there is none, which is why the result is not looked at.
    QFile::remove(arrived);
    if (!QFile::copy(modelPath, arrived)) {
        return std::unexpected(QStringLiteral("the model could not be copied to ") + arrived);
    }
    const auto recorded = store.markModelDownloaded(
        placedModelID, DownloadedModelArtifact{QUrl::fromLocalFile(arrived), std::nullopt,
                                               QFileInfo(arrived).size()});
    if (!recorded) {
        return std::unexpected(QStringLiteral("the model was not recorded: ") +
                               recorded.error().description());
    }
    // Taken from the store's record, not from the copy, since the store keeps the file under the
    // model's own name.
    installedModelPath_ = recorded->filePath;
    return {};
}

// On X the window can take the focus itself when told to. A Wayland client cannot, so there the
// compositor is asked.
std::expected<void, QString> EndToEndSession::focusLineField(TargetWindowProcess& window)
{
    if (!options_.waylandSession)
        return window.focusField(QStringLiteral("line"));
    return focusOnWaylandDesktop(window, QStringLiteral("line"));
}

// Succeeds once each process has at least one view. With processes 10 and 20 and a view of 10
// alone, it goes on waiting. An empty list passes as soon as the compositor answers, and a failed
// listing counts as not yet shown.
std::expected<void, QString> waitForWaylandWindows(const std::vector<qint64>& processIdentifiers)
{
    const SwayDesktop desktop(swaySocketPath());
    const bool shown = waitUntil(
        [&] {
            const auto views = desktop.views();
            return views && std::all_of(processIdentifiers.begin(), processIdentifiers.end(),
                                        [&](qint64 processIdentifier) {
                                            return std::any_of(
                                                views->begin(), views->end(), [&](const auto& view) {
                                                    return view.processIdentifier ==
                                                           processIdentifier;
                                                });
                                        });
        },
        30s);
    if (!shown)
        return std::unexpected(QStringLiteral("the compositor never showed the windows"));
    return {};
}

// toolkitAgrees may be an empty function; the compositor's word is then enough. It is asked on
// each poll where the compositor reports the focus, so it should be cheap and without side
// effects.
std::expected<void, QString>
focusProcessOnWaylandDesktop(qint64 processIdentifier, const std::function<bool()>& toolkitAgrees)
{
    if (auto shown = waitForWaylandWindows({processIdentifier}); !shown)
        return std::unexpected(shown.error());
    const SwayDesktop desktop(swaySocketPath());
    // A first request that fails ends the call with its error. Later requests inside the wait may
    // fail, as the next poll looks at the real state anyway.
    if (auto moved = desktop.focus(processIdentifier); !moved)
        return std::unexpected(moved.error());
    // Focused once the compositor says so and the window's toolkit agrees. A window that maps
    // meanwhile (one started just before) takes the focus as it appears, so the focus is
    // asked for again until it holds.
    const bool focused = waitUntil(
        [&] {
            const auto views = desktop.views();
            if (!views)
                return false;
            const bool held = std::any_of(views->begin(), views->end(), [&](const auto& view) {
                return view.processIdentifier == processIdentifier && view.focused;
            });
            // Gives false even after asking again, so the focus counts as held only when a fresh
            // listing shows it.
            if (!held) {
                (void)desktop.focus(processIdentifier);
                return false;
            }
            return !toolkitAgrees || toolkitAgrees();
        },
        30s);
    if (!focused)
        return std::unexpected(
            QStringLiteral("the compositor did not give the window (process %1) the focus")
                .arg(processIdentifier));
    return {};
}

// The field is chosen inside the window first and the window focused afterwards, so that keys or
// pasted text arriving with the focus land in the right field.
std::expected<void, QString> focusOnWaylandDesktop(TargetWindowProcess& window,
                                                   const QString& field)
{
    const QString answer = window.command(QStringLiteral("focus ") + field);
    if (answer != QLatin1String("ok"))
        return std::unexpected(
            QStringLiteral("the text window answered \"%1\" to focusing its field").arg(answer));
    return focusProcessOnWaylandDesktop(window.pid(), [&] {
        return window.command(QStringLiteral("active")) == QLatin1String("active 1");
    });
}

// Downloads the model through the window from the local server, and leaves the focus in the text
// window so that a dictation can follow directly.
std::expected<void, QString> EndToEndSession::installModelAsAUser()
{
    AccessibleControls window(program_.processIdentifier());
    // The models are in the Local Models sheet of the Models settings, which the sidebar's
    // model card opens.
    const bool offered =
        openLocalModelsSheet(window) &&
        waitUntil([&] { return window.pressBeside(firstModelName, downloadButton).has_value(); },
                  30s);
    // Reaching past this means the button was pressed, not just seen: the wait ends with the first
    // press that succeeds. If the sheet did not open, the button is not looked for.
    if (!offered) {
        return std::unexpected(
            QStringLiteral("the main window offers no model download; it shows:\n") +
            window.describe().join(QLatin1Char('\n')) + QStringLiteral("\nprogram output:\n") +
            QString::fromUtf8(program_.errorOutput()));
    }
    // The download is done when the file is in the models folder at its full size.
    const bool asked = waitUntil([&] { return !repository_->requestedFiles().isEmpty(); }, 30s);
    // When no file was asked for within 30 seconds, the long wait is skipped and the error comes
    // at once, with an empty list of requests.
    const bool downloaded =
        asked && waitUntil(
                     [&] {
                         for (const QString& file : RezurorUnderTest::modelFiles()) {
                             // The exact size keeps a download in progress from passing: 40 bytes
                             // of a 100-byte model do not match, and polling goes on.
                             if (QFileInfo(file).size() == repository_->modelBytes()) {
                                 installedModelPath_ = file;
                                 return true;
                             }
                         }
                         return false;
                     },
                     120s);
    if (!downloaded) {
        return std::unexpected(
            QStringLiteral("the model did not arrive; requested: %1; the window shows:\n%2\n"
                           "program output:\n%3")
                .arg(repository_->requestedFiles().join(QStringLiteral(", ")),
                     window.describe().join(QLatin1Char('\n')),
                     QString::fromUtf8(program_.errorOutput())));
    }
    // The sheet closes, then the settings: back to the panel that was showing.
    if (!closeLocalModelsSheetAndSettings(window)) {
        return std::unexpected(QStringLiteral("the settings did not close; the window shows:\n") +
                               window.describe().join(QLatin1Char('\n')));
    }
    if (auto focused = focusLineField(*target_); !focused) {
        return std::unexpected(QStringLiteral("the text window could not take focus: ") +
                               focused.error());
    }
    return {};
}

// Sent to the window's process as a command, so it needs neither the focus nor the keyboard.
// dictate() does not depend on it, since it waits for a change from the text it found.
std::expected<void, QString> EndToEndSession::clearTargetField()
{
    if (target_->command(QStringLiteral("clear line")) != QLatin1String("ok")) {
        return std::unexpected(QStringLiteral("the text window did not clear its field"));
    }
    return {};
}

// The list must be taken before the press. With {12} before, {12, 15} and {15} both show a new
// recorder, although the second has the same count; {12} or an empty list keeps the wait going.
std::expected<void, QString> EndToEndSession::waitForRecorder(const QStringList& recordersBefore)
{
    // A new recorder, not a higher count: the one of a dictation just released may still
    // be closing while the next one opens.
    const auto hasNewRecorder = [&] {
        for (const QString& id : microphoneRecorderIds())
            if (!recordersBefore.contains(id))
                return true;
        return false;
    };
    if (!waitUntil(hasNewRecorder, 15s)) {
        return std::unexpected(
            QStringLiteral("no recording started on the shortcut; program output:\n") +
            QString::fromUtf8(program_.errorOutput()));
    }
    return {};
}

// Returns when the speech and the silence after it have left the feeder, not when the program has
// transcribed them. Callers first wait for a recorder, so the words go into an open recording.
std::expected<void, QString> EndToEndSession::speak(const QString& speech)
{
    if (auto fed = microphone_->feedSpeech(speech); !fed) {
        return std::unexpected(fed.error());
    }
    // The silence behind the words pushes them through the pipe into the recorder: once
    // it has gone into the FIFO, every word has reached PulseAudio.
    microphone_->feedSilence(1000ms);
    if (!microphone_->waitUntilDrained(60s)) {
        return std::unexpected(QStringLiteral("the microphone did not take the speech: ") +
                               microphone_->error());
    }
    return {};
}

// Success means that the command ended with exit code 0. Whether the running program acted on it
// shows in the waits that follow, for a recorder or a result.
std::expected<void, QString> EndToEndSession::passOnToProgram(const QString& option)
{
    const auto run = program_.runCommandLine({option});
    if (run.exitCode != 0) {
        return std::unexpected(QStringLiteral("rezuror %1 ended with %2: %3")
                                   .arg(option)
                                   .arg(run.exitCode)
                                   .arg(run.errorOutput));
    }
    return {};
}

// Sends the press by one of three routes, the command line going before the portal and the X
// keyboard being the default. releaseShortcutEdge() chooses in the same order, so both edges take
// the same route.
std::expected<void, QString> EndToEndSession::pressShortcut()
{
    // Cleared for each route, so the times of an earlier key press are not taken for this one.
    // They are set again only when a real key is pressed.
    lastShortcutPressTimes_.reset();
    if (options_.shortcutFromCommandLine)
        return passOnToProgram(QStringLiteral("--dictation-press"));
    if (options_.shortcutFromDesktopPortal) {
        // The program binds its shortcut once the portal answers it: until then no session
        // has it, and the stand-in fires nothing.
        PortalStandIn standIn;
        // The wait ends with the first activation that reaches a session, so the program gets one
        // press, not several.
        if (!waitUntil([&] { return standIn.activate(portalDictationShortcut) > 0; }, 60s))
            return std::unexpected(QStringLiteral("no portal session bound the dictation shortcut; "
                                                  "program output:\n") +
                                   QString::fromUtf8(program_.errorOutput()));
        return {};
    }
    lastShortcutPressTimes_ = keyboard_.pressDictationShortcutAndStamp();
    return {};
}

std::expected<void, QString> EndToEndSession::releaseShortcutEdge()
{
    if (options_.shortcutFromCommandLine)
        return passOnToProgram(QStringLiteral("--dictation-release"));
    if (options_.shortcutFromDesktopPortal) {
        // No waiting here: a press has to come first, and that succeeds only once a session has
        // bound the shortcut.
        if (PortalStandIn().deactivate(portalDictationShortcut) == 0)
            return std::unexpected(QStringLiteral("no portal session has the dictation shortcut"));
        return {};
    }
    keyboard_.release();
    return {};
}

// Starts a dictation and speaks into it without ending it. In push-to-hold the shortcut is still
// down on return, and the caller must release it. The watcher may be empty; otherwise it is called
// in line, so time it takes delays the next step.
std::expected<void, QString> EndToEndSession::startSpeaking(const QString& speech,
                                                            const MomentWatcher& watcher)
{
    const QStringList recordersBefore = microphoneRecorderIds();
    if (auto pressed = pressShortcut(); !pressed)
        return pressed;
    if (watcher)
        watcher(Moment::pressed);
    // In the other modes a press and release together are the tap that starts the recording, so
    // the release goes out before the recorder is waited for.
    if (options_.recordingMode != DictationRecordingMode::pushToHold) {
        if (auto released = releaseShortcutEdge(); !released)
            return released;
    }
    if (auto recording = waitForRecorder(recordersBefore); !recording) {
        // A key left down would carry over into the next case.
        keyboard_.release();
        return std::unexpected(recording.error());
    }
    if (watcher)
        watcher(Moment::recording);
    if (auto spoken = speak(speech); !spoken) {
        keyboard_.release();
        return std::unexpected(spoken.error());
    }
    if (watcher)
        watcher(Moment::spoken);
    return {};
}

// For cases that end the dictation themselves. The count must be taken before the speech: from 3
// rows, a fourth ends the wait.
std::expected<void, QString> EndToEndSession::waitForResult(std::size_t historyBefore)
{
    if (!waitUntil([&] { return RezurorUnderTest::transcriptionHistory().size() > historyBefore; },
                   120s)) {
        return std::unexpected(QStringLiteral("no history row was written; program output:\n") +
                               QString::fromUtf8(program_.errorOutput()));
    }
    return {};
}

// Quits the program if it runs and starts it again with the same stored settings and models. After
// killDuringDictation() it is no longer running, and the quit is skipped.
std::expected<void, QString> EndToEndSession::restartProgram()
{
    // The error output runs on across starts: the new run is ready once it adds its line.
    const QByteArray ready("[rezuror] ready: dictation shortcut registered");
    // With one ready line from the first start, the wait below ends at the second. Looking for the
    // line alone would succeed at once on the old output.
    const qsizetype readyBefore = program_.errorOutput().count(ready);
    if (program_.isRunning()) {
        if (auto quit = program_.quit(); !quit) {
            return std::unexpected(quit.error());
        }
    }
    // The model address is passed again because a new process starts without it. The other
    // variables start() had put together are not part of this call.
    if (auto started = program_.start(
            {{modelDownloadBaseVariable, repository_->downloadBaseURL().toString()}});
        !started) {
        return std::unexpected(started.error());
    }
    if (!waitUntil([&] { return program_.errorOutput().count(ready) > readyBefore; }, 30s)) {
        return std::unexpected(QStringLiteral("the restarted program did not get ready:\n") +
                               QString::fromUtf8(program_.errorOutput()));
    }
    return focusTheTextWindowAfterTheLaunch();
}

std::expected<void, QString> EndToEndSession::focusTheTextWindowAfterTheLaunch()
{
    // Every launch presents the main window, after the ready line; mapped, the window
    // manager hands it the focus. The text window takes the focus back only after that, or
    // the next press is made in the program's own window and its text pasted there.
    const qint64 pid = program_.processIdentifier();
    ClientWindows windows;
    if (!waitUntil([&] { return windows.hasViewableWindowOf(pid); }, 30s)) {
        return std::unexpected(QStringLiteral("the restarted program showed no window:\n") +
                               QString::fromUtf8(program_.errorOutput()));
    }
    // The program also asks for its window's activation when it sees the window mapped,
    // which can be after the window manager has already focused it: the text window's own
    // request must come after the program's, or the program takes the focus back. Once the
    // program says its window is active it has handled the mapping, and its request has gone.
    // A window manager that leaves the focus where it was is fine too: the wait only orders
    // the focus changes.
    platform::X11Workspace workspace;
    AccessibleControls controls(pid);
    (void)waitUntil(
        [&] {
            // The desktop is asked first, and the program's accessibility tree only once the
            // desktop already names this process as frontmost.
            const auto frontmost = workspace.frontmostApplication();
            return frontmost && frontmost->processIdentifier == pid && controls.hasActiveWindow();
        },
        10s);
    if (auto focused = focusLineField(*target_); !focused) {
        return std::unexpected(QStringLiteral("the text window could not take focus: ") +
                               focused.error());
    }
    return {};
}

// One whole dictation: start and speak, move the focus if asked, end the recording, then wait for
// the outcome. The baselines are read before the press, because afterwards a quick result could
// already be counted in them.
std::expected<EndToEndSession::Utterance, QString>
EndToEndSession::dictate(const QString& speech, Focus focus, const MomentWatcher& watcher)
{
    const std::size_t historyBefore = RezurorUnderTest::transcriptionHistory().size();
    const qsizetype notificationsBefore = notifications_->notifications().size();
    const QString fieldBefore = target_->fieldText(QStringLiteral("line"));
    const bool holds = options_.recordingMode == DictationRecordingMode::pushToHold;

    if (auto spoken = startSpeaking(speech, watcher); !spoken) {
        return std::unexpected(spoken.error());
    }
    // Moved after the words are spoken but before the recording ends, so the program finds another
    // application in front when its text is ready.
    if (focus == Focus::movesAwayBefore) {
        if (auto focused = focusLineField(*other_); !focused) {
            keyboard_.release();
            return std::unexpected(QStringLiteral("the other application could not take focus: ") +
                                   focused.error());
        }
    }
    // Push-to-hold ends with the release of the held shortcut. The other modes need a second full
    // tap, a press followed by a release.
    if (holds) {
        if (auto edge = releaseShortcutEdge(); !edge)
            return std::unexpected(edge.error());
    } else if (options_.shortcutFromCommandLine || options_.shortcutFromDesktopPortal) {
        for (auto edge : {&EndToEndSession::pressShortcut, &EndToEndSession::releaseShortcutEdge})
            if (auto passed = (this->*edge)(); !passed)
                return std::unexpected(passed.error());
    } else {
        // Tapped on the keyboard directly, so lastShortcutPressTimes_ keeps the times of the press
        // that started the dictation.
        keyboard_.tapDictationShortcut();
    }
    // Taken after the ending edge has been sent, so the time a command line run takes is not
    // counted in the delays.
    const Clock::time_point released = Clock::now();

    Utterance utterance;
    utterance.releasedAt = released;
    // With the focus unmoved the result is a change in the target field. With the focus moved away
    // the sign is a new notification instead, and releaseToText is left unset here.
    if (focus == Focus::stays) {
        if (!waitUntil([&] { return target_->fieldText(QStringLiteral("line")) != fieldBefore; },
                       120s)) {
            return std::unexpected(QStringLiteral("no text reached the field; program output:\n") +
                                   QString::fromUtf8(program_.errorOutput()));
        }
        utterance.releaseToText = since(released);
        // The whole field, so earlier text is included unless the case cleared it first. It is
        // read after the delay is taken, which keeps this reading out of the figure.
        utterance.fieldText = target_->fieldText(QStringLiteral("line"));
    } else if (!waitUntil(
                   [&] { return notifications_->notifications().size() > notificationsBefore; },
                   120s)) {
        return std::unexpected(QStringLiteral("no notification came; program output:\n") +
                               QString::fromUtf8(program_.errorOutput()));
    }
    if (!waitUntil([&] { return RezurorUnderTest::transcriptionHistory().size() > historyBefore; },
                   30s)) {
        return std::unexpected(QStringLiteral("no history row was written; program output:\n") +
                               QString::fromUtf8(program_.errorOutput()));
    }
    // Covers both waits, so it is not below releaseToText: text after 900 ms and a row after 950
    // ms give 900 and 950.
    utterance.releaseToResult = since(released);
    // Read at the very end, so a case can check that the finished dictation left the window it had
    // moved away from unchanged.
    if (focus == Focus::movesAwayBefore) {
        utterance.fieldText = target_->fieldText(QStringLiteral("line"));
    }
    return utterance;
}

// Leaves behind the recording of a dictation cut short and returns its path, for cases about what
// the next start does with it. The shortcut goes through the X keyboard whatever route the options
// name.
std::expected<QString, QString> EndToEndSession::killDuringDictation(const QString& speech)
{
    const QStringList recordersBefore = microphoneRecorderIds();
    keyboard_.pressDictationShortcut();
    if (auto recording = waitForRecorder(recordersBefore); !recording) {
        keyboard_.release();
        return std::unexpected(recording.error());
    }
    // The speech goes all the way into the recorder before the kill: what a killed program
    // had not read would stay queued in the microphone and open the next dictation.
    if (auto spoken = speak(speech); !spoken) {
        keyboard_.release();
        return std::unexpected(spoken.error());
    }
    QString recording;
    const bool written = waitUntil(
        [&] {
            for (const QString& candidate : RezurorUnderTest::temporaryRecordings()) {
                // An empty file may have just been created; waiting for a first byte makes sure
                // that there is audio data or at least a header to find.
                if (QFileInfo(candidate).size() > 0) {
                    recording = candidate;
                    return true;
                }
            }
            return false;
        },
        30s);
    // The kill comes before the release: a release seen by the living program would end the
    // dictation in the normal way.
    program_.kill();
    keyboard_.release();
    // Looked at after the kill, so on this failure too the program is gone and the key is up.
    if (!written) {
        return std::unexpected(QStringLiteral("no recording was written; program output:\n") +
                               QString::fromUtf8(program_.errorOutput()));
    }
    return recording;
}

} // namespace rezuror::test
