#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace rezuror::platform {

// Outcome of the last update check, with the texts the interface shows.
struct SoftwareUpdateLastResult {
    enum class Kind {
        failed,
        neverChecked,
        checking,
        permissionBlocked,
        updaterUnavailable,
        noUpdateFound,
        updateAvailable,
        installedUpdate,
    };
    Kind kind = Kind::neverChecked;
    // `failed`: what went wrong; `updateAvailable`: what was done with the update, when it
    // was downloaded; `updaterUnavailable`: why, when it is not the usual reason.
    QString message;

    static SoftwareUpdateLastResult failed(QString message)
    {
        return {Kind::failed, std::move(message)};
    }

    QString title() const;
    QString detail() const;

    friend bool operator==(const SoftwareUpdateLastResult&,
                           const SoftwareUpdateLastResult&) = default;
};

struct SoftwareUpdateStatus {
    QString appVersion;
    std::optional<QUrl> feedURL;
    bool isCustomFeed = false;
    bool automaticallyChecksForUpdates = false;
    std::optional<double> updateCheckInterval;
    bool canCheckForUpdates = false;
    // The install folder can be written by this process, so an update can replace it.
    bool isAppManagementPermissionGranted = true;
    std::optional<QDateTime> lastCheckedAt;
    SoftwareUpdateLastResult lastResult;
    // The newer version the last check found, and where to get it by hand.
    std::optional<QString> availableVersion;
    std::optional<QUrl> availableDownloadURL;

    // "Off", "On", or "On — every 4 hours".
    QString automaticChecksDescription() const;
    // "1 day", "90 minutes", "25 hours", "0 seconds", "-5 seconds".
    static QString formatDuration(double seconds);

    friend bool operator==(const SoftwareUpdateStatus&, const SoftwareUpdateStatus&) = default;
};

} // namespace rezuror::platform
