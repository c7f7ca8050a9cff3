#include "ui/shell/RezurorApp.h"

#include "app/AppLaunchConfiguration.h"
#include "app/MenuBarIcon.h"
#include "app/SingleApplicationInstance.h"
#include "app/TrayHostWatch.h"
#include "app/UnixSignalQuitter.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/defaults/JsonFileUserDefaults.h"
#include "ui/shell/DesktopApplicationActivation.h"

#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <utility>

namespace rezuror {

namespace {

std::unique_ptr<platform::UserDefaults> openStandardDefaults()
{
    const auto path = AppLaunchConfiguration::standardUserDefaultsPath(
        AppLaunchConfiguration::currentApplicationIdentifier(),
        AppLaunchConfiguration::currentEnvironment());
    if (!path) {
        // No config folder: the settings of this run are not kept.
        return std::make_unique<platform::InMemoryUserDefaults>();
    }
    return std::make_unique<platform::JsonFileUserDefaults>(*path);
}

} // namespace

RezurorApp::RezurorApp(QObject* parent) : RezurorApp(openStandardDefaults(), parent)
{
}

RezurorApp::RezurorApp(std::unique_ptr<platform::UserDefaults> standardDefaults, QObject* parent)
    : QObject(parent), standardDefaults_(std::move(standardDefaults)),
      application_(std::make_unique<DesktopApplicationActivation>()),
      delegate_(std::make_unique<RezurorAppDelegate>(*standardDefaults_, *application_)),
      trayMenu_(std::make_unique<QMenu>())
{
    trayIcon_ = std::make_unique<QSystemTrayIcon>();
    refreshTrayIcon();
    trayMenu_->addAction(QStringLiteral("Quit"), qApp, &RezurorApp::quit);
    trayIcon_->setContextMenu(trayMenu_.get());
    // A left click on the icon shows the main window, as tray programs on Linux do; the
    // menu is on the other button.
    connect(trayIcon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    handleReopen();
            });
    connect(qApp, &QCoreApplication::aboutToQuit, delegate_.get(),
            &RezurorAppDelegate::applicationWillTerminate);
    qApp->installEventFilter(this);
    // Not Qt's own tray check: it asks the panel synchronously, and a panel that stops
    // answering would hold the GUI thread for as long as the call's time-out.
    trayHostWatch_ = new TrayHostWatch(this);
    hasTrayHost_ = trayHostWatch_->isAvailable();
    connect(trayHostWatch_, &TrayHostWatch::availabilityChanged, this, &RezurorApp::checkTrayHost);
}

void RezurorApp::setTrayIconState(MenuBarIconState state)
{
    if (state == trayIconState_)
        return;
    trayIconState_ = state;
    refreshTrayIcon();
}

void RezurorApp::refreshTrayIcon()
{
    trayIcon_->setIcon(
        menuBarIcon(QApplication::palette().color(QPalette::WindowText), trayIconState_));
    trayIcon_->setToolTip(menuBarToolTip(trayIconState_));
}

void RezurorApp::checkTrayHost()
{
    const bool available = trayHostWatch_->isAvailable();
    if (available == hasTrayHost_)
        return;
    hasTrayHost_ = available;
    if (available)
        trayIcon_->show();
    emit trayHostChanged(available);
}

bool RezurorApp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        refreshTrayIcon();
    return QObject::eventFilter(watched, event);
}

RezurorApp::~RezurorApp() = default;

void RezurorApp::launch()
{
    trayIcon_->show();
    delegate_->applicationDidFinishLaunching();
}

void RezurorApp::handleReopen()
{
    delegate_->applicationShouldHandleReopen(hasVisibleWindows());
    // The user asked for the program: its main window comes to the front even when another
    // of its windows (a meeting's) is what kept it "visible".
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() != AppLaunchConfiguration::settingsWindowIdentifier)
            continue;
        if (window->isVisible() && !window->isMinimized()) {
            window->raise();
            window->activateWindow();
            return;
        }
    }
    delegate_->presentSettingsWindowIfNeeded();
}

void RezurorApp::quit()
{
    QCoreApplication::exit(0);
}

bool RezurorApp::hasVisibleWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows) {
        const Qt::WindowType type = window->windowType();
        // A minimised window is on no screen: reopening has to bring it back.
        if (window->isVisible() && !window->isMinimized() &&
            (type == Qt::Window || type == Qt::Dialog)) {
            return true;
        }
    }
    return false;
}

std::optional<QUrl> RezurorApp::urlArgument(const QStringList& arguments)
{
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        // An ill-formed address is handed on as it is, so that the launch refuses it with a
        // message instead of quietly asking the running instance to reopen.
        if (arguments[index].startsWith(SingleApplicationInstance::urlScheme +
                                        QStringLiteral("://"))) {
            return QUrl(arguments[index], QUrl::StrictMode);
        }
    }
    return std::nullopt;
}

std::optional<SingleApplicationInstance::DictationCommand>
RezurorApp::dictationCommandArgument(int argc, char** argv)
{
    using Command = SingleApplicationInstance::DictationCommand;
    static const std::pair<const char*, Command> options[] = {
        {"--dictation-press", Command::press},
        {"--dictation-release", Command::release},
        {"--dictation-toggle", Command::toggle},
    };
    for (int index = 1; index < argc; ++index) {
        for (const auto& [option, command] : options) {
            if (std::strcmp(argv[index], option) == 0)
                return command;
        }
    }
    return std::nullopt;
}

namespace {

// The socket of the channel this program runs on; none without a private runtime folder.
std::optional<QString> instanceSocketPath()
{
    const auto applicationIdentifier = AppLaunchConfiguration::currentApplicationIdentifier();
    const QString channelFolder = AppLaunchConfiguration::channelFolderName(
        AppLaunchConfiguration::resolvedKeyringChannel(
            applicationIdentifier, AppLaunchConfiguration::currentEnvironment()));
    return SingleApplicationInstance::defaultSocketPath(channelFolder);
}

// A key bound in the desktop runs the program with a dictation command: it is passed on at
// once, and refused in one line when no instance runs (no program starts for a key press).
int passOnDictationCommand(int argc, char** argv, SingleApplicationInstance::DictationCommand command)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rezuror"));
    const auto socketPath = instanceSocketPath();
    if (!socketPath) {
        std::fprintf(stderr, "[rezuror] Rezuror is not running: there is no private runtime "
                             "folder to reach it in.\n");
        return 1;
    }
    SingleApplicationInstance instance(*socketPath);
    switch (instance.passOn(command)) {
    case SingleApplicationInstance::Role::secondary:
        return 0;
    case SingleApplicationInstance::Role::unresponsive:
        std::fprintf(stderr, "[rezuror] already running, but it did not answer: %s\n",
                     qPrintable(instance.lastError()));
        return 1;
    default:
        std::fprintf(stderr, "[rezuror] %s\n", qPrintable(instance.lastError()));
        return 1;
    }
}

} // namespace

int RezurorApp::main(int argc, char** argv, const Composition& compose, const Teardown& teardown)
{
    if (const auto command = dictationCommandArgument(argc, argv)) {
        return passOnDictationCommand(argc, argv, *command);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("rezuror"));
    QApplication::setQuitOnLastWindowClosed(false);
    const UnixSignalQuitter quitter;

    if (const auto applicationIdentifier = AppLaunchConfiguration::currentApplicationIdentifier()) {
        QGuiApplication::setDesktopFileName(*applicationIdentifier);
    }

    std::unique_ptr<SingleApplicationInstance> instance;
    if (const auto socketPath = instanceSocketPath()) {
        instance = std::make_unique<SingleApplicationInstance>(*socketPath);
        instance->setWaitingNotice([] {
            std::fprintf(stderr, "[rezuror] already running and busy: waiting for it to answer\n");
        });
        switch (instance->start(std::chrono::seconds(3), urlArgument(QApplication::arguments()))) {
        case SingleApplicationInstance::Role::secondary:
            return 0;
        case SingleApplicationInstance::Role::unresponsive:
            std::fprintf(stderr, "[rezuror] already running, but it did not answer: %s\n",
                         qPrintable(instance->lastError()));
            return 1;
        case SingleApplicationInstance::Role::refused:
            std::fprintf(stderr, "[rezuror] %s\n", qPrintable(instance->lastError()));
            return 2;
        case SingleApplicationInstance::Role::unavailable:
            std::fprintf(stderr, "[rezuror] running without the single-instance socket: %s\n",
                         qPrintable(instance->lastError()));
            break;
        case SingleApplicationInstance::Role::primary:
            break;
        }
    }

    RezurorApp app;
    if (instance) {
        connect(instance.get(), &SingleApplicationInstance::reopenRequested, &app,
                &RezurorApp::handleReopen);
    }
    if (compose) {
        compose(app, instance.get());
    }
    app.launch();
    const int exitCode = QApplication::exec();
    // A quit leaves windows shown; they must go before the application does.
    if (teardown) {
        teardown();
    }
    return exitCode;
}

} // namespace rezuror
