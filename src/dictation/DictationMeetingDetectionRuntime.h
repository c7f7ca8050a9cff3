#pragma once

#include "meetings/DetectedMeetingApp.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>

class QThreadPool;

namespace rezuror {

class DictationMenuController;

// The controller's meeting detection: the detector's reports, the wait for a detected
// application to use audio, and what confirmed audio use leads to. Its preferences are
// published by the controller (MeetingDetectionState); the controller owns it and alone calls
// it, on the GUI thread.
class DictationMeetingDetectionRuntime {
public:
    explicit DictationMeetingDetectionRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    // Loads the preferences and connects the detector and the launch prompt.
    void configureMeetingDetection();
    // The controller's end: no wait acts any more, and an audio query still running answers
    // no one.
    void endAudioActivityWaits();
    void persistMeetingDetectionSettings();
    void handleMeetingAppLaunched(const DetectedMeetingApp& app);
    void handleMeetingAppTerminated(const DetectedMeetingApp& app);
    void beginMeetingAudioActivityMonitoring(const DetectedMeetingApp& app);
    void cancelMeetingAudioActivityMonitoring(const DetectedMeetingApp& app);
    void cancelAllMeetingAudioActivityMonitoring();
    void handleMeetingAudioActivityDetected(const DetectedMeetingApp& app);
    bool hasRunningMeetingAppInstance(const QSet<QString>& applicationIdentifiers) const;
    static QString meetingDetectionMonitorKey(const QString& applicationIdentifier);

private:
    // The controller tells whether a wait runs for an application.
    friend class DictationMenuController;
    struct MeetingAudioActivityWait;

    void monitorMeetingAudioActivity(const std::shared_ptr<MeetingAudioActivityWait>& wait);
    void queryMeetingAudioActivity(const std::shared_ptr<MeetingAudioActivityWait>& wait,
                                   bool confirming);
    void finishMeetingAudioActivityWait(const std::shared_ptr<MeetingAudioActivityWait>& wait);

    DictationMenuController& controller_;
    std::map<QString, std::shared_ptr<MeetingAudioActivityWait>> audioActivityWaits_;
    std::map<QString, QUuid> audioActivityWaitTokens_;
    // The sound server's answers take up to a second; they never hold up the GUI thread.
    QThreadPool* audioActivityQueries_ = nullptr;
};

} // namespace rezuror
