/*
 * Turns a settings page and the desktop names in $XDG_CURRENT_DESKTOP into a command line and
 * starts it. settingsCommand tries the desktop's own program first, then the volume control for
 * the sound pages, and depends on nothing but its arguments. canOpen and open both ask it with the
 * same environment, so they agree as long as the installed programs stay the same. Lookup and
 * launch go through the functions in Environment, which a caller can replace; system() fills them
 * for the real session.
 */
#include "audio/SystemSettingsOpener.h"

#include "platform/process/ChildProcessEnvironment.h"
#include "platform/process/ChildProcessRunner.h"

#include <QStandardPaths>

namespace rezuror {

// The interface's header only declares this destructor, so whatever derives from the interface
// needs this one definition to link.
SystemSettingsOpening::~SystemSettingsOpening() = default;

namespace {

// Compares whole list entries, ignoring case: "ubuntu:GNOME" matches "gnome", but an entry that
// merely contains a name does not. An unset or empty variable has no entries and matches nothing.
bool desktopIs(const QString& currentDesktop, std::initializer_list<const char*> names)
{
    // $XDG_CURRENT_DESKTOP is a colon-separated list, e.g. "ubuntu:GNOME".
    const QStringList parts = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        for (const char* name : names) {
            if (part.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
    }
    return false;
}

std::optional<QStringList> gnomeCommand(SystemSettingsOpener::Page page)
{
    using Page = SystemSettingsOpener::Page;
    switch (page) {
    case Page::microphonePrivacy:
        return QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("microphone")};
    case Page::notifications:
        return QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("notifications")};
    case Page::soundInput:
        return QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("sound")};
    case Page::accessibilityPrivacy:
        return QStringList{QStringLiteral("gnome-control-center"),
                           QStringLiteral("universal-access")};
    case Page::screenRecordingPrivacy:
        return QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("sound")};
    }
    // The switch has no default, so compilers can warn when a new page is not handled; a value
    // outside the enumeration ends up here.
    return std::nullopt;
}

std::optional<QStringList> plasmaCommand(SystemSettingsOpener::Page page)
{
    using Page = SystemSettingsOpener::Page;
    switch (page) {
    case Page::microphonePrivacy:
    case Page::soundInput:
    case Page::screenRecordingPrivacy:
        return QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio")};
    case Page::notifications:
        return QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")};
    case Page::accessibilityPrivacy:
        return QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_access")};
    }
    return std::nullopt;
}

std::optional<QStringList> xfceCommand(SystemSettingsOpener::Page page)
{
    using Page = SystemSettingsOpener::Page;
    switch (page) {
    case Page::notifications:
        return QStringList{QStringLiteral("xfce4-notifyd-config")};
    case Page::accessibilityPrivacy:
        return QStringList{QStringLiteral("xfce4-accessibility-settings")};
    // Having no value here does not end the search: settingsCommand still tries the volume control
    // for the sound pages.
    default:
        return std::nullopt;
    }
}

} // namespace

SystemSettingsOpener::Environment SystemSettingsOpener::Environment::system()
{
    Environment environment;
    environment.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    environment.programExists = [](const QString& program) {
        return !QStandardPaths::findExecutable(program).isEmpty();
    };
    environment.launch = [](const QString& program, const QStringList& arguments) {
        // The settings window outlives the request: started detached, with the session's
        // display and bus but none of this program's own variables or descriptors.
        platform::ChildProcessRequest request;
        // Resolved again at launch, since the program may have been removed after programExists
        // found it; in that case nothing is started.
        request.executablePath = QStandardPaths::findExecutable(program);
        if (request.executablePath.isEmpty()) {
            return;
        }
        request.arguments = arguments;
        request.environment = platform::ChildProcessEnvironment::desktopSession();
        (void)platform::ChildProcessRunner::startDetached(request);
    };
    return environment;
}

SystemSettingsOpener::SystemSettingsOpener() : SystemSettingsOpener(Environment::system())
{
}

SystemSettingsOpener::SystemSettingsOpener(Environment environment)
    : environment_(std::move(environment))
{
}

std::optional<QStringList>
SystemSettingsOpener::settingsCommand(Page page, const QString& currentDesktop,
                                      const std::function<bool(const QString&)>& programExists)
{
    std::optional<QStringList> command;
    // The first matching family wins, so a list naming both GNOME and KDE gets the GNOME command.
    // The other desktops in this group share GNOME's settings program here.
    if (desktopIs(currentDesktop, {"GNOME", "Unity", "Budgie", "Pantheon"})) {
        command = gnomeCommand(page);
    } else if (desktopIs(currentDesktop, {"KDE", "Plasma"})) {
        command = plasmaCommand(page);
    } else if (desktopIs(currentDesktop, {"XFCE"})) {
        command = xfceCommand(page);
    }
    // The first element is the program name, so each command list must have at least one element.
    // On XFCE, soundInput gives no command, and on GNOME the settings program may not be
    // installed; both cases go on to pavucontrol below.
    if (command && programExists(command->first())) {
        return command;
    }
    // Any desktop: the sound server's own volume control, on its input or output devices tab.
    if (programExists(QStringLiteral("pavucontrol"))) {
        if (page == Page::soundInput || page == Page::microphonePrivacy)
            return QStringList{QStringLiteral("pavucontrol"), QStringLiteral("--tab=4")};
        if (page == Page::screenRecordingPrivacy)
            return QStringList{QStringLiteral("pavucontrol"), QStringLiteral("--tab=3")};
    }
    // Reached for notifications and accessibility pages without a desktop program, and for every
    // page when pavucontrol is missing too.
    return std::nullopt;
}

bool SystemSettingsOpener::canOpen(Page page) const
{
    // Tests launch first because open does nothing without it, and calling an empty std::function
    // would throw.
    return environment_.launch &&
           settingsCommand(page, environment_.currentDesktop, environment_.programExists)
               .has_value();
}

void SystemSettingsOpener::open(Page page)
{
    const auto command =
        settingsCommand(page, environment_.currentDesktop, environment_.programExists);
    if (!command || !environment_.launch) {
        return;
    }
    // Splits the list into program and arguments: {"gnome-control-center", "sound"} launches the
    // first with {"sound"}, and a one-element Xfce command gets an empty argument list.
    environment_.launch(command->first(), command->mid(1));
}

} // namespace rezuror
