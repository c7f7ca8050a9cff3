/*
 * Turns the outcome of an update check and the automatic-check settings into the English texts the
 * interface shows. title and detail both switch on kind: title gives a fixed short label, detail a
 * sentence that can come from message. automaticChecksDescription builds its interval text with
 * formatDuration. None of these methods changes any state.
 */
#include "platform/updates/SoftwareUpdateStatus.h"

#include "platform/foundation/CountedText.h"

#include <cmath>

namespace rezuror::platform {

// The switch has no default, so a compiler can warn when a new Kind lacks a label; the empty
// string after it is reached only by a value outside the enumerators.
QString SoftwareUpdateLastResult::title() const
{
    switch (kind) {
    case Kind::failed:
        return QStringLiteral("Check failed");
    case Kind::neverChecked:
        return QStringLiteral("Never checked");
    case Kind::checking:
        return QStringLiteral("Checking now");
    case Kind::permissionBlocked:
        return QStringLiteral("Permission needed");
    case Kind::updaterUnavailable:
        return QStringLiteral("Updater unavailable");
    case Kind::noUpdateFound:
        return QStringLiteral("Up to date");
    case Kind::updateAvailable:
        return QStringLiteral("Update available");
    case Kind::installedUpdate:
        return QStringLiteral("Update installed");
    }
    return {};
}

// A non-empty message replaces the stock sentence for failed, updaterUnavailable and
// updateAvailable; the other kinds ignore it, so text stored with them is not returned here.
QString SoftwareUpdateLastResult::detail() const
{
    switch (kind) {
    case Kind::failed:
        return message.isEmpty() ? QStringLiteral("The updater could not complete the check.")
                                 : message;
    case Kind::neverChecked:
        return QStringLiteral("No update check has run in this app session.");
    case Kind::checking:
        return QStringLiteral("The updater is checking the update feed.");
    case Kind::permissionBlocked:
        return QStringLiteral("The install folder is not writable, so rezuror cannot replace "
                              "itself. Download the new version from the update page instead.");
    case Kind::updaterUnavailable:
        return message.isEmpty()
                   ? QStringLiteral(
                         "Update checks are only available from an installed copy of the app.")
                   : message;
    case Kind::noUpdateFound:
        return QStringLiteral("The update feed lists no newer version than this one.");
    case Kind::updateAvailable:
        return message.isEmpty() ? QStringLiteral("The update feed lists a newer version.")
                                 : message;
    case Kind::installedUpdate:
        return QStringLiteral("A verified update was installed; restart rezuror to use it.");
    }
    return {};
}

QString SoftwareUpdateStatus::formatDuration(double seconds)
{
    // Infinity and NaN have no integer value, so they must leave before the cast below.
    if (!std::isfinite(seconds)) {
        return QStringLiteral("an unknown interval");
    }
    const auto whole = static_cast<long long>(std::round(seconds));
    auto unit = [](long long count, const char* singular, const char* plural) {
        return countedText(count, QLatin1String(singular), QLatin1String(plural));
    };
    if (whole < 0) {
        return QStringLiteral("%1 seconds").arg(whole);
    }
    // A unit is used only when it divides the count evenly: 14400 gives 4 hours, while 5400 falls
    // through to 90 minutes. The lower bounds keep 0, which every unit divides, from reading as 0
    // days.
    if (whole >= 86400 && whole % 86400 == 0) {
        return unit(whole / 86400, "day", "days");
    }
    if (whole >= 3600 && whole % 3600 == 0) {
        return unit(whole / 3600, "hour", "hours");
    }
    if (whole >= 60 && whole % 60 == 0) {
        return unit(whole / 60, "minute", "minutes");
    }
    return unit(whole, "second", "seconds");
}

QString SoftwareUpdateStatus::automaticChecksDescription() const
{
    if (!automaticallyChecksForUpdates) {
        return QStringLiteral("Off");
    }
    if (!updateCheckInterval) {
        return QStringLiteral("On");
    }
    return QStringLiteral("On \u2014 every ") + formatDuration(*updateCheckInterval);
}

} // namespace rezuror::platform
