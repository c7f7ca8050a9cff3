#include "app/RezurorAppDelegate.h"

#include "app/AppLaunchConfiguration.h"
#include "app/ApplicationActivating.h"
#include "app/LaunchConfigurator.h"
#include "app/RezurorResourceBundle.h"
#include "app/UserDefaultsTaskbarPresentationPolicyStore.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>

namespace rezuror {

RezurorAppDelegate::RezurorAppDelegate(platform::UserDefaults& standardDefaults,
                                       ApplicationActivating& application, QObject* parent)
    : QObject(parent), standardDefaults_(standardDefaults), application_(application)
{
}

void RezurorAppDelegate::applicationDidFinishLaunching()
{
    const UserDefaultsTaskbarPresentationPolicyStore store(standardDefaults_);
    LaunchConfigurator::applyTaskbarPolicy(AppLaunchConfiguration::resolvedTaskbarPresentationPolicy(store),
                                        application_);

    // An installed program's icon is the one in the desktop's icon theme, by the name its
    // desktop entry gives it (the application identifier), so that windows, task switchers
    // and the menu show the same picture at every size; the bundle's picture serves a copy
    // that is not installed.
    const QString appIcon =
        QDir(RezurorResourceBundle::bundle()).filePath(QStringLiteral("AppIcon.svg"));
    QIcon bundleIcon;
    if (QFileInfo(appIcon).isFile()) {
        bundleIcon = QIcon(appIcon);
    }
    const auto identifier = AppLaunchConfiguration::currentApplicationIdentifier();
    const QIcon icon = identifier ? QIcon::fromTheme(*identifier, bundleIcon) : bundleIcon;
    if (!icon.isNull()) {
        application_.setApplicationIconImage(icon);
    }
    presentSettingsWindowIfNeeded();
}

bool RezurorAppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows) {
        presentSettingsWindowIfNeeded();
    }
    return !hasVisibleWindows;
}

void RezurorAppDelegate::applicationWillTerminate()
{
    if (hooks_.flushAnalytics) {
        hooks_.flushAnalytics();
    }
}

void RezurorAppDelegate::presentSettingsWindowIfNeeded()
{
    if (hooks_.presentSettingsWindowIfNeeded) {
        hooks_.presentSettingsWindowIfNeeded();
    }
}

} // namespace rezuror
