/*
 * Turns the desktop's launch, activation and termination events into callbacks for known meeting
 * applications. Each event is resolved to an application id, which record() looks up in the table
 * of known apps; unknown ids are dropped there. The set of observed ids, shared by both handlers,
 * keeps repeated activations from being reported again until the application quits or monitoring
 * stops.
 */
#include "meetings/WorkspaceMeetingAppDetector.h"

#include "platform/workspace/Workspace.h"
#include "platform/workspace/WorkspaceApplicationEvents.h"

#include <algorithm>

namespace rezuror {

MeetingAppDetecting::~MeetingAppDetecting() = default;

const std::map<QString, QString>& WorkspaceMeetingAppDetector::knownMeetingApps()
{
    // Keyed by the desktop id each application goes by, whichever packaging runs.
    static const std::map<QString, QString> table = {
        {QStringLiteral("zoom"), QStringLiteral("Zoom")},
        {QStringLiteral("teams-for-linux"), QStringLiteral("Microsoft Teams")},
        {QStringLiteral("teams"), QStringLiteral("Microsoft Teams (classic)")},
        {QStringLiteral("webex"), QStringLiteral("Webex")},
        {QStringLiteral("discord"), QStringLiteral("Discord")},
        {QStringLiteral("slack"), QStringLiteral("Slack")},
    };
    return table;
}

const std::vector<MeetingDetectionAppOption>& WorkspaceMeetingAppDetector::knownMeetingAppOptions()
{
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const std::vector<MeetingDetectionAppOption> options = [] {
        std::vector<MeetingDetectionAppOption> result;
        for (const auto& [applicationIdentifier, displayName] : knownMeetingApps())
            result.push_back({applicationIdentifier, displayName});
        // Ids are unique map keys, so the tie-break gives one fixed order: Discord, Microsoft
        // Teams, Microsoft Teams (classic), Slack, Webex, Zoom.
        std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
            const int byName = a.displayName.compare(b.displayName, Qt::CaseInsensitive);
            return byName != 0 ? byName < 0 : a.applicationIdentifier < b.applicationIdentifier;
        });
        return result;
    }();
    return options;
}

std::optional<QString>
WorkspaceMeetingAppDetector::defaultApplicationIdentifierResolver(const platform::RunningApplication& application)
{
    return application.applicationIdentifier();
}

WorkspaceMeetingAppDetector::WorkspaceMeetingAppDetector(platform::WorkspaceApplicationEvents& events,
                                                             platform::Workspace* workspace,
                                                             std::map<QString, QString> knownApps,
                                                             ApplicationIdentifierResolver resolver, Clock now,
                                                             QObject* parent)
    : QObject(parent), events_(events), workspace_(workspace), knownMeetingApps_(std::move(knownApps)),
      applicationIdentifierResolver_(std::move(resolver)), now_(std::move(now))
{
}

WorkspaceMeetingAppDetector::~WorkspaceMeetingAppDetector()
{
    // This calls into events_, even if monitoring was never started, so the event source must
    // outlive the detector.
    stopMonitoring();
}

void WorkspaceMeetingAppDetector::startMonitoring()
{
    // A second start while monitoring changes nothing; connecting again would have each event
    // handled twice.
    if (launchObserverToken_ || activateObserverToken_ || terminateObserverToken_)
        return;
    observedMeetingAppIdentifiers_.clear();
    const auto observe = [this](void (platform::WorkspaceApplicationEvents::*signal)(const platform::RunningApplication&),
                                void (WorkspaceMeetingAppDetector::*handler)(const QString&)) {
        // Queued: the handling runs on a later turn, never inside the event source.
        return connect(
            &events_, signal, this,
            [this, handler](const platform::RunningApplication& application) {
                // An application the resolver gives no id for is ignored.
                if (const auto applicationIdentifier = applicationIdentifierResolver_(application))
                    (this->*handler)(*applicationIdentifier);
            },
            Qt::QueuedConnection);
    };
    launchObserverToken_ = observe(&platform::WorkspaceApplicationEvents::applicationLaunched,
                                   &WorkspaceMeetingAppDetector::handleLaunch);
    // Activation shares the launch handler, so an application that was already running when
    // monitoring began is reported once the user switches to it.
    activateObserverToken_ = observe(&platform::WorkspaceApplicationEvents::applicationActivated,
                                     &WorkspaceMeetingAppDetector::handleLaunch);
    terminateObserverToken_ = observe(&platform::WorkspaceApplicationEvents::applicationTerminated,
                                      &WorkspaceMeetingAppDetector::handleTermination);
    // The connections are made first, so an event raised as soon as watching begins already has a
    // receiver.
    events_.startWatching();
    // A meeting application already in front is reported without waiting for an event.
    if (workspace_) {
        if (const auto frontmost = workspace_->frontmostApplication()) {
            // This path is a direct call, not a queued one: onMeetingAppLaunched can run before
            // startMonitoring returns, so it has to be set beforehand.
            if (const auto applicationIdentifier = applicationIdentifierResolver_(*frontmost))
                handleLaunch(*applicationIdentifier);
        }
    }
}

void WorkspaceMeetingAppDetector::stopMonitoring()
{
    for (QMetaObject::Connection* token : {&launchObserverToken_, &activateObserverToken_, &terminateObserverToken_}) {
        if (*token) {
            disconnect(*token);
            *token = {};
        }
    }
    events_.stopWatching();
    // Forgetting the ids lets the next start report an application that is still running.
    observedMeetingAppIdentifiers_.clear();
}

std::optional<DetectedMeetingApp> WorkspaceMeetingAppDetector::record(const QString& applicationIdentifier) const
{
    const auto known = knownMeetingApps_.find(applicationIdentifier);
    if (known == knownMeetingApps_.end())
        return std::nullopt;
    // The clock is read when the event is handled, which for queued events is slightly later than
    // when it was raised.
    return DetectedMeetingApp{applicationIdentifier, known->second, now_()};
}

void WorkspaceMeetingAppDetector::handleLaunch(const QString& applicationIdentifier)
{
    const auto app = record(applicationIdentifier);
    if (!app || observedMeetingAppIdentifiers_.contains(applicationIdentifier))
        return;
    // Inserted before the callback, so a callback that leads back here for the same id does not
    // report it twice.
    observedMeetingAppIdentifiers_.insert(applicationIdentifier);
    if (onMeetingAppLaunched)
        onMeetingAppLaunched(*app);
}

void WorkspaceMeetingAppDetector::handleTermination(const QString& applicationIdentifier)
{
    const auto app = record(applicationIdentifier);
    if (!app)
        return;
    // No earlier launch report is required: an application that sat in the background since before
    // monitoring began is still reported when it quits. Removing the id lets a relaunch be
    // reported anew.
    observedMeetingAppIdentifiers_.remove(applicationIdentifier);
    if (onMeetingAppTerminated)
        onMeetingAppTerminated(*app);
}

} // namespace rezuror
