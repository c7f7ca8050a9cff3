// The live-translation preview: finished segments of the live transcript are translated one
// at a time, each after a pause, into the rows of the live-translation window. Request ids
// and the loop's generation make late replies harmless; a change of languages translates the
// finished segments again.
#include "dictation/DictationMenuController.h"

#include "transcription/KoreanTranscriptReadabilityFormatter.h"
#include "translation/TranscriptTranslating.h"
#include "translation/TranscriptTranslationAPIKeyProviding.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>

namespace rezuror {

namespace {

constexpr qsizetype previewChunkCharacterLimit = 3500;
// A cut at white space must keep more than half the chunk; otherwise the chunk is cut hard.
constexpr qsizetype previewChunkMinimumCutPosition = 1750;

// The readability formatter, runs of white space to one blank, trimmed.
QString normalizedPreviewText(const QString& text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    return KoreanTranscriptReadabilityFormatter::normalize(text)
        .split(whiteSpace, Qt::SkipEmptyParts)
        .join(QLatin1Char(' '))
        .trimmed();
}

// Offsets (in UTF-16 units) where each character (grapheme cluster) begins.
std::vector<qsizetype> graphemeStarts(const QString& text)
{
    std::vector<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype position = 0; position >= 0 && position < text.size();
         position = finder.toNextBoundary())
        starts.push_back(position);
    return starts;
}

} // namespace

std::optional<DictationMenuController::LiveTranslationSourcePreviewSegment>
DictationMenuController::normalizedLiveTranslationSourceSegment(
    const LiveTranscriptionSegment& segment)
{
    const QString text = normalizedPreviewText(segment.text);
    if (text.isEmpty())
        return std::nullopt;
    return LiveTranslationSourcePreviewSegment{segment.id, text};
}

QString DictationMenuController::boundedLiveTranslationPreviewChunk(const QString& text)
{
    const QString normalized = normalizedPreviewText(text);
    const std::vector<qsizetype> starts = graphemeStarts(normalized);
    if (static_cast<qsizetype>(starts.size()) <= previewChunkCharacterLimit)
        return normalized;
    const QString prefix = normalized.left(starts[previewChunkCharacterLimit]);
    // Positions count characters, as the limit does.
    for (qsizetype index = previewChunkCharacterLimit - 1; index > previewChunkMinimumCutPosition;
         --index) {
        if (prefix.at(starts[index]).isSpace())
            return prefix.left(starts[index]).trimmed();
    }
    return prefix.trimmed();
}

bool DictationMenuController::shouldShowLiveTranslationPreview() const
{
    return isTranslationShownInRecordingWindow() &&
           processingMode_ == DictationProcessingMode::cloud &&
           cloudSTTProvider_ == CloudSTTProvider::deepgram &&
           cloudSTTModel_ == CloudSTTModel::deepgramNova3 && hasAvailableTranslationAPIKey();
}

void DictationMenuController::updateLiveTranslationPreviewSegments(
    const LiveTranscriptionUpdate& update)
{
    for (const LiveTranscriptionSegment& finalized : update.finalizedSegments) {
        const auto segment = normalizedLiveTranslationSourceSegment(finalized);
        if (!segment)
            continue;
        const auto kept = std::find_if(liveTranslationFinalizedSourceSegments_.begin(),
                                       liveTranslationFinalizedSourceSegments_.end(),
                                       [&](const auto& each) { return each.id == segment->id; });
        if (kept == liveTranslationFinalizedSourceSegments_.end()) {
            liveTranslationFinalizedSourceSegments_.push_back(*segment);
            liveTranslationPendingSegmentIDs_.insert(segment->id);
            continue;
        }
        if (kept->text == segment->text)
            continue;
        kept->text = segment->text;
        liveTranslationTranslatedSegments_.erase(segment->id);
        liveTranslationFailedSegmentIDs_.erase(segment->id);
        liveTranslationPendingSegmentIDs_.insert(segment->id);
    }
    liveTranslationInterimSourceSegment_.reset();
    if (update.interimSegment)
        liveTranslationInterimSourceSegment_ =
            normalizedLiveTranslationSourceSegment(*update.interimSegment);
    scheduleLiveTranslationPreviewIfNeeded();
}

void DictationMenuController::scheduleLiveTranslationPreviewIfNeeded()
{
    if (isLiveTranslationPreviewLoopRunning_ || liveTranslationPendingSegmentIDs_.empty() ||
        !dependencies_.transcriptTranslationAPIKeyProvider->loadAPIKey())
        return;
    ++liveTranslationPreviewTaskGeneration_;
    isLiveTranslationPreviewLoopRunning_ = true;
    waitBeforeNextLiveTranslationPreviewRequest(liveTranslationPreviewTaskGeneration_);
}

void DictationMenuController::cancelLiveTranslationPreviewLoop()
{
    // A loop of an older generation drops whatever it was waiting for.
    isLiveTranslationPreviewLoopRunning_ = false;
    ++liveTranslationPreviewTaskGeneration_;
}

void DictationMenuController::waitBeforeNextLiveTranslationPreviewRequest(int generation)
{
    QPointer<DictationMenuController> self(this);
    QTimer::singleShot(dependencies_.liveTranslationPreviewDebounceDuration, this,
                       [self, generation] {
                           if (self)
                               self->runLiveTranslationPreviewLoop(generation);
                       });
}

void DictationMenuController::finishLiveTranslationPreviewLoop(int generation)
{
    if (generation != liveTranslationPreviewTaskGeneration_)
        return;
    isLiveTranslationPreviewLoopRunning_ = false;
    clearLiveTranslationRetranslatingIfSettled();
}

void DictationMenuController::clearLiveTranslationRetranslatingIfSettled()
{
    if (isLiveTranslationRetranslating_ && liveTranslationPendingSegmentIDs_.empty() &&
        liveTranslationActiveRequestIDs_.empty())
        isLiveTranslationRetranslating_ = false;
}

void DictationMenuController::runLiveTranslationPreviewLoop(int generation)
{
    if (generation != liveTranslationPreviewTaskGeneration_)
        return; // cancelled while it waited
    const std::optional<QString> key =
        shouldShowLiveTranslationPreview()
            ? dependencies_.transcriptTranslationAPIKeyProvider->loadAPIKey()
            : std::nullopt;
    if (!key) {
        finishLiveTranslationPreviewLoop(generation);
        return;
    }
    const auto request = makeNextLiveTranslationPreviewRequest();
    if (!request) {
        finishLiveTranslationPreviewLoop(generation);
        return;
    }
    refreshRecordingWindow();
    QPointer<DictationMenuController> self(this);
    dependencies_.liveTranslationPreviewTranslator->translateInBackground(
        request->sourceText, *key, request->sourceLanguageCode, request->targetLanguage, this,
        [self, generation, request = *request](const TranscriptTranslationResult& result) {
            if (self)
                self->handleLiveTranslationPreviewReply(generation, request, result);
        });
}

void DictationMenuController::handleLiveTranslationPreviewReply(
    int generation, const LiveTranslationPreviewRequest& request,
    const TranscriptTranslationResult& result)
{
    if (generation != liveTranslationPreviewTaskGeneration_)
        return; // the loop was cancelled: its fields belong to a newer one
    if (isCurrentLiveTranslationPreviewRequest(request)) {
        if (result)
            commitLiveTranslationPreview(request.segmentID, *result);
        else
            markLiveTranslationPreviewFailed(request.segmentID);
        refreshRecordingWindow();
        if (liveTranslationPendingSegmentIDs_.empty()) {
            finishLiveTranslationPreviewLoop(generation);
            return;
        }
    }
    waitBeforeNextLiveTranslationPreviewRequest(generation);
}

DictationMenuController::LiveTranslationLanguagePair
DictationMenuController::currentLiveTranslationLanguagePair() const
{
    const std::optional<LiveTranslationMode> mode =
        activeCaptureKind_ == ActiveCaptureKind::translation
            ? std::optional(activeDictationTranslationMode_)
        : activeCaptureKind_ == ActiveCaptureKind::meeting ? std::optional(liveTranslationMode_)
                                                           : std::nullopt;
    if (!mode)
        return {std::nullopt, LiveTranslationLanguage::english};
    // The automatic source's code is passed on as it is; the translator lets the service
    // detect the language for it.
    return {mode->isEnabled ? std::optional(localeCode(mode->sourceLanguage)) : std::nullopt,
            mode->targetLanguage};
}

std::optional<DictationMenuController::LiveTranslationPreviewRequest>
DictationMenuController::makeNextLiveTranslationPreviewRequest()
{
    const auto next =
        std::find_if(liveTranslationFinalizedSourceSegments_.begin(),
                     liveTranslationFinalizedSourceSegments_.end(), [this](const auto& each) {
                         return liveTranslationPendingSegmentIDs_.contains(each.id);
                     });
    if (next == liveTranslationFinalizedSourceSegments_.end())
        return std::nullopt;
    liveTranslationPendingSegmentIDs_.erase(next->id);
    const int requestID = ++liveTranslationNextRequestID_;
    liveTranslationActiveRequestIDs_[next->id] = requestID;
    const LiveTranslationLanguagePair pair = currentLiveTranslationLanguagePair();
    return LiveTranslationPreviewRequest{next->id, requestID,
                                         boundedLiveTranslationPreviewChunk(next->text),
                                         pair.sourceLanguageCode, pair.targetLanguage};
}

bool DictationMenuController::isCurrentLiveTranslationPreviewRequest(
    const LiveTranslationPreviewRequest& request) const
{
    const auto active = liveTranslationActiveRequestIDs_.find(request.segmentID);
    if (active == liveTranslationActiveRequestIDs_.end() || active->second != request.requestID)
        return false;
    const LiveTranslationLanguagePair pair = currentLiveTranslationLanguagePair();
    return pair.sourceLanguageCode == request.sourceLanguageCode &&
           pair.targetLanguage == request.targetLanguage;
}

void DictationMenuController::commitLiveTranslationPreview(const QString& segmentID,
                                                           const QString& translatedText)
{
    liveTranslationActiveRequestIDs_.erase(segmentID);
    const QString trimmed = translatedText.trimmed();
    if (trimmed.isEmpty()) {
        markLiveTranslationPreviewFailed(segmentID);
        return;
    }
    liveTranslationTranslatedSegments_[segmentID] = trimmed;
    liveTranslationFailedSegmentIDs_.erase(segmentID);
    updateLiveTranslationEnglishDisplayText();
    clearLiveTranslationRetranslatingIfSettled();
}

void DictationMenuController::markLiveTranslationPreviewFailed(const QString& segmentID)
{
    // An earlier translation of the segment stays shown.
    liveTranslationActiveRequestIDs_.erase(segmentID);
    liveTranslationFailedSegmentIDs_.insert(segmentID);
    clearLiveTranslationRetranslatingIfSettled();
}

void DictationMenuController::updateLiveTranslationEnglishDisplayText()
{
    QStringList translations;
    for (const auto& segment : liveTranslationFinalizedSourceSegments_) {
        const auto found = liveTranslationTranslatedSegments_.find(segment.id);
        if (found == liveTranslationTranslatedSegments_.end())
            continue;
        const QString text = found->second.trimmed();
        if (!text.isEmpty())
            translations.push_back(text);
    }
    const QString joined = translations.join(QLatin1Char(' '));
    liveTranslationEnglishDisplayText_ =
        joined.isEmpty() ? std::nullopt : std::optional<QString>(joined);
}

void DictationMenuController::resetLiveTranslationPreviewTranslationState(bool clearDisplay)
{
    liveTranslationPendingSegmentIDs_.clear();
    liveTranslationActiveRequestIDs_.clear();
    liveTranslationFailedSegmentIDs_.clear();
    liveTranslationFinalizedSourceSegments_.clear();
    liveTranslationTranslatedSegments_.clear();
    liveTranslationInterimSourceSegment_.reset();
    ++liveTranslationNextRequestID_;
    ++liveTranslationPreviewTaskGeneration_;
    isLiveTranslationRetranslating_ = false;
    if (clearDisplay)
        liveTranslationEnglishDisplayText_.reset();
}

void DictationMenuController::clearLiveTranslationPreview()
{
    cancelLiveTranslationPreviewLoop();
    liveCloudTranscriptionDisplayText_.reset();
    liveTranslationOriginalTranscript_.reset();
    liveTranslationOriginalDisplayText_.reset();
    liveTranslationEnglishDisplayText_.reset();
    resetLiveTranslationPreviewTranslationState(true);
}

QString DictationMenuController::normalizedLiveTranslationOriginalTranscript() const
{
    if (liveTranslationOriginalTranscript_ && !liveTranslationOriginalTranscript_->isEmpty())
        return *liveTranslationOriginalTranscript_;
    return liveTranslationOriginalDisplayText_.value_or(QString()).trimmed();
}

void DictationMenuController::showLiveTranslationPreview(const LiveTranscriptionUpdate& update)
{
    // The whole live transcript is kept for the session the result is saved as.
    const QString transcript = update.transcript().trimmed();
    liveTranslationOriginalTranscript_ =
        transcript.isEmpty() ? std::nullopt : std::optional<QString>(transcript);
    liveTranslationOriginalDisplayText_ = liveTranslationOriginalTranscript_;
    updateLiveTranslationPreviewSegments(update);
    refreshRecordingWindow();
}

void DictationMenuController::handleLiveTranslationModeChange(const LiveTranslationMode& old,
                                                              const LiveTranslationMode& mode)
{
    if (!old.isEnabled || !mode.isEnabled)
        return;
    if (localeCode(old.sourceLanguage) != localeCode(mode.sourceLanguage) ||
        old.targetLanguage != mode.targetLanguage)
        scheduleLiveTranslationRetranslationIfNeeded();
}

void DictationMenuController::scheduleLiveTranslationRetranslationIfNeeded()
{
    if (!shouldShowLiveTranslationPreview() || liveTranslationFinalizedSourceSegments_.empty() ||
        !dependencies_.transcriptTranslationAPIKeyProvider->loadAPIKey())
        return;
    cancelLiveTranslationPreviewLoop();
    liveTranslationActiveRequestIDs_.clear();
    liveTranslationPendingSegmentIDs_.clear();
    for (const auto& segment : liveTranslationFinalizedSourceSegments_)
        liveTranslationPendingSegmentIDs_.insert(segment.id);
    liveTranslationFailedSegmentIDs_.clear();
    ++liveTranslationNextRequestID_;
    isLiveTranslationRetranslating_ = true;
    scheduleLiveTranslationPreviewIfNeeded();
    refreshRecordingWindow();
}

std::vector<LiveTranslationWindowSegment>
DictationMenuController::liveTranslationWindowSegments() const
{
    std::vector<LiveTranslationWindowSegment> rows;
    for (const auto& segment : liveTranslationFinalizedSourceSegments_) {
        LiveTranslationWindowSegment row;
        row.id = segment.id;
        row.originalText = segment.text;
        if (const auto found = liveTranslationTranslatedSegments_.find(segment.id);
            found != liveTranslationTranslatedSegments_.end())
            row.translatedText = found->second;
        const bool waiting = liveTranslationPendingSegmentIDs_.contains(segment.id) ||
                             liveTranslationActiveRequestIDs_.contains(segment.id);
        if (liveTranslationFailedSegmentIDs_.contains(segment.id))
            row.status = LiveTranslationWindowSegmentStatus::failed;
        else if (waiting)
            row.status = row.translatedText && isLiveTranslationRetranslating_
                             ? LiveTranslationWindowSegmentStatus::retranslating
                             : LiveTranslationWindowSegmentStatus::translating;
        else
            row.status = row.translatedText ? LiveTranslationWindowSegmentStatus::translated
                                            : LiveTranslationWindowSegmentStatus::translating;
        rows.push_back(row);
    }
    if (liveTranslationInterimSourceSegment_)
        rows.push_back({liveTranslationInterimSourceSegment_->id,
                        liveTranslationInterimSourceSegment_->text, std::nullopt,
                        LiveTranslationWindowSegmentStatus::interim});
    return rows;
}

} // namespace rezuror
