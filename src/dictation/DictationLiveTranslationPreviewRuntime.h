#pragma once

#include "cloud/LiveTranscriptionUpdate.h"
#include "dictation/LiveTranslationPreviewRequest.h"
#include "transcription/LiveTranslationMode.h"
#include "translation/TranscriptTranslating.h"

#include <QString>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace rezuror {

class DictationMenuController;

// The controller's live-translation preview: the source segments of the live stream, their
// translations, and the loop that asks for them one request at a time while the capture
// records. The controller shows what it holds and owns it; it runs on the GUI thread.
class DictationLiveTranslationPreviewRuntime {
public:
    explicit DictationLiveTranslationPreviewRuntime(DictationMenuController& controller)
        : controller_(controller)
    {
    }

    static std::optional<LiveTranslationSourcePreviewSegment>
    normalizedLiveTranslationSourceSegment(const LiveTranscriptionSegment& segment);
    void scheduleLiveTranslationPreviewIfNeeded();
    void cancelLiveTranslationPreviewLoop();
    void clearLiveTranslationRetranslatingIfSettled();
    // The pair of the running capture: a translation keeps the one it started with.
    LiveTranslationLanguagePair currentLiveTranslationLanguagePair() const;
    void updateLiveTranslationEnglishDisplayText();
    void resetLiveTranslationPreviewTranslationState(bool clearDisplay);
    void handleLiveTranslationModeChange(const LiveTranslationMode& old,
                                         const LiveTranslationMode& mode);
    void scheduleLiveTranslationRetranslationIfNeeded();

private:
    // The controller fills the segments from the live stream and shows them.
    friend class DictationMenuController;

    void waitBeforeNextLiveTranslationPreviewRequest(int generation);
    void runLiveTranslationPreviewLoop(int generation);
    void handleLiveTranslationPreviewReply(int generation,
                                           const LiveTranslationPreviewRequest& request,
                                           const TranscriptTranslationResult& result);
    void finishLiveTranslationPreviewLoop(int generation);
    std::optional<LiveTranslationPreviewRequest> makeNextLiveTranslationPreviewRequest();
    bool isCurrentLiveTranslationPreviewRequest(const LiveTranslationPreviewRequest& request) const;
    void commitLiveTranslationPreview(const QString& segmentID, const QString& translatedText);
    void markLiveTranslationPreviewFailed(const QString& segmentID);

    DictationMenuController& controller_;
    std::vector<LiveTranslationSourcePreviewSegment> finalizedSourceSegments_;
    std::optional<LiveTranslationSourcePreviewSegment> interimSourceSegment_;
    std::map<QString, QString> translatedSegments_;
    std::set<QString> pendingSegmentIDs_;
    std::map<QString, int> activeRequestIDs_;
    std::set<QString> failedSegmentIDs_;
    int nextRequestID_ = 0;
    // Counts the loops started: a reply or a wait of an older loop is dropped.
    int taskGeneration_ = 0;
    std::optional<QString> originalTranscript_;
    std::optional<QString> originalDisplayText_;
};

} // namespace rezuror
