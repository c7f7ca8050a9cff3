#pragma once

#include "audio/MicrophoneInputDevice.h"

#include <QDateTime>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace rezuror {

class DictationMenuController;
class PulseAudioHardwareObserver;
class SerialQueue;

// The controller's microphone: the saved input and start settings, the route refresh's log,
// the level test with its runs and its one retry, and the observer of the sound server's
// hardware changes. It publishes through the controller, which owns it and alone calls it,
// on the GUI thread.
class DictationMicrophoneRuntime {
public:
    explicit DictationMicrophoneRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    void loadStartAndMicrophoneSettings();
    void setMicrophoneLevelTestMessage(const QString& message);
    bool tryStartMicrophoneLevelTest(int generation);
    void handleMicrophoneLevelTestStartFailure();
    void handleMicrophoneLevelTestLevel(int generation, double level);
    void retryMicrophoneLevelTestAfterNoSignal(int generation);
    void logMicrophoneRouteRefresh(const QString& reason, bool succeeded,
                                   const std::optional<QString>& targetInputID,
                                   std::optional<bool> isBluetooth);
    const MicrophoneInputDevice*
    listedMicrophoneInputDevice(const std::optional<QString>& id) const;

private:
    // The controller starts and stops the level test and installs the observer.
    friend class DictationMenuController;

    DictationMenuController& controller_;
    // A level test counts its runs: a pending start, retry or level of an older run is
    // dropped.
    int microphoneLevelTestGeneration_ = 0;
    bool isMicrophoneLevelTestStartPending_ = false;
    bool isMicrophoneLevelTestRetryPending_ = false;
    bool hasRetriedCurrentMicrophoneLevelTest_ = false;
    std::optional<QDateTime> microphoneLevelTestStartedAt_;
    // The levels of the run's latest buffers, for as long as the no-signal judgement looks
    // back: speech has pauses between its words, and one quiet buffer is no silent microphone.
    std::deque<std::pair<QDateTime, double>> recentMicrophoneLevelTestLevels_;
    // The observer reports on its own queue; declared after it so that it goes first.
    std::shared_ptr<SerialQueue> pulseAudioHardwareObserverQueue_;
    std::shared_ptr<PulseAudioHardwareObserver> pulseAudioHardwareObserver_;
};

} // namespace rezuror
