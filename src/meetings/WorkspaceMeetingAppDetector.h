#pragma once

#include "meetings/MeetingAppDetecting.h"
#include "meetings/MeetingDetectionAppOption.h"

#include <QMetaObject>
#include <QObject>
#include <QSet>

#include <map>
#include <optional>
#include <vector>

namespace rezuror::platform {
class Workspace;
class WorkspaceApplicationEvents;
struct RunningApplication;
} // namespace rezuror::platform

namespace rezuror {

// The detector over the desktop's application events: each known meeting application is
// reported once when it launches or is activated, and again when it quits. Whether the user
// wants to hear of it is the controller's business.
class WorkspaceMeetingAppDetector final : public QObject, public MeetingAppDetecting {
    Q_OBJECT
public:
    using ApplicationIdentifierResolver = std::function<std::optional<QString>(const platform::RunningApplication&)>;
    using Clock = std::function<QDateTime()>;

    // Desktop id → display name of the six known meeting applications.
    static const std::map<QString, QString>& knownMeetingApps();
    // The table as options, by display name ignoring case, then by desktop id.
    static const std::vector<MeetingDetectionAppOption>& knownMeetingAppOptions();
    // The desktop id the workspace gives the application (the same for each of its packagings).
    static std::optional<QString> defaultApplicationIdentifierResolver(const platform::RunningApplication& application);

    // `workspace` gives the frontmost application when monitoring starts; none (as in a
    // unit-test run) skips that look.
    WorkspaceMeetingAppDetector(platform::WorkspaceApplicationEvents& events, platform::Workspace* workspace,
                                  std::map<QString, QString> knownApps = knownMeetingApps(),
                                  ApplicationIdentifierResolver resolver = defaultApplicationIdentifierResolver,
                                  Clock now = [] { return QDateTime::currentDateTimeUtc(); },
                                  QObject* parent = nullptr);
    ~WorkspaceMeetingAppDetector() override;

    void startMonitoring() override;
    void stopMonitoring() override;
    bool isMonitoring() const { return static_cast<bool>(launchObserverToken_); }

private:
    void handleLaunch(const QString& applicationIdentifier);
    void handleTermination(const QString& applicationIdentifier);
    std::optional<DetectedMeetingApp> record(const QString& applicationIdentifier) const;

    platform::WorkspaceApplicationEvents& events_;
    platform::Workspace* workspace_;
    std::map<QString, QString> knownMeetingApps_;
    ApplicationIdentifierResolver applicationIdentifierResolver_;
    Clock now_;
    // All three present while monitoring, none while idle.
    QMetaObject::Connection launchObserverToken_;
    QMetaObject::Connection activateObserverToken_;
    QMetaObject::Connection terminateObserverToken_;
    // Reported as launched and not yet as quit.
    QSet<QString> observedMeetingAppIdentifiers_;
};

} // namespace rezuror
