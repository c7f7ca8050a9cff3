#pragma once

#include "dictation/ActiveDictationUtterance.h"
#include "dictation/PendingGatewayFinalization.h"

#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>

namespace rezuror {

class DictationMenuController;
class DictationV2ShadowOperationQueue;
class DictationV2ShadowRelay;
class ShadowAudioCaptureRegistry;
class ShadowValidationLoggerBridge;

// The controller's side of the realtime gateway: the shadow path that mirrors an utterance's
// audio to the gateway session (built by the controller's constructor), and the end of an
// utterance whose text the gateway owns. The controller owns it and alone calls it, on the
// GUI thread.
class DictationGatewayRuntime {
public:
    explicit DictationGatewayRuntime(DictationMenuController& controller) : controller_(controller)
    {
    }

    void makeShadowValidationPath();
    // The controller's end: the gateway's drain ends before the stores and the coordinator
    // it reports to go.
    void endShadowDrain() { shadowOperationQueue_.reset(); }
    // The flush or cancel that ends an utterance's mirror; a cancel is reported first.
    void sendShadowTerminal(const ActiveDictationUtterance& utterance, bool flush);
    void startGatewayFinalization(double inputDuration, const ActiveDictationUtterance& utterance,
                                  const std::optional<QString>& recordingURL);
    void scheduleGatewayFallback(const PendingGatewayFinalization& pending);
    void supersedePendingGatewayFinalizations();
    void setUpShadowAudioCapture(ActiveDictationUtterance& utterance);
    void enqueueShadowPrepare(const ActiveDictationUtterance& utterance);

private:
    // The controller resolves the coordinator's terminals against what is pending, and hands
    // the shadow path to the capture's buffer handler.
    friend class DictationMenuController;

    DictationMenuController& controller_;
    // Stopped utterances still waiting for the gateway.
    std::map<QUuid, PendingGatewayFinalization> pendingFinalizations_;
    // The queue last, so that it goes first.
    std::shared_ptr<ShadowAudioCaptureRegistry> shadowAudioCaptureRegistry_;
    std::shared_ptr<ShadowValidationLoggerBridge> shadowValidationLoggerBridge_;
    std::shared_ptr<DictationV2ShadowRelay> shadowRelay_;
    // Shared with the capture thread's buffer handler, which holds it weakly.
    std::shared_ptr<DictationV2ShadowOperationQueue> shadowOperationQueue_;
};

} // namespace rezuror
