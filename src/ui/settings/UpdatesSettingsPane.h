#pragma once

#include "platform/updates/SoftwareUpdateStatus.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace rezuror {

namespace platform {
class SoftwareUpdateChecking;
}

// The "Updates" settings pane: what the update checker knows, read only (the running
// version, the feed in use and whether the environment overrode it, the automatic checks,
// the last check and its result, whether the install folder can take an update), and
// "Check now". It keeps nothing: every redraw reads the checker's status once.
class UpdatesSettingsPane final : public QWidget {
    Q_OBJECT
public:
    // The pane redraws whenever the checker (the program's feed checker) publishes.
    explicit UpdatesSettingsPane(platform::SoftwareUpdateChecking& softwareUpdateChecker,
                                 QWidget* parent = nullptr);

    // The name of the updater in the pane's texts.
    static const QString updaterName;
    // "Not yet", or the time of the last check in the user's medium date and short time.
    static QString lastCheckedText(const platform::SoftwareUpdateStatus& status);

    struct StatusRow {
        QString title;
        QString value;
        QString detail;
        bool operator==(const StatusRow&) const = default;
    };
    // The five rows, in order: feed, automatic checks, last checked, last result, install
    // folder.
    static std::vector<StatusRow> statusRows(const platform::SoftwareUpdateStatus& status);

private:
    void render();

    platform::SoftwareUpdateChecking& softwareUpdateChecker_;
    QLabel* title_ = nullptr;
    QLabel* feedKind_ = nullptr;
    QPushButton* checkNow_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::vector<QLabel*> rowValues_;
    std::vector<QLabel*> rowDetails_;
    QLabel* permissionNote_ = nullptr;
    // Why this copy cannot check at all (no update feed, not an installed copy); shown in
    // place of "Check now".
    QLabel* unavailableNote_ = nullptr;
};

} // namespace rezuror
