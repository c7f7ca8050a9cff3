// The microphone as the settings and status see it: which devices exist, which one capture
// uses, the observer that re-routes when devices change, the level test and the diagnostics.
#include "dictation/DictationMenuController.h"

#include "audio/PulseAudioHardwareObserver.h"
#include "audio/MicrophoneInputDeviceManaging.h"
#include "audio/MicrophoneInputQualityAnalyzer.h"
#include "audio/MicrophoneInputSettingsStoring.h"
#include "audio/MicrophoneLevelTesting.h"
#include "audio/RecordingFeedbackMonitoring.h"
#include "audio/SerialQueue.h"
#include "dictation/DiagnosticsText.h"
#include "meetings/SilenceAutoStopSettingsStoring.h"
#include "onboarding/OnboardingChecklistProgressStoring.h"
#include "platform/audio/AudioHardware.h"
#include "storage/ObservabilitySignalLogging.h"
#include "storage/RawValues.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>

#include <algorithm>

namespace rezuror {

using namespace diagnostics_text;

namespace {

// The bound is inclusive: a level of 0.03 counts as signal, 0.029 does not.
constexpr double levelTestSignalThreshold = 0.03;
// The meter holds the loudest buffer of this long: one buffer is a few milliseconds, and the
// quiet ones inside a word would show speech far below the level it is spoken at.
constexpr qint64 levelTestMeterHoldMilliseconds = 300;

QString listeningText(const QString& deviceName)
{
    return QStringLiteral("Listening on ") + deviceName + QChar(0x2026);
}

bool isContinuityCapture(const MicrophoneInputDevice& device)
{
    return device.transportType == platform::AudioTransportType::continuityCaptureWired ||
           device.transportType == platform::AudioTransportType::continuityCaptureWireless;
}

} // namespace

void DictationMicrophoneRuntime::loadStartAndMicrophoneSettings()
{
    // The analyzer is created before any routing is done, and the stored preference is loaded
    // before it too, because the refresh below compares that preference with the listed devices.
    controller_.recordingFeedback_.microphoneInputQualityAnalyzer_ =
        std::make_shared<MicrophoneInputQualityAnalyzer>();
    const SilenceAutoStopSettings silence =
        controller_.dependencies_.silenceAutoStopSettingsStore->loadSilenceAutoStopSettings();
    controller_.dictationSilenceAutoStopSeconds_ = silence.dictationSilenceAutoStopSeconds;
    controller_.notesSilenceAutoStopSeconds_ = silence.notesSilenceAutoStopSeconds;
    controller_.preferredMicrophoneInputID_ =
        controller_.dependencies_.microphoneInputSettingsStore->loadPreferredMicrophoneInputID();
    // Routing first, so that the observer's first report has something to compare with.
    controller_.refreshMicrophoneInputRouting(QStringLiteral("startup"));
    controller_.configurePulseAudioHardwareObserverIfNeeded();
}

// Looks an id up in the list of the last refresh. An absent id and an unlisted one both give null.
// The pointer points into that list, so it must not be kept across refreshMicrophoneInputRouting,
// which replaces the list.
const MicrophoneInputDevice*
DictationMicrophoneRuntime::listedMicrophoneInputDevice(const std::optional<QString>& id) const
{
    if (!id)
        return nullptr;
    for (const MicrophoneInputDevice& device : controller_.availableMicrophoneInputDevices_)
        if (device.id == *id)
            return &device;
    return nullptr;
}

// Reads the devices anew, then derives the active input, the warning, the test message and the
// monitor's link from them. The active input follows the system default; the user's choice only
// sets the warning, the link and, through selectedMicrophoneCaptureInputID, the capture target.
// Without a reason the refresh is done but not logged.
void DictationMenuController::refreshMicrophoneInputRouting(const std::optional<QString>& reason)
{
    std::vector<MicrophoneInputDevice> devices =
        dependencies_.microphoneInputDeviceManager->availableInputDevices();
    if (devices.empty() && isRunningUnitTests_)
        devices.push_back({QStringLiteral("test-microphone"), QStringLiteral("Test Microphone"),
                           true, std::nullopt});
    availableMicrophoneInputDevices_ = std::move(devices);

    auto& monitor = *dependencies_.recordingFeedbackMonitor;
    // With no device the active id is cleared but the preferred one is kept, so the user's choice
    // holds again as soon as that device returns.
    if (availableMicrophoneInputDevices_.empty()) {
        monitor.disconnect();
        activeMicrophoneInputID_.reset();
        microphoneInputWarningMessage_ = noMicrophoneInputDeviceText;
        if (isMicrophoneLevelTestActive_)
            microphoneLevelTestMessage_ = noMicrophoneInputDeviceText;
        if (reason)
            microphone_.logMicrophoneRouteRefresh(*reason, false, preferredMicrophoneInputID_,
                                                  std::nullopt);
        emit microphoneStateChanged();
        return;
    }

    const std::optional<QString> defaultID =
        dependencies_.microphoneInputDeviceManager->defaultInputDeviceID();
    // The default may be absent or not in the list. The first listed device then stands in, which
    // is why the empty list had to be handled before this point.
    const MicrophoneInputDevice* active = microphone_.listedMicrophoneInputDevice(defaultID);
    if (!active)
        active = &availableMicrophoneInputDevices_.front();
    const MicrophoneInputDevice* preferred =
        microphone_.listedMicrophoneInputDevice(preferredMicrophoneInputID_);
    activeMicrophoneInputID_ = active->id;
    // The old warning is dropped first, so it disappears once the preferred device is back. With
    // the preferred device gone and "Built-in" active, the text reads "Preferred microphone
    // unavailable. Fell back to Built-in."
    microphoneInputWarningMessage_.reset();
    if (preferredMicrophoneInputID_ && !preferred)
        microphoneInputWarningMessage_ =
            QStringLiteral("Preferred microphone unavailable. Fell back to ") + active->name +
            QStringLiteral(".");
    // While a start is pending the message still says that the test is starting; a refresh in that
    // time must not claim that it already listens.
    if (isMicrophoneLevelTestActive_ && !microphone_.isMicrophoneLevelTestStartPending_)
        microphoneLevelTestMessage_ = listeningText(selectedMicrophoneCaptureInputName());

    // A remote microphone drops its link when nobody records; keep it only while it is the
    // one the user chose.
    if (preferred && isContinuityCapture(*preferred))
        monitor.keepConnected(preferred->id);
    else
        monitor.disconnect();

    // The logged target is the device a capture would use, the preferred one if listed. The
    // Bluetooth flag describes the active device, so the two can refer to different microphones.
    if (reason)
        microphone_.logMicrophoneRouteRefresh(*reason, true, preferred ? preferred->id : active->id,
                                              isBluetooth(*active));
    emit microphoneStateChanged();
}

// The active id and the warning are read from the controller here, not passed in, so a caller must
// update both before it logs.
void DictationMicrophoneRuntime::logMicrophoneRouteRefresh(
    const QString& reason, bool succeeded, const std::optional<QString>& targetInputID,
    std::optional<bool> isBluetooth)
{
    controller_.dependencies_.observabilitySignalLogger->logMicrophoneEvent(
        MicrophoneObservabilityAction::routeRefresh,
        succeeded ? MicrophoneObservabilityStatus::success : MicrophoneObservabilityStatus::failed,
        reason, controller_.preferredMicrophoneInputID_, controller_.activeMicrophoneInputID_,
        targetInputID, isBluetooth, false, controller_.microphoneInputWarningMessage_);
    controller_.publishObservabilitySignalEvents();
}

// Does its work once: a second call finds the observer and returns. Unit tests and a controller
// without audio hardware get no observer, and their routing changes only through direct refreshes.
void DictationMenuController::configurePulseAudioHardwareObserverIfNeeded()
{
    if (microphone_.pulseAudioHardwareObserver_ || isRunningUnitTests_ ||
        !dependencies_.audioHardware)
        return;
    // The queue is made first and kept in the runtime, because the observer is handed a reference
    // to it and not a share in its ownership.
    microphone_.pulseAudioHardwareObserverQueue_ =
        std::make_shared<SerialQueue>(PulseAudioHardwareObserver::queueLabel());
    auto observer = std::make_shared<PulseAudioHardwareObserver>(
        *dependencies_.audioHardware, *microphone_.pulseAudioHardwareObserverQueue_);
    const QPointer<DictationMenuController> self(this);
    observer->setOnChange([self] {
        // On the observer's queue: the controller is reached only on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                // The controller may be destroyed between the posting and the running of this
                // call, so the guarded pointer is tested here, on the thread that uses it.
                if (self)
                    self->scheduleMicrophoneHardwareRefresh();
            },
            Qt::QueuedConnection);
    });
    // The callback is set before the start, so that no change reported from the first moment on is
    // lost.
    observer->start();
    microphone_.pulseAudioHardwareObserver_ = std::move(observer);
}

QString DictationMenuController::activeMicrophoneInputName() const
{
    const MicrophoneInputDevice* device =
        microphone_.listedMicrophoneInputDevice(activeMicrophoneInputID_);
    return device ? device->name : QStringLiteral("Unavailable");
}

// The device a capture records from: the preferred one while it is listed, else the active one.
// With "usb" preferred and "built-in" the system default, this gives "usb" while the active input
// stays "built-in"; unplug "usb" and the next refresh makes both "built-in".
std::optional<QString> DictationMenuController::selectedMicrophoneCaptureInputID() const
{
    if (microphone_.listedMicrophoneInputDevice(preferredMicrophoneInputID_))
        return preferredMicrophoneInputID_;
    return activeMicrophoneInputID_;
}

QString DictationMenuController::selectedMicrophoneCaptureInputName() const
{
    const MicrophoneInputDevice* device =
        microphone_.listedMicrophoneInputDevice(selectedMicrophoneCaptureInputID());
    return device ? device->name : QStringLiteral("Unavailable");
}

void DictationMenuController::setPreferredMicrophoneInputID(const QString& id)
{
    // An id that is not listed is ignored before anything is stopped or saved, so a stale menu
    // entry cannot replace a working preference.
    if (!microphone_.listedMicrophoneInputDevice(id))
        return;
    // The tester was started with the old device id, so a running test is stopped before the
    // switch and started again after it. The flag has to be read first, because the stop clears
    // it.
    const bool wasTesting = isMicrophoneLevelTestActive_;
    if (wasTesting)
        stopMicrophoneLevelTest();
    // The new id is set before the refresh, which reads it to work out the warning and the link.
    preferredMicrophoneInputID_ = id;
    dependencies_.microphoneInputSettingsStore->savePreferredMicrophoneInputID(id);
    refreshMicrophoneInputRouting(QStringLiteral("preferred-input-changed"));
    if (wasTesting)
        startMicrophoneLevelTest();
    refreshDictationUXStateForAvailability();
}

// Announces only a real change of the text. Methods that change further fields along with the
// message write it directly and emit once for all of them.
void DictationMicrophoneRuntime::setMicrophoneLevelTestMessage(const QString& message)
{
    if (controller_.microphoneLevelTestMessage_ == message)
        return;
    controller_.microphoneLevelTestMessage_ = message;
    emit controller_.microphoneStateChanged();
}

void DictationMenuController::startMicrophoneLevelTest()
{
    // Stopping first ends a running test and raises the generation, so that a deferred start, a
    // retry or a late level of the earlier run is recognised as old.
    stopMicrophoneLevelTest();
    refreshMicrophoneInputRouting(QStringLiteral("level-test-start"));
    if (availableMicrophoneInputDevices_.empty()) {
        // The refresh writes this message only for an active test, and the stop above has just
        // ended it, so it is set here.
        microphone_.setMicrophoneLevelTestMessage(noMicrophoneInputDeviceText);
        handleStartupFailure(noMicrophoneInputDeviceText, QStringLiteral("Open Sound Input"),
                             ReadyCheckAction::openSoundInputSettings);
        return;
    }
    microphoneLevelTestLevel_ = 0;
    microphone_.hasRetriedCurrentMicrophoneLevelTest_ = false;
    microphone_.microphoneLevelTestStartedAt_.reset();
    microphone_.recentMicrophoneLevelTestLevels_.clear();
    // Taken after the stop, so it is the number of this new run. The start and the level callbacks
    // carry it and are dropped once it no longer matches.
    const int generation = microphone_.microphoneLevelTestGeneration_;
    // Unit tests start at once, without the event loop, so the outcome is there when this method
    // returns.
    if (isRunningUnitTests_) {
        if (!microphone_.tryStartMicrophoneLevelTest(generation))
            microphone_.handleMicrophoneLevelTestStartFailure();
        return;
    }
    // The test counts as active before the tester runs, so that the view can already offer to stop
    // it. The pending flag tells this stage from real listening.
    isMicrophoneLevelTestActive_ = true;
    microphone_.isMicrophoneLevelTestStartPending_ = true;
    microphone_.setMicrophoneLevelTestMessage(QStringLiteral("Starting microphone level test") +
                                              QChar(0x2026));
    emit microphoneStateChanged();
    QTimer::singleShot(0, this, [this, generation] {
        // A stop in between started a new run; this start belongs to the old one.
        if (generation != microphone_.microphoneLevelTestGeneration_)
            return;
        refreshMicrophoneInputRouting(QStringLiteral("level-test-start-route-refresh"));
        // The generation is checked again because the refresh emits a signal, and a slot connected
        // to it may have stopped or restarted the test.
        if (generation == microphone_.microphoneLevelTestGeneration_ &&
            !microphone_.tryStartMicrophoneLevelTest(generation))
            microphone_.handleMicrophoneLevelTestStartFailure();
        microphone_.isMicrophoneLevelTestStartPending_ = false;
    });
}

// Starts the tester on the capture target and, if that works, marks the test as active. Both the
// first start and the retry come through here. On failure it changes nothing and returns false;
// the caller then runs handleMicrophoneLevelTestStartFailure.
bool DictationMicrophoneRuntime::tryStartMicrophoneLevelTest(int generation)
{
    const QPointer<DictationMenuController> self(&controller_);
    const bool started = controller_.dependencies_.microphoneLevelTester->start(
        controller_.selectedMicrophoneCaptureInputID(), [self, generation](double level) {
            // The tester can outlast the controller's interest in it, so the callback holds a
            // guarded pointer and the generation, not a bare reference.
            if (self)
                self->microphone_.handleMicrophoneLevelTestLevel(generation, level);
        });
    if (!started)
        return false;
    controller_.isMicrophoneLevelTestActive_ = true;
    controller_.microphoneLevelTestMessage_ =
        listeningText(controller_.selectedMicrophoneCaptureInputName());
    emit controller_.microphoneStateChanged();
    // Only the first successful start is recorded in the checklist; later ones skip the save and
    // the signal.
    if (!controller_.onboardingChecklistProgress_.hasRunMicrophoneLevelTest) {
        controller_.onboardingChecklistProgress_.hasRunMicrophoneLevelTest = true;
        controller_.dependencies_.onboardingChecklistProgressStore->saveOnboardingChecklistProgress(
            controller_.onboardingChecklistProgress_);
        emit controller_.settingsChanged();
    }
    return true;
}

void DictationMicrophoneRuntime::handleMicrophoneLevelTestStartFailure()
{
    // Clearing the flag also makes handleMicrophoneLevelTestLevel drop any level that still
    // arrives, since the generation is not raised here.
    controller_.isMicrophoneLevelTestActive_ = false;
    const QString message = QStringLiteral("Couldn't start microphone level test.");
    controller_.microphoneLevelTestMessage_ = message;
    emit controller_.microphoneStateChanged();
    controller_.handleStartupFailure(message, QStringLiteral("Open Sound Input"),
                                     ReadyCheckAction::openSoundInputSettings);
}

// Also runs when no test is active, as every start calls it. It resets the state fully, including
// the retry count, so the next test gets a retry of its own.
void DictationMenuController::stopMicrophoneLevelTest()
{
    ++microphone_.microphoneLevelTestGeneration_;
    microphone_.isMicrophoneLevelTestStartPending_ = false;
    microphone_.isMicrophoneLevelTestRetryPending_ = false;
    dependencies_.microphoneLevelTester->stop();
    isMicrophoneLevelTestActive_ = false;
    microphoneLevelTestLevel_ = 0;
    microphone_.hasRetriedCurrentMicrophoneLevelTest_ = false;
    // A caller that wants another text must set it after the stop, because this one overwrites it.
    microphoneLevelTestMessage_ = QStringLiteral("Ready to test microphone input.");
    emit microphoneStateChanged();
}

// Takes each level of the running test and derives two maxima from the recent ones: one over the
// grace time decides whether there is signal, one over the last 300 ms feeds the meter. Silence
// leads to one retry and after that to a lasting hint, which gives way again once a level reaches
// the threshold.
void DictationMicrophoneRuntime::handleMicrophoneLevelTestLevel(int generation, double level)
{
    if (generation != microphoneLevelTestGeneration_ || !controller_.isMicrophoneLevelTestActive_)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The clock starts with the first level and not with the start call, so a device that is slow
    // to open does not use up its grace time.
    if (!microphoneLevelTestStartedAt_)
        microphoneLevelTestStartedAt_ = now;
    const double elapsed = static_cast<double>(microphoneLevelTestStartedAt_->msecsTo(now)) / 1000.0;
    const double graceSeconds = controller_.isRunningUnitTests_ ? 0.05 : 1.2;
    // No signal means nothing reached the threshold for a whole grace time, as at the start.
    auto& recent = recentMicrophoneLevelTestLevels_;
    recent.emplace_back(now, level);
    // Levels older than the grace time, 1200 ms outside unit tests, leave from the front. The one
    // just added has age zero and stays, so the maxima always include the current level.
    while (!recent.empty() && recent.front().first.msecsTo(now) > graceSeconds * 1000.0)
        recent.pop_front();
    double heard = 0;
    double held = 0;
    // Example: a level of 0.2 came 500 ms ago and 0.01 comes now. The heard value is 0.2, so the
    // message stays at listening, while the held value is 0.01 and the meter has already fallen.
    for (const auto& [at, each] : recent) {
        heard = std::max(heard, each);
        if (at.msecsTo(now) <= levelTestMeterHoldMilliseconds)
            held = std::max(held, each);
    }
    controller_.microphoneLevelTestLevel_ = held;
    // Silence is not judged before the grace time is over: at 0.8 s a quiet input still shows as
    // listening, at 1.2 s it goes on to the retry.
    if (heard >= levelTestSignalThreshold || elapsed < graceSeconds) {
        controller_.microphoneLevelTestMessage_ =
            listeningText(controller_.selectedMicrophoneCaptureInputName());
    } else if (!hasRetriedCurrentMicrophoneLevelTest_ && !isMicrophoneLevelTestRetryPending_ &&
               !controller_.isRunningUnitTests_) {
        // Both flags are set before the timer is posted, because more levels can arrive before it
        // fires and must not post a second retry.
        hasRetriedCurrentMicrophoneLevelTest_ = true;
        isMicrophoneLevelTestRetryPending_ = true;
        controller_.microphoneLevelTestMessage_ =
            QStringLiteral("No signal yet. Retrying microphone") + QChar(0x2026);
        // The restart waits for the event loop, so the tester is not stopped from inside its own
        // level callback. With the controller as context, the timer does not fire once the
        // controller is gone.
        QTimer::singleShot(0, &controller_, [this, generation] {
            isMicrophoneLevelTestRetryPending_ = false;
            retryMicrophoneLevelTestAfterNoSignal(generation);
        });
    } else {
        controller_.microphoneLevelTestMessage_ =
            QStringLiteral("No signal detected. Check microphone input and gain.");
    }
    emit controller_.microphoneStateChanged();
}

void DictationMicrophoneRuntime::retryMicrophoneLevelTestAfterNoSignal(int generation)
{
    if (generation != microphoneLevelTestGeneration_ || !controller_.isMicrophoneLevelTestActive_)
        return;
    // Stops the tester directly and not through stopMicrophoneLevelTest, which would raise the
    // generation and clear the retry count.
    controller_.dependencies_.microphoneLevelTester->stop();
    controller_.microphoneLevelTestLevel_ = 0;
    controller_.microphoneLevelTestMessage_ =
        QStringLiteral("Retrying microphone level test") + QChar(0x2026);
    // The retry gets a full grace time of its own: without these resets the old silence would
    // count against it at its first level.
    microphoneLevelTestStartedAt_.reset();
    recentMicrophoneLevelTestLevels_.clear();
    emit controller_.microphoneStateChanged();
    // The retry stays counted, so a test retries at most once until it is started again.
    if (!tryStartMicrophoneLevelTest(generation))
        handleMicrophoneLevelTestStartFailure();
}

std::vector<ObservabilitySignalEvent>
DictationMenuController::recentMicrophoneObservabilityEvents(int limit) const
{
    std::vector<ObservabilitySignalEvent> events;
    // This check is needed because the loop compares the size only after adding an event: a limit
    // of 0 would never be met and would return all microphone events.
    if (limit < 1)
        return events;
    // Takes the first matching events in the order of the event list, so that order decides which
    // ones a small limit keeps.
    for (const ObservabilitySignalEvent& event : observabilitySignalEvents()) {
        if (event.kind != ObservabilitySignalKind::microphone)
            continue;
        events.push_back(event);
        if (static_cast<int>(events.size()) == limit)
            break;
    }
    return events;
}

// Builds a plain text of one fact per line. The default input id is asked for at this moment,
// while the devices, the active input and the warning come from the last refresh, so the two can
// differ when a change has not been handled yet.
QString DictationMenuController::microphoneDiagnosticsReport(int maxEvents) const
{
    const MicrophoneInputDevice* active =
        microphone_.listedMicrophoneInputDevice(activeMicrophoneInputID_);
    QStringList lines{
        QStringLiteral("Microphone Diagnostics"),
        QStringLiteral("- Active input: ") + activeMicrophoneInputName(),
        QStringLiteral("- Active route input: ") + activeMicrophoneInputName() +
            QStringLiteral(" (id=") + orNone(activeMicrophoneInputID_) + QStringLiteral(")"),
        QStringLiteral("- Capture target input: ") + selectedMicrophoneCaptureInputName() +
            QStringLiteral(" (id=") + orNone(selectedMicrophoneCaptureInputID()) +
            QStringLiteral(")"),
        QStringLiteral("- Default input id: ") +
            orNone(dependencies_.microphoneInputDeviceManager->defaultInputDeviceID()),
        QStringLiteral("- Preferred input id: ") + orNone(preferredMicrophoneInputID_),
        QStringLiteral("- Active input is Bluetooth: ") + boolText(active && isBluetooth(*active)),
        QStringLiteral("- Warning: ") +
            microphoneInputWarningMessage_.value_or(QStringLiteral("none")),
        QStringLiteral("- Input quality: ") +
            (microphoneInputQualityAssessment_ ? microphoneInputQualityAssessment_->summaryLine()
                                               : QStringLiteral("none")),
        QStringLiteral("- Inputs detected: ") +
            QString::number(availableMicrophoneInputDevices_.size()),
    };
    for (const MicrophoneInputDevice& device : availableMicrophoneInputDevices_)
        lines << QStringLiteral("  - ") + device.displayName() + QStringLiteral(" id=") + device.id +
                     QStringLiteral(" bluetooth=") + boolText(isBluetooth(device));
    const auto events = recentMicrophoneObservabilityEvents(maxEvents);
    // The number is that of the events listed below, which maxEvents caps, not of all microphone
    // events recorded.
    lines << QStringLiteral("- Recent microphone signals: ") + QString::number(events.size());
    for (const ObservabilitySignalEvent& event : events) {
        const QString action =
            event.microphoneAction ? toRawValue(*event.microphoneAction) : QStringLiteral("unknown");
        const QString status =
            event.microphoneStatus ? toRawValue(*event.microphoneStatus) : QStringLiteral("unknown");
        lines << QStringLiteral("  - ") + event.timestamp.toUTC().toString(Qt::ISODateWithMs) +
                     QStringLiteral(" action=") + action + QStringLiteral(" status=") + status +
                     QStringLiteral(" reason=") +
                     event.microphoneReason.value_or(QStringLiteral("none")) +
                     QStringLiteral(" active=") + orNone(event.microphoneActiveInputID) +
                     QStringLiteral(" target=") + orNone(event.microphoneTargetInputID) +
                     QStringLiteral(" bluetooth=") + boolText(event.microphoneIsBluetooth) +
                     QStringLiteral(" switched=") +
                     boolText(event.microphoneDidSwitchDefaultInputDevice) +
                     QStringLiteral(" warning=") +
                     event.microphoneWarningMessage.value_or(QStringLiteral("none"));
    }
    if (events.empty())
        lines << QStringLiteral("  - none");
    return lines.join(QLatin1Char('\n'));
}

// Stays false in unit tests and without audio hardware, where no observer is ever made.
bool DictationMenuController::hasPulseAudioHardwareObserver() const
{
    return microphone_.pulseAudioHardwareObserver_ != nullptr;
}

} // namespace rezuror
