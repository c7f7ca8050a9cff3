#include "ui/RezurorProgram.h"

#include "account/AuthStatePresentation.h"
#include "account/SupabaseAuthSessionManager.h"
#include "account/SupabaseEnvironment.h"
#include "app/AppLaunchConfiguration.h"
#include "app/BuildSettings.h"
#include "app/DesktopPortalGlobalHotkeyRegistrar.h"
#include "app/MenuBarIcon.h"
#include "app/SingleApplicationInstance.h"
#include "audio/StaleRecordingCleanup.h"
#include "dictation/GatewayTerminalBridge.h"
#include "dictation/MeetingSessionRecovery.h"
#include "gateway/AuthSessionDictationV2AccessTokenProvider.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "platform/foundation/StandardLocations.h"
#include "platform/foundation/Uuid.h"
#include "platform/hotkeys/DesktopPortalGlobalShortcuts.h"
#include "platform/hotkeys/X11GlobalHotKeys.h"
#include "platform/input/PasteKeystrokeSynthesizer.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/process/ChildProcessRunner.h"
#include "platform/session/DesktopCapabilities.h"
#include "platform/session/DesktopPortalRegistry.h"
#include "platform/session/DesktopSession.h"
#include "platform/updates/DpkgInstalledFiles.h"
#include "platform/updates/FeedSoftwareUpdateChecker.h"
#include "storage/AnalyticsClient.h"
#include "ui/AppCommands.h"
#include "ui/AppSettingsView.h"
#include "ui/AppSettingsWindowOpenerBridge.h"
#include "ui/CompositionRoot.h"
#include "ui/MenuBarControllerBinding.h"
#include "ui/MenuBarMenu.h"
#include "ui/ScrollAreaAccessibleInterface.h"
#include "ui/StartRefusalNotifier.h"
#include "ui/URLSchemeDesktopEntry.h"
#include "ui/URLSchemeHandlerRegistration.h"
#include "ui/account/AuthViews.h"
#include "ui/kit/PortalColorSchemeFollower.h"
#include "ui/kit/ZanCalmStyle.h"
#include "ui/shell/DesktopApplicationActivation.h"
#include "ui/shell/RezurorApp.h"
#include "ui/workbench/DeveloperDiagnostics.h"
#include "ui/workbench/RezurorMainView.h"
#include "ui/workbench/WorkbenchNavigation.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

namespace rezuror {

namespace {

QHash<QString, QString> processEnvironment()
{
    QHash<QString, QString> environment;
    const auto system = QProcessEnvironment::systemEnvironment();
    for (const QString& key : system.keys()) {
        environment.insert(key, system.value(key));
    }
    return environment;
}

// Everything the program builds once and keeps until it quits.
struct Program {
    platform::X11GlobalHotKeys hotKeys;
    // Says the program's application id to the portal, before anything else asks it.
    std::unique_ptr<platform::DesktopPortalRegistry> portalRegistry;
    // On a Wayland session: the shortcuts the desktop portal binds for the program.
    std::unique_ptr<platform::DesktopPortalGlobalShortcuts> portalShortcuts;
    std::unique_ptr<DictationServices> services;
    QNetworkAccessManager network;
    std::unique_ptr<platform::FeedSoftwareUpdateChecker> updater;
    std::unique_ptr<SystemAppSettingsOpener> opener;
    std::unique_ptr<AppSettingsWindowOpenerBridge> controllerOpener;
    // After the services it uses and before the windows that show it.
    std::unique_ptr<DictationMenuController> controller;
    std::unique_ptr<AppCommands> commands;
    std::unique_ptr<MenuBarMenu> menu;
    std::unique_ptr<MenuBarControllerBinding> menuBinding;
    std::unique_ptr<StartRefusalNotifier> startRefusals;
    std::unique_ptr<URLSchemeHandlerRegistration> schemeHandlerRegistration;
    std::unique_ptr<PortalColorSchemeFollower> colorScheme;
    QString loggedSignInKind;
    QDateTime loggedDeliveryAt;

    // The controller's end waits for the gateway's worker, which may be waiting for a token
    // only this (GUI) thread can answer: that wait ends first.
    ~Program()
    {
        if (services && services->gatewayTokenProvider)
            services->gatewayTokenProvider->stopWaiting();
        // The main window's views read the controller: they go first.
        if (opener)
            delete opener->window();
    }

    // The program quits (the tray's Quit, the desktop's log-out, SIGTERM): what the user was
    // doing is saved while everything still exists, then every program this one started (a
    // summary's agent among them) ends with it, so that nothing outlives the program or uses
    // what its end takes down.
    void finishBeforeQuit()
    {
        if (controller)
            controller->finishWorkBeforeQuit(std::chrono::seconds(8));
        platform::ChildProcessRunner::stopAllRuns(std::chrono::seconds(2));
    }

    // Every rezuror:// address the desktop opens in the program. Only the callback of a
    // browser sign-in this process is waiting for is taken; anything else changes nothing.
    void routeURL(const QUrl& url)
    {
        if (services->supabaseAuthSessionManager &&
            services->supabaseAuthSessionManager->handleDeepLink(url)) {
            return;
        }
        std::fprintf(stderr, "[rezuror] ignored an unexpected address\n");
    }

    void perform(MenuBarCommand command)
    {
        if (menuBinding->perform(command))
            return;
        switch (command) {
        case MenuBarCommand::openSettings:
            // The window comes back with its settings shown, not on the tab it was left at.
            commands->openSettingsSection(SettingsSection::general);
            break;
        case MenuBarCommand::checkForUpdates:
            updater->checkForUpdates();
            break;
        case MenuBarCommand::quit:
            RezurorApp::quit();
            break;
        default:
            // The binding carried out every other command; `none` is a row without one.
            break;
        }
    }

    // A shortcut that cannot work as the user expects: taken, an Fn shortcut X11 has no key
    // for, or a Wayland session, where the program's own grab reaches no Wayland window.
    std::optional<QString> shortcutProblem() const
    {
        // Where the portal binds the shortcut, what it made of it is the whole story.
        if (const auto* portal = services->desktopPortalHotkeyRegistrar.get();
            portal && !portal->isUsingFallback()
            && portalShortcuts->state() != platform::DesktopPortalGlobalShortcuts::State::unavailable)
            return controller->hotkeyRegistrationIssueMessage();
        if (session.displayServer == platform::DisplayServer::waylandOnly)
            return waylandShortcutText;
        if (const auto& issue = controller->hotkeyRegistrationIssueMessage())
            return issue;
        if (session.displayServer == platform::DisplayServer::waylandWithXwayland)
            return xwaylandShortcutText;
        return std::nullopt;
    }
    static inline const QString waylandShortcutText = QStringLiteral(
        "This is a Wayland session: Rezuror cannot take a shortcut by itself here. Bind a key "
        "in your desktop's keyboard settings to run \"rezuror --dictation-press\" (Settings, "
        "Dictation shows the lines to paste).");
    static inline const QString xwaylandShortcutText = QStringLiteral(
        "This is a Wayland session: the dictation shortcut works only while a window of an "
        "X11 application has focus. To dictate from any window, bind a key in your desktop's "
        "keyboard settings to run \"rezuror --dictation-press\" (Settings, Dictation shows the "
        "lines to paste).");
    platform::DesktopSession session;
    // What the desktop offers, probed once at start.
    std::unique_ptr<platform::DesktopCapabilities> desktopCapabilities;
    std::optional<QString> notifiedShortcutProblem;

    // Told where the user looks: the main window shows it, and a notification says it once.
    void followShortcutProblem()
    {
        const auto problem = shortcutProblem();
        if (problem && problem != notifiedShortcutProblem) {
            platform::NotificationContent content;
            content.title = QStringLiteral("rezuror");
            content.body = *problem;
            services->platform.notificationCenter->add(
                platform::NotificationRequest{platform::newUpperUuidString(), content});
            std::fprintf(stderr, "[rezuror] shortcut problem: %s\n", qPrintable(*problem));
        }
        notifiedShortcutProblem = problem;
    }

    // The tray icon tells recording and transcribing apart from idle.
    MenuBarIconState trayIconState() const
    {
        if (controller->menuState().recordingState == DictationRecordingState::recording)
            return MenuBarIconState::recording;
        if (controller->isTranscriptionInProgress() || controller->handedOverUtteranceCount() > 0)
            return MenuBarIconState::transcribing;
        return MenuBarIconState::idle;
    }

    // The workbench: what it is built from besides the controller.
    WorkbenchInputs workbenchInputs(RezurorApp& app)
    {
        return {*controller,
                *updater,
                *services->platform.pasteboard,
                app.standardDefaults(),
                [] { return developerDiagnosticsEnabled(); },
                services->requiresAuthGate(),
                [this] {
                    return shortcutProblem();
                }};
    }
};

void registerURLScheme(Program& program)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return;
    const QString desktopFileName = BuildSettings::applicationIdentifier();
    const QString userApplications = QDir(dataHome).filePath(QStringLiteral("applications"));
    QStringList systemApplications =
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    systemApplications.removeAll(
        QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
    if (const auto installed =
            installedURLSchemeDesktopEntry(systemApplications, desktopFileName)) {
        // An installed program's own entry hands the addresses on; one written by an earlier
        // start from a build folder would hide it.
        if (removeWrittenURLSchemeDesktopEntry(userApplications, desktopFileName))
            std::fprintf(stderr,
                         "[rezuror] removed the desktop entry an earlier start wrote; %s is used\n",
                         qPrintable(*installed));
    } else {
        const auto written = installURLSchemeDesktopEntry(userApplications, desktopFileName,
                                                          QCoreApplication::applicationFilePath());
        if (!written) {
            std::fprintf(stderr, "[rezuror] %s\n", qPrintable(written.error()));
            return;
        }
    }
    // The entry alone offers the program; the desktop's tool makes it the default handler.
    program.schemeHandlerRegistration = std::make_unique<URLSchemeHandlerRegistration>();
    QObject::connect(
        program.schemeHandlerRegistration.get(), &URLSchemeHandlerRegistration::finished,
        [](bool registered, const QString& message) {
            if (registered)
                std::fprintf(stderr, "[rezuror] registered as the rezuror:// handler\n");
            else
                std::fprintf(stderr, "[rezuror] %s\n", qPrintable(message));
        });
    program.schemeHandlerRegistration->start(desktopFileName + QStringLiteral(".desktop"));
}

QString apiBaseURLText(const SupabaseEnvironment::Sources& sources)
{
    const std::optional<QUrl> url = SupabaseEnvironment::apiBaseURL(sources);
    return url ? url->toString() : QString();
}

// Whether an instance of another channel (a development build beside the released one) is
// running: they share the private folder, and a recording of theirs may be in use.
bool anotherChannelRuns(const QString& folder, const QString& ownSocket)
{
    const QFileInfoList sockets = QDir(folder).entryInfoList(
        {QStringLiteral("*.instance")}, QDir::System | QDir::Files | QDir::Hidden);
    for (const QFileInfo& socket : sockets) {
        if (socket.absoluteFilePath() == QFileInfo(ownSocket).absoluteFilePath())
            continue;
        QLocalSocket probe;
        probe.connectToServer(socket.absoluteFilePath());
        if (probe.waitForConnected(500))
            return true;
    }
    return false;
}

// Recordings of dictations an earlier run never finished (it was killed or crashed) hold the
// user's voice; they go before this run records anything.
void removeStaleRecordings(const SingleApplicationInstance* instance)
{
    const auto folder = platform::StandardLocations::privateTemporaryDirectory();
    if (!folder)
        return;
    if (anotherChannelRuns(*folder, instance ? instance->socketPath() : QString())) {
        std::fprintf(stderr, "[rezuror] another channel runs; its recordings are left alone\n");
        return;
    }
    // This runs in the channel's one running instance before it records anything, so every
    // recording already there is an earlier run's. (The kernel's start time of this process,
    // boot time plus ticks, can lag the wall clock by seconds and would spare a recording
    // written just before a crash.)
    // A meeting an earlier run was recording when it ended is recovered from its audio once
    // the program is up: that audio stays for it.
    const auto unfinished = MeetingSessionJournal().unfinishedSessions();
    const QStringList removed = StaleRecordingCleanup::removeStaleRecordings(
        *folder, QDateTime::currentDateTimeUtc(), [&unfinished](const QString& name) {
            return MeetingSessionRecovery::isRecordingOf(unfinished, name);
        });
    if (!removed.isEmpty())
        std::fprintf(stderr, "[rezuror] removed %lld recording(s) left by an earlier run\n",
                     static_cast<long long>(removed.size()));
}

void compose(RezurorApp& app, SingleApplicationInstance* instance, Program& program)
{
    // Newer portals take the program's application id only before its first portal call on
    // the connection, and refuse global shortcuts without it: it goes first.
    program.portalRegistry = std::make_unique<platform::DesktopPortalRegistry>(
        QDBusConnection::sessionBus(), QGuiApplication::desktopFileName());
    QObject::connect(program.portalRegistry.get(), &platform::DesktopPortalRegistry::finished,
                     &app, [&program] {
                         const auto& registry = *program.portalRegistry;
                         switch (registry.outcome()) {
                         case platform::DesktopPortalRegistry::Outcome::registered:
                             std::fprintf(stderr, "[rezuror] desktop portal: registered as %s\n",
                                          qPrintable(QGuiApplication::desktopFileName()));
                             break;
                         case platform::DesktopPortalRegistry::Outcome::absent:
                             std::fprintf(stderr, "[rezuror] desktop portal: no application "
                                                  "registry, the desktop names the program\n");
                             break;
                         case platform::DesktopPortalRegistry::Outcome::failed:
                             std::fprintf(stderr, "[rezuror] desktop portal: registering the "
                                                  "application id failed (%s)\n",
                                          qPrintable(registry.reason()));
                             break;
                         case platform::DesktopPortalRegistry::Outcome::pending:
                             break;
                         }
                     });
    program.portalRegistry->start();
    removeStaleRecordings(instance);
    const auto environment = processEnvironment();
    // Only a development build reads the backend's address from the environment, and only
    // it may sign in as the development account.
    const SupabaseEnvironment::Sources signInSources{
        BuildSettings::supabaseURL(), BuildSettings::supabasePublishableKey(),
        BuildSettings::apiBaseURL(), environment, BuildSettings::isDevelopmentBuild()};
    const auto supabaseURL = SupabaseEnvironment::url(signInSources);
    program.session = platform::DesktopSession::detect(environment);
    if (program.session.isWayland()) {
        program.portalShortcuts =
            std::make_unique<platform::DesktopPortalGlobalShortcuts>(QDBusConnection::sessionBus());
        program.portalShortcuts->setApplicationID(QGuiApplication::desktopFileName());
    }
    DictationServices::Inputs inputs{app.standardDefaults(),
                                     program.hotKeys,
                                     std::nullopt,
                                     {supabaseURL ? supabaseURL->toString() : QString(),
                                      SupabaseEnvironment::publishableKey(signInSources),
                                      // The gateway's address derives from it; a development build
                                      // may take it from the environment (a loopback stand-in).
                                      apiBaseURLText(signInSources),
                                      BuildSettings::analyticsProjectKey(),
                                      BuildSettings::analyticsHost()},
                                     PlatformServices::system(),
                                     environment,
                                     AppLaunchConfiguration::currentApplicationIdentifier()};
    inputs.desktopPortalShortcuts = program.portalShortcuts.get();
    inputs.globalHotKeysServeWithoutPortal =
        program.session.displayServer == platform::DisplayServer::waylandWithXwayland;
    inputs.developmentBypass = BuildSettings::isDevelopmentBuild() &&
                               AppLaunchConfiguration::shouldBypassAuthGateForDevelopment(
                                   inputs.applicationIdentifier, environment);
    program.services = std::make_unique<DictationServices>(std::move(inputs));
    // The paste's own keys must neither end a held shortcut nor start one.
    if (program.hotKeys.isConnected() && program.services->platform.keystrokes)
        program.services->platform.keystrokes->setSyntheticKeyFence(
            program.hotKeys.syntheticKeyFence());

    const QString feed = platform::FeedSoftwareUpdateChecker::feedURLString(
        environment, BuildSettings::isDevelopmentBuild(), BuildSettings::updateFeedURL());
    platform::FeedSoftwareUpdateChecker::Configuration updates;
    QCoreApplication::setApplicationVersion(QStringLiteral(REZUROR_VERSION));
    updates.appVersion = QCoreApplication::applicationVersion();
    updates.feedURLString = feed;
    updates.isCustomFeed = feed != BuildSettings::updateFeedURL();
    updates.publicKey = QByteArray::fromBase64(BuildSettings::updatePublicKey().toLatin1());
    updates.installDirectory = QCoreApplication::applicationDirPath();
    updates.managingPackage = platform::DpkgInstalledFiles::packageOwning(
        QCoreApplication::applicationFilePath(), {QStringLiteral("rezuror")});
    program.updater =
        std::make_unique<platform::FeedSoftwareUpdateChecker>(updates, program.network);

    program.opener = std::make_unique<SystemAppSettingsOpener>(app.standardDefaults());
    program.controllerOpener = std::make_unique<AppSettingsWindowOpenerBridge>(*program.opener);
    // The taskbar switch applies its policy to the program's application object.
    program.services->applicationActivation = &app.application();
    // The controller's start-up registers the shortcuts and may ask for the window, which
    // then opens once its content exists (below).
    program.controller = std::make_unique<DictationMenuController>(
        program.services->controllerDependencies(*program.controllerOpener));
    program.services->gatewayTerminalBridge->setController(program.controller.get());
    if (auto* portal = program.services->desktopPortalHotkeyRegistrar.get()) {
        portal->setChangeHandler([&program, portal, logged = QString()]() mutable {
            const auto problem = portal->problem();
            const auto granted = portal->grantedDisplayString();
            const QString line = problem   ? QStringLiteral("not bound: ") + *problem
                                 : granted ? QStringLiteral("granted ") + *granted
                                           : QString();
            // While it is bound again the last answer holds.
            if (!line.isEmpty() && line != logged) {
                std::fprintf(stderr, "[rezuror] portal shortcut: %s\n", qPrintable(line));
                logged = line;
            }
            program.controller->setDesktopShortcutBinding(problem, granted);
            // The X11 keys taking over under Xwayland change no hotkey state, yet change
            // what the user must be told: that they work only over X11 windows.
            program.followShortcutProblem();
        });
    }
    // A refused start is told in a notification unless the user is in one of the program's
    // windows, whose status line says it.
    program.startRefusals = std::make_unique<StartRefusalNotifier>(
        *program.controller, *program.services->platform.notificationCenter,
        [] {
            const QWidget* active = QApplication::activeWindow();
            return active != nullptr && active->isVisible() && !active->isMinimized();
        },
        [&program](SettingsSection section) {
            if (program.commands)
                program.commands->openSettingsSection(section);
        });
    program.services->installMeetingWindowPresenter(*program.controller);
    // A settings document that cannot be written (a full or read-only disk) is told to the
    // user, once; a write the controller's start-up already tried counts too.
    if (auto* settings = qobject_cast<platform::JsonFileUserDefaults*>(&app.standardDefaults())) {
        DictationMenuController* controller = program.controller.get();
        QObject::connect(settings, &platform::JsonFileUserDefaults::writeFailed, controller,
                         [controller] { controller->reportSettingsNotSaved(); });
        if (!settings->lastError().isEmpty())
            controller->reportSettingsNotSaved();
    }

    // The desktop's light or dark preference and the kit's look of the toolkit's own controls,
    // before the first window is made (the toolkit's own palette, which decides where no portal
    // does, is read before the style replaces it); a change of the preference or of the
    // desktop's font while the program runs makes the main window's content anew in the new
    // look (the opener follows it), showing the tab and settings section the user was on.
    program.colorScheme = std::make_unique<PortalColorSchemeFollower>(ZanCalmAppearance::shared());
    QApplication::setStyle(new ZanCalmStyle);
    program.opener->setRootViewCarryOver(&RezurorMainView::carryNavigation);

    program.commands = std::make_unique<AppCommands>(*program.opener);
    const bool gate = program.services->requiresAuthGate();
    program.opener->setRootViewProvider([&program, &app, gate] {
        DictationMenuController& controller = *program.controller;
        auto* view = new AppSettingsView(
            gate, new LoginGateView(controller, *program.services->platform.pasteboard),
            [&program, &app] {
                auto* mainView = new RezurorMainView(program.workbenchInputs(app));
                QObject::connect(program.commands.get(), &AppCommands::openCommandPaletteRequested,
                                 mainView, &RezurorMainView::toggleCommandPalette);
                QObject::connect(program.commands.get(), &AppCommands::openSettingsSectionRequested,
                                 mainView, [mainView](SettingsSection section) {
                                     mainView->navigation().openSettingsSection(section);
                                 });
                return mainView;
            });
        const auto follow = [view, &controller] {
            view->setAuthState(menuBarAuthState(controller.authState()));
        };
        QObject::connect(&controller, &DictationMenuController::authStateChanged, view, follow);
        follow();
        program.commands->installShortcuts(*view);
        return view;
    });
    // Each new kind of sign-in state goes to the log: the kind only, no name, address or
    // message.
    QObject::connect(program.controller.get(), &DictationMenuController::authStateChanged,
                     program.controller.get(), [&program] {
                         const QString kind = toRawValue(
                             AuthStatePresentation(program.controller->authState()).category);
                         if (kind == program.loggedSignInKind)
                             return;
                         program.loggedSignInKind = kind;
                         std::fprintf(stderr, "[rezuror] sign-in: %s\n", qPrintable(kind));
                     });
    // Each smart delivery's receipt goes to the log: how the text was placed and why not, never
    // the text.
    QObject::connect(program.controller.get(), &DictationMenuController::deliveryChanged,
                     program.controller.get(), [&program] {
                         const auto& receipt =
                             program.controller->latestTranscriptionDeliveryReceipt();
                         if (!receipt || receipt->completedAt == program.loggedDeliveryAt)
                             return;
                         program.loggedDeliveryAt = receipt->completedAt;
                         std::fprintf(stderr, "[rezuror] smart delivery: %s %s %s\n",
                                      qPrintable(toRawValue(receipt->strategy)),
                                      qPrintable(toRawValue(receipt->status)),
                                      qPrintable(toRawValue(receipt->reason)));
                     });

    // Without a tray the main window is the program's home, and it comes back when the
    // tray goes away.
    program.opener->setProgramHome([&app] { return !app.hasTrayHost(); },
                                   [] { RezurorApp::quit(); });
    QObject::connect(&app, &RezurorApp::trayHostChanged, program.opener.get(),
                     [&program](bool available) {
                         if (!available)
                             program.opener->presentSettingsWindowIfNeeded();
                     });

    const auto followTrayIcon = [&program, &app] {
        const MenuBarIconState state = program.trayIconState();
        if (state == app.trayIconState())
            return;
        app.setTrayIconState(state);
        std::fprintf(stderr, "[rezuror] tray: %s\n", qPrintable(menuBarToolTip(state)));
    };
    for (auto signal :
         {&DictationMenuController::menuStateChanged, &DictationMenuController::statusChanged,
          &DictationMenuController::deliveryChanged,
          &DictationMenuController::resultDisplayChanged})
        QObject::connect(program.controller.get(), signal, &app, followTrayIcon);

    QObject::connect(program.controller.get(), &DictationMenuController::hotkeyStateChanged, &app,
                     [&program] { program.followShortcutProblem(); });
    program.followShortcutProblem();
    program.desktopCapabilities = std::make_unique<platform::DesktopCapabilities>(
        program.session, QDBusConnection::sessionBus(),
        environment.value(QStringLiteral("WAYLAND_DISPLAY")));
    QObject::connect(program.desktopCapabilities.get(), &platform::DesktopCapabilities::finished,
                     &app, [&program] {
                         const QStringList found = program.desktopCapabilities->summary();
                         for (const QString& line : found)
                             std::fprintf(stderr, "[rezuror] desktop: %s\n", qPrintable(line));
                         program.controller->setDesktopSummary(found);
                         program.controller->setNeedsDesktopShortcutBinding(
                             program.desktopCapabilities->shortcutRoute()
                             == platform::ShortcutRoute::desktopBinding);
                     });
    program.desktopCapabilities->start();

    program.menu = std::make_unique<MenuBarMenu>(
        app.trayMenu(), [&program](MenuBarCommand command) { program.perform(command); });
    program.menuBinding = std::make_unique<MenuBarControllerBinding>(
        *program.controller, *program.menu, nullptr,
        program.services->platform.frontmostApplicationWatch.get());
    const auto followUpdater = [&program] {
        program.menuBinding->setCanCheckForUpdates(program.updater->canCheckForUpdates());
    };
    QObject::connect(program.updater.get(), &platform::FeedSoftwareUpdateChecker::statusChanged,
                     program.menu.get(), followUpdater);
    followUpdater();
    program.updater->start();

    app.delegate().setHooks({[&program] { return program.opener->presentSettingsWindowIfNeeded(); },
                             [&program] {
                                 if (program.services->analyticsClient) {
                                     program.services->analyticsClient->flushBeforeQuit();
                                 }
                             }});
    if (instance) {
        QObject::connect(instance, &SingleApplicationInstance::urlOpenRequested, &app,
                         [&program](const QUrl& url) { program.routeURL(url); });
        // A key the user bound in the desktop (where no portal binds one for the program)
        // reaches the dictation as the shortcut's own key would.
        QObject::connect(instance, &SingleApplicationInstance::dictationCommandRequested, &app,
                         [&program](SingleApplicationInstance::DictationCommand command) {
                             switch (command) {
                             case SingleApplicationInstance::DictationCommand::press:
                                 program.controller->handleHotkeyKeyDown();
                                 break;
                             case SingleApplicationInstance::DictationCommand::release:
                                 program.controller->handleHotkeyKeyUp();
                                 break;
                             case SingleApplicationInstance::DictationCommand::toggle:
                                 program.controller->toggleDictationFromMenu();
                                 break;
                             }
                         });
    }
    if (const auto url = RezurorApp::urlArgument(QApplication::arguments())) {
        program.routeURL(*url);
    }
    registerURLScheme(program);
    std::fprintf(stderr, "[rezuror] ready: %s\n",
                 program.controller->hotkeyRegistrationIssueMessage()
                     ? qPrintable(*program.controller->hotkeyRegistrationIssueMessage())
                     : "dictation shortcut registered");
}

} // namespace

int runRezurorProgram(int argc, char** argv)
{
    std::unique_ptr<Program> program;
    return RezurorApp::main(
        argc, argv,
        [&program](RezurorApp& app, SingleApplicationInstance* instance) {
            // Before any window exists, so that a screen reader never meets the toolkit's
            // own interface of a scroll area.
            installScrollAreaAccessibility();
            program = std::make_unique<Program>();
            compose(app, instance, *program);
        },
        [&program] {
            if (program)
                program->finishBeforeQuit();
            program.reset();
        });
}

} // namespace rezuror
