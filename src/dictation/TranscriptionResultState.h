#pragma once

#include "delivery/PasteResult.h"
#include "delivery/TranscriptionDeliveryReceipt.h"
#include "dictation/PendingDictationEvent.h"
#include "storage/ObservabilitySignalEvent.h"
#include "transcription/DictationProcessingMode.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace rezuror {

// What the controller publishes of results and their delivery (announced by deliveryChanged(),
// resultDisplayChanged(), observabilitySignalEventsChanged() and resourceUsageChanged()):
// the last paste and delivery receipt, the text that could not be copied, the jobs waiting
// for their results, and the sentences a result is reported with.
// The controller inherits it, and only the controller writes its values.
class TranscriptionResultState {
public:
    static inline const QString transcriptionCompletedText =
        QStringLiteral("Transcription completed and copied to clipboard.");
    static inline const QString transcriptionCompletedWithWarningText =
        QStringLiteral("Transcription completed with warning — copied to clipboard.");
    static inline const QString translationCompletedText =
        QStringLiteral("Translation completed, copied to clipboard, and saved to Sessions.");
    static inline const QString translationCompletedWithWarningText = QStringLiteral(
        "Translation completed with warning — copied to clipboard and saved to Sessions.");
    static inline const QString emptyTranscriptionText =
        QStringLiteral("Couldn't understand audio — try again.");
    // A stop that asked for text but had nothing to transcribe.
    static inline const QString recordingTooShortText = QStringLiteral(
        "The recording was too short to transcribe. Hold the shortcut while you speak.");
    static inline const QString noSpeechHeardText = QStringLiteral(
        "No speech was heard, so nothing was transcribed. Check the microphone and try again.");
    // Shorter than this, a recording is named too short rather than silent.
    static constexpr double shortestTranscribableRecordingSeconds = 0.5;
    static inline const QString clipboardCopyFailedText =
        QStringLiteral("Couldn't copy the transcription to the clipboard.");
    static inline const QString clipboardCopyFailedKeptInHistoryText = QStringLiteral(
        "Couldn't copy the transcription to the clipboard. It is kept in Clipboard History.");

    const std::optional<PasteResult>& lastPasteResult() const { return lastPasteResult_; }
    const std::optional<TranscriptionDeliveryReceipt>& latestTranscriptionDeliveryReceipt() const
    {
        return latestTranscriptionDeliveryReceipt_;
    }
    bool isTranscriptionInProgress() const { return isTranscriptionInProgress_; }
    bool isShowingTranscriptionResult() const { return isShowingTranscriptionResult_; }
    bool isRecordingWindowDismissedByEscape() const { return isRecordingWindowDismissedByEscape_; }
    // The text of the last result whose copy to the clipboard failed, until a later result is
    // delivered: the user can still get it back from the windows.
    const std::optional<QString>& undeliveredTranscriptionText() const
    {
        return undeliveredTranscriptionText_;
    }
    const std::optional<std::uint64_t>& peakTranscriptionMemoryFootprintBytes() const
    {
        return peakTranscriptionMemoryFootprintBytes_;
    }
    const std::optional<DictationProcessingMode>& lastScheduledTranscriptionMode() const
    {
        return lastScheduledTranscriptionMode_;
    }
    const std::vector<PendingDictationEvent>& pendingDictationEvents() const
    {
        return pendingDictationEvents_;
    }

protected:
    TranscriptionResultState() = default;
    ~TranscriptionResultState() = default;

    std::optional<PasteResult> lastPasteResult_;
    std::optional<TranscriptionDeliveryReceipt> latestTranscriptionDeliveryReceipt_;
    bool isTranscriptionInProgress_ = false;
    bool isShowingTranscriptionResult_ = false;
    bool isRecordingWindowDismissedByEscape_ = false;
    std::optional<QString> undeliveredTranscriptionText_;
    // The clipboard history entry the delivery under way added, to be given its way.
    std::optional<QUuid> deliveredClipboardHistoryEntryID_;
    std::optional<std::uint64_t> peakTranscriptionMemoryFootprintBytes_;
    std::optional<DictationProcessingMode> lastScheduledTranscriptionMode_;
    // One entry per scheduled job awaiting its result, in scheduling order.
    std::vector<PendingDictationEvent> pendingDictationEvents_;
};

} // namespace rezuror
