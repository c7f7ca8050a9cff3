#include "ui/RezurorProgram.h"

#include "app/BuildSettings.h"
#include "app/RezurorApp.h"
#include "app/SingleApplicationInstance.h"
#include "app/ZanCalmCanvas.h"
#include "platform/hotkeys/X11GlobalHotKeys.h"
#include "platform/updates/FeedSoftwareUpdateChecker.h"
#include "storage/AnalyticsClient.h"
#include "ui/AppCommands.h"
#include "ui/AppSettingsView.h"
#include "ui/CompositionRoot.h"
#include "ui/MenuBarMenu.h"
#include "ui/URLSchemeDesktopEntry.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cstdio>

namespace rezuror {

namespace {

// Placeholder content of the two root views until their subsystems supply them.
QWidget* calmView(const QString& text)
{
    auto* canvas = new ZanCalmCanvas;
    auto* layout = new QVBoxLayout(canvas);
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return canvas;
}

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
    std::unique_ptr<DictationServices> services;
    QNetworkAccessManager network;
    std::unique_ptr<platform::FeedSoftwareUpdateChecker> updater;
    std::unique_ptr<SystemAppSettingsOpener> opener;
    std::unique_ptr<AppCommands> commands;
    std::unique_ptr<MenuBarMenu> menu;
    MenuBarMenuState menuState;
    bool signInPending = false; // no sign-in flow exists yet in this build

    void routeURL(const QUrl& url)
    {
        if (acceptsAuthCallbackURL(url, signInPending)) {
            return; // handed to the sign-in manager once it exists
        }
        std::fprintf(stderr, "[rezuror] ignored an unexpected address\n");
    }

    void refreshMenu()
    {
        menuState.canCheckForUpdates = updater->canCheckForUpdates();
        menu->setState(menuState);
    }
};

void compose(RezurorApp& app, SingleApplicationInstance* instance, Program& program)
{
    const auto environment = processEnvironment();
    program.services = std::make_unique<DictationServices>(DictationServices::Inputs{
        app.standardDefaults(),
        program.hotKeys,
        std::nullopt,
        {environment.value(QStringLiteral("SUPABASE_URL")), BuildSettings::supabasePublishableKey(),
         BuildSettings::apiBaseURL(), BuildSettings::analyticsProjectKey(),
         BuildSettings::analyticsHost()}});

    const QString feed = platform::FeedSoftwareUpdateChecker::feedURLString(
        environment, BuildSettings::isDevelopmentBuild(), BuildSettings::updateFeedURL());
    platform::FeedSoftwareUpdateChecker::Configuration updates;
    QCoreApplication::setApplicationVersion(QStringLiteral(REZUROR_VERSION));
    updates.appVersion = QCoreApplication::applicationVersion();
    updates.feedURLString = feed;
    updates.isCustomFeed = feed != BuildSettings::updateFeedURL();
    updates.publicKey = QByteArray::fromBase64(BuildSettings::updatePublicKey().toLatin1());
    updates.installDirectory = QCoreApplication::applicationDirPath();
    program.updater =
        std::make_unique<platform::FeedSoftwareUpdateChecker>(updates, program.network);

    program.opener = std::make_unique<SystemAppSettingsOpener>(app.standardDefaults());
    program.commands = std::make_unique<AppCommands>(*program.opener);
    const bool gate = program.services->choices.authSessionManager ==
                      CompositionChoices::AuthSessionManagerKind::hostedBackend;
    program.menuState.requiresAuthGate = gate;
    program.opener->setRootViewProvider([&program, gate] {
        auto* view = new AppSettingsView(gate, calmView(QStringLiteral("Sign in to continue.")),
                                         calmView(QStringLiteral("rezuror")));
        program.commands->installShortcuts(*view);
        return view;
    });

    program.menu =
        std::make_unique<MenuBarMenu>(app.trayMenu(), [&program](MenuBarCommand command) {
            switch (command) {
            case MenuBarCommand::openSettings:
            case MenuBarCommand::chooseModel:
                program.opener->openAppSettings();
                break;
            case MenuBarCommand::checkForUpdates:
                program.updater->checkForUpdates();
                break;
            case MenuBarCommand::quit:
                QCoreApplication::quit();
                break;
            default:
                // Capture commands reach the dictation controller once it is connected.
                break;
            }
        });
    QObject::connect(program.updater.get(), &platform::FeedSoftwareUpdateChecker::statusChanged,
                     program.menu.get(), [&program] { program.refreshMenu(); });
    program.refreshMenu();
    program.updater->start();

    app.delegate().setHooks({[&program] { return program.opener->presentSettingsWindowIfNeeded(); },
                             [&program] {
                                 if (program.services->analyticsClient) {
                                     program.services->analyticsClient->flush();
                                 }
                             }});
    if (instance) {
        QObject::connect(instance, &SingleApplicationInstance::urlOpenRequested, &app,
                         [&program](const QUrl& url) { program.routeURL(url); });
    }
    if (const auto url = RezurorApp::urlArgument(QApplication::arguments())) {
        program.routeURL(*url);
    }

    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty()) {
        const auto installed = installURLSchemeDesktopEntry(
            QDir(dataHome).filePath(QStringLiteral("applications")),
            BuildSettings::bundleIdentifier(), QCoreApplication::applicationFilePath());
        if (!installed) {
            std::fprintf(stderr, "[rezuror] %s\n", qPrintable(installed.error()));
        }
    }
}

} // namespace

int runRezurorProgram(int argc, char** argv)
{
    std::unique_ptr<Program> program;
    return RezurorApp::main(argc, argv,
                            [&program](RezurorApp& app, SingleApplicationInstance* instance) {
                                program = std::make_unique<Program>();
                                compose(app, instance, *program);
                            });
}

} // namespace rezuror
