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

    const QString appIcon =
        QDir(RezurorResourceBundle::bundle()).filePath(QStringLiteral("AppIcon.svg"));
    if (QFileInfo(appIcon).isFile()) {
        const QIcon icon(appIcon);
        if (!icon.isNull()) {
            application_.setApplicationIconImage(icon);
        }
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
