// The live-translation preview: finished segments of the live transcript are translated one
// at a time, each after a pause, into the rows of the live-translation window. Request ids
// and the loop's generation make late replies harmless; a change of languages translates the
// finished segments again.
#include "dictation/DictationLiveTranslationPreviewRuntime.h"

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

// Turns updates of the live transcript into window rows and keeps one translation loop fed.
// showLiveTranslationPreview stores the transcript and hands the segments to
// updateLiveTranslationPreviewSegments, which fills the pending set and starts the loop. A round
// goes from the timer to runLiveTranslationPreviewLoop, the translator,
// handleLiveTranslationPreviewReply and back to the timer until nothing is pending. A segment id
// moves from pending to active and then to translated or failed, and liveTranslationWindowSegments
// derives the status of a row from those sets. The running flag and the generation belong
// together, so a running loop has to be cancelled before its state is reset.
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
    // toNextBoundary gives text.size() at the end and -1 beyond it; either ends the loop, so the
    // end is not listed as a start. For "e", a combining accent and "x" the result is 0 and 2. An
    // empty text gives an empty list.
    for (qsizetype position = 0; position >= 0 && position < text.size();
         position = finder.toNextBoundary())
        starts.push_back(position);
    return starts;
}

} // namespace

std::optional<LiveTranslationSourcePreviewSegment>
DictationLiveTranslationPreviewRuntime::normalizedLiveTranslationSourceSegment(
    const LiveTranscriptionSegment& segment)
{
    // Finished and interim segments get the same normalization, so a difference in white space
    // alone does not count as a changed text later.
    const QString text = normalizedPreviewText(segment.text);
    // A text left empty yields no value, and the callers then add no row for it.
    if (text.isEmpty())
        return std::nullopt;
    return LiveTranslationSourcePreviewSegment{segment.id, text};
}

// Shortens a segment's text for one request, counted in characters as graphemeStarts finds them
// and not in UTF-16 units. With 4000 characters the first 3500 are taken, then index runs from
// 3499 down to 1751 and the cut falls at the first blank met: a blank at 3490 leaves 3490
// characters. The text past the cut is not returned.
QString DictationMenuController::boundedLiveTranslationPreviewChunk(const QString& text)
{
    const QString normalized = normalizedPreviewText(text);
    const std::vector<qsizetype> starts = graphemeStarts(normalized);
    if (static_cast<qsizetype>(starts.size()) <= previewChunkCharacterLimit)
        return normalized;
    // The list has more than 3500 entries here, so the entry read exists. It is where character
    // 3501 begins, and a cut there cannot split a character.
    const QString prefix = normalized.left(starts[previewChunkCharacterLimit]);
    // Positions count characters, as the limit does.
    for (qsizetype index = previewChunkCharacterLimit - 1; index > previewChunkMinimumCutPosition;
         --index) {
        if (prefix.at(starts[index]).isSpace())
            return prefix.left(starts[index]).trimmed();
    }
    return prefix.trimmed();
}

// Says whether requests may be sent. The loop asks anew each round, so a change of provider, model
// or processing mode ends it at its next round.
bool DictationMenuController::shouldShowLiveTranslationPreview() const
{
    return isTranslationShownInRecordingWindow() &&
           processingMode_ == DictationProcessingMode::cloud &&
           cloudSTTProvider_ == CloudSTTProvider::deepgram &&
           cloudSTTModel_ == CloudSTTModel::deepgramNova3 &&
           translation_.hasAvailableTranslationAPIKey();
}

// Merges an update into the kept segments by id. A new id is appended and becomes pending; a known
// id is changed in place, so the rows keep the order in which their segments first arrived.
void DictationMenuController::updateLiveTranslationPreviewSegments(
    const LiveTranscriptionUpdate& update)
{
    for (const LiveTranscriptionSegment& finalized : update.finalizedSegments) {
        const auto segment =
            liveTranslationPreview_.normalizedLiveTranslationSourceSegment(finalized);
        if (!segment)
            continue;
        const auto kept = std::find_if(liveTranslationPreview_.finalizedSourceSegments_.begin(),
                                       liveTranslationPreview_.finalizedSourceSegments_.end(),
                                       [&](const auto& each) { return each.id == segment->id; });
        if (kept == liveTranslationPreview_.finalizedSourceSegments_.end()) {
            liveTranslationPreview_.finalizedSourceSegments_.push_back(*segment);
            liveTranslationPreview_.pendingSegmentIDs_.insert(segment->id);
            continue;
        }
        // A repeated update with the same text costs no second request and keeps the translation
        // or the failure already recorded.
        if (kept->text == segment->text)
            continue;
        kept->text = segment->text;
        // The old translation no longer fits the text, so the row goes back to waiting. The id
        // becomes pending even when a request for the old text is under way, and the loop then
        // asks again with the new text.
        liveTranslationPreview_.translatedSegments_.erase(segment->id);
        liveTranslationPreview_.failedSegmentIDs_.erase(segment->id);
        liveTranslationPreview_.pendingSegmentIDs_.insert(segment->id);
    }
    // The interim segment is replaced as a whole: an update without one removes the interim row.
    // It gets no pending id and so is not translated.
    liveTranslationPreview_.interimSourceSegment_.reset();
    if (update.interimSegment)
        liveTranslationPreview_.interimSourceSegment_ =
            liveTranslationPreview_.normalizedLiveTranslationSourceSegment(*update.interimSegment);
    liveTranslationPreview_.scheduleLiveTranslationPreviewIfNeeded();
}

// Starts a loop unless one runs; a running loop finds new pending ids by itself at its next round.
// Without a key the ids stay pending, and a later call can take them up.
void DictationLiveTranslationPreviewRuntime::scheduleLiveTranslationPreviewIfNeeded()
{
    if (controller_.isLiveTranslationPreviewLoopRunning_ || pendingSegmentIDs_.empty() ||
        !controller_.translation_.availableTranslationAPIKey())
        return;
    // The new number is handed to each step of this loop, so a timer or reply left over from an
    // earlier loop no longer matches.
    ++taskGeneration_;
    controller_.isLiveTranslationPreviewLoopRunning_ = true;
    waitBeforeNextLiveTranslationPreviewRequest(taskGeneration_);
}

// Leaves the pending and active ids as they are. Whoever starts afresh clears them itself, as
// scheduleLiveTranslationRetranslationIfNeeded does.
void DictationLiveTranslationPreviewRuntime::cancelLiveTranslationPreviewLoop()
{
    // A loop of an older generation drops whatever it was waiting for.
    controller_.isLiveTranslationPreviewLoopRunning_ = false;
    ++taskGeneration_;
}

void DictationLiveTranslationPreviewRuntime::waitBeforeNextLiveTranslationPreviewRequest(
    int generation)
{
    QPointer<DictationMenuController> self(&controller_);
    // The pause comes before the first request too. With the controller as its context, the timer
    // does not fire once the controller is gone.
    QTimer::singleShot(controller_.dependencies_.liveTranslationPreviewDebounceDuration,
                       &controller_, [self, generation] {
                           if (self)
                               self->liveTranslationPreview_.runLiveTranslationPreviewLoop(
                                   generation);
                       });
}

// Ignores a loop that is no longer the current one. Otherwise its end would clear the running flag
// of its successor, and another loop could start beside that one.
void DictationLiveTranslationPreviewRuntime::finishLiveTranslationPreviewLoop(int generation)
{
    if (generation != taskGeneration_)
        return;
    controller_.isLiveTranslationPreviewLoopRunning_ = false;
    clearLiveTranslationRetranslatingIfSettled();
}

// The last id leaves the pending set while its request is still under way, so the active set has
// to be empty too before the retranslating mark goes.
void DictationLiveTranslationPreviewRuntime::clearLiveTranslationRetranslatingIfSettled()
{
    if (controller_.isLiveTranslationRetranslating_ && pendingSegmentIDs_.empty() &&
        activeRequestIDs_.empty())
        controller_.isLiveTranslationRetranslating_ = false;
}

void DictationLiveTranslationPreviewRuntime::runLiveTranslationPreviewLoop(int generation)
{
    if (generation != taskGeneration_)
        return; // cancelled while it waited
    // Looked up anew each round, because the settings and the key may change during the pause.
    // Without a key the loop ends before an id is taken, so the pending ids are kept for the next
    // start.
    const std::optional<QString> key =
        controller_.shouldShowLiveTranslationPreview()
            ? controller_.translation_.availableTranslationAPIKey()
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
    controller_.refreshRecordingWindow();
    QPointer<DictationMenuController> self(&controller_);
    // The request is captured by value because the reply can come after this method has returned;
    // its id and languages are compared then.
    controller_.dependencies_.liveTranslationPreviewTranslator->translateInBackground(
        request->sourceText, *key, request->sourceLanguageCode, request->targetLanguage,
        &controller_,
        [self, generation, request = *request](const TranscriptTranslationResult& result) {
            if (self)
                self->liveTranslationPreview_.handleLiveTranslationPreviewReply(generation, request,
                                                                                result);
        });
}

// Puts a reply through two checks. The generation decides whether this loop still counts; the
// request id and the languages decide whether the result may be stored. A reply that fails the
// second check is dropped but the loop goes on, so one outdated request does not strand the
// segments behind it.
void DictationLiveTranslationPreviewRuntime::handleLiveTranslationPreviewReply(
    int generation, const LiveTranslationPreviewRequest& request,
    const TranscriptTranslationResult& result)
{
    if (generation != taskGeneration_)
        return; // the loop was cancelled: its fields belong to a newer one
    if (isCurrentLiveTranslationPreviewRequest(request)) {
        if (result)
            commitLiveTranslationPreview(request.segmentID, *result);
        else
            markLiveTranslationPreviewFailed(request.segmentID);
        controller_.refreshRecordingWindow();
        // Ending here saves an empty round after the last segment. A segment added while the
        // request was under way is pending by now and keeps the loop going.
        if (pendingSegmentIDs_.empty()) {
            finishLiveTranslationPreviewLoop(generation);
            return;
        }
    }
    // Also reached after an outdated reply with nothing pending; the next round then finds no
    // request and ends the loop.
    waitBeforeNextLiveTranslationPreviewRequest(generation);
}

LiveTranslationLanguagePair
DictationLiveTranslationPreviewRuntime::currentLiveTranslationLanguagePair() const
{
    // Translation capture and meeting capture each have a mode of their own. Another kind of
    // capture gets no source code and English as the target.
    const std::optional<LiveTranslationMode> mode =
        controller_.activeCaptureKind_ == ActiveCaptureKind::translation
            ? std::optional(controller_.activeDictationTranslationMode_)
        : controller_.activeCaptureKind_ == ActiveCaptureKind::meeting
            ? std::optional(controller_.liveTranslationMode_)
            : std::nullopt;
    if (!mode)
        return {std::nullopt, LiveTranslationLanguage::english};
    // The automatic source's code is passed on as it is; the translator lets the service
    // detect the language for it.
    return {mode->isEnabled ? std::optional(localeCode(mode->sourceLanguage)) : std::nullopt,
            mode->targetLanguage};
}

std::optional<LiveTranslationPreviewRequest>
DictationLiveTranslationPreviewRuntime::makeNextLiveTranslationPreviewRequest()
{
    // Searches the segments and not the pending set, so earlier text is translated first whatever
    // order the ids became pending in.
    const auto next =
        std::find_if(finalizedSourceSegments_.begin(), finalizedSourceSegments_.end(),
                     [this](const auto& each) { return pendingSegmentIDs_.contains(each.id); });
    if (next == finalizedSourceSegments_.end())
        return std::nullopt;
    // The id leaves the pending set before the request goes out, so the loop does not retry a
    // failed segment by itself and can come to an end.
    pendingSegmentIDs_.erase(next->id);
    const int requestID = ++nextRequestID_;
    activeRequestIDs_[next->id] = requestID;
    // The languages are fixed in the request here, so that isCurrentLiveTranslationPreviewRequest
    // can compare them with those in use when the reply comes.
    const LiveTranslationLanguagePair pair = currentLiveTranslationLanguagePair();
    return LiveTranslationPreviewRequest{
        next->id, requestID,
        DictationMenuController::boundedLiveTranslationPreviewChunk(next->text),
        pair.sourceLanguageCode, pair.targetLanguage};
}

// A reply counts while its id is the active one of its segment and its languages are still in use.
// If the segment's active id is 8, a reply to request 7 is refused.
bool DictationLiveTranslationPreviewRuntime::isCurrentLiveTranslationPreviewRequest(
    const LiveTranslationPreviewRequest& request) const
{
    const auto active = activeRequestIDs_.find(request.segmentID);
    if (active == activeRequestIDs_.end() || active->second != request.requestID)
        return false;
    const LiveTranslationLanguagePair pair = currentLiveTranslationLanguagePair();
    return pair.sourceLanguageCode == request.sourceLanguageCode &&
           pair.targetLanguage == request.targetLanguage;
}

void DictationLiveTranslationPreviewRuntime::commitLiveTranslationPreview(
    const QString& segmentID, const QString& translatedText)
{
    // Goes first, since clearLiveTranslationRetranslatingIfSettled looks at the active set at the
    // end.
    activeRequestIDs_.erase(segmentID);
    const QString trimmed = translatedText.trimmed();
    // A blank translation counts as a failure, so that an empty row is not shown as translated.
    if (trimmed.isEmpty()) {
        markLiveTranslationPreviewFailed(segmentID);
        return;
    }
    translatedSegments_[segmentID] = trimmed;
    failedSegmentIDs_.erase(segmentID);
    updateLiveTranslationEnglishDisplayText();
    clearLiveTranslationRetranslatingIfSettled();
}

void DictationLiveTranslationPreviewRuntime::markLiveTranslationPreviewFailed(
    const QString& segmentID)
{
    // An earlier translation of the segment stays shown.
    activeRequestIDs_.erase(segmentID);
    // The mark stays until the text changes, the languages change or the state is reset; the first
    // two also make the id pending again.
    failedSegmentIDs_.insert(segmentID);
    clearLiveTranslationRetranslatingIfSettled();
}

// Rebuilds the whole text in the order of the segments, not of the replies. If the first and third
// of three segments are translated as "Hello" and "Bye", the result is "Hello Bye". During a
// retranslation it can mix old and new translations until the last reply is in.
void DictationLiveTranslationPreviewRuntime::updateLiveTranslationEnglishDisplayText()
{
    QStringList translations;
    for (const auto& segment : finalizedSourceSegments_) {
        const auto found = translatedSegments_.find(segment.id);
        if (found == translatedSegments_.end())
            continue;
        const QString text = found->second.trimmed();
        if (!text.isEmpty())
            translations.push_back(text);
    }
    const QString joined = translations.join(QLatin1Char(' '));
    controller_.liveTranslationEnglishDisplayText_ =
        joined.isEmpty() ? std::nullopt : std::optional<QString>(joined);
}

// The counters are raised and not set to zero, so an id given out earlier is not given out again.
// The running flag stays untouched, and the raised generation keeps a waiting loop from clearing
// it, which is why clearLiveTranslationPreview cancels the loop first.
void DictationLiveTranslationPreviewRuntime::resetLiveTranslationPreviewTranslationState(
    bool clearDisplay)
{
    pendingSegmentIDs_.clear();
    activeRequestIDs_.clear();
    failedSegmentIDs_.clear();
    finalizedSourceSegments_.clear();
    translatedSegments_.clear();
    interimSourceSegment_.reset();
    ++nextRequestID_;
    ++taskGeneration_;
    controller_.isLiveTranslationRetranslating_ = false;
    if (clearDisplay)
        controller_.liveTranslationEnglishDisplayText_.reset();
}

void DictationMenuController::clearLiveTranslationPreview()
{
    liveTranslationPreview_.cancelLiveTranslationPreviewLoop();
    liveCloudTranscriptionDisplayText_.reset();
    liveTranslationPreview_.originalTranscript_.reset();
    liveTranslationPreview_.originalDisplayText_.reset();
    liveTranslationEnglishDisplayText_.reset();
    liveTranslationPreview_.resetLiveTranslationPreviewTranslationState(true);
}

// Falls back from the stored transcript to the display text, and to an empty string when neither
// is there.
QString DictationMenuController::normalizedLiveTranslationOriginalTranscript() const
{
    if (liveTranslationPreview_.originalTranscript_ &&
        !liveTranslationPreview_.originalTranscript_->isEmpty())
        return *liveTranslationPreview_.originalTranscript_;
    return liveTranslationPreview_.originalDisplayText_.value_or(QString()).trimmed();
}

void DictationMenuController::showLiveTranslationPreview(const LiveTranscriptionUpdate& update)
{
    // The whole live transcript is kept for the session the result is saved as.
    const QString transcript = update.transcript().trimmed();
    // An update without text removes the transcript kept so far.
    liveTranslationPreview_.originalTranscript_ =
        transcript.isEmpty() ? std::nullopt : std::optional<QString>(transcript);
    liveTranslationPreview_.originalDisplayText_ = liveTranslationPreview_.originalTranscript_;
    updateLiveTranslationPreviewSegments(update);
    refreshRecordingWindow();
}

// Turning translation on or off translates nothing again; both modes have to be enabled. The
// sources are compared by locale code, because the code is what a request carries.
void DictationLiveTranslationPreviewRuntime::handleLiveTranslationModeChange(
    const LiveTranslationMode& old, const LiveTranslationMode& mode)
{
    if (!old.isEnabled || !mode.isEnabled)
        return;
    if (localeCode(old.sourceLanguage) != localeCode(mode.sourceLanguage) ||
        old.targetLanguage != mode.targetLanguage)
        scheduleLiveTranslationRetranslationIfNeeded();
}

// The old loop has to be cancelled first, or the running flag would make the scheduling call at
// the end return at once. translatedSegments_ is left alone, so a row keeps its old translation
// until the new one arrives.
void DictationLiveTranslationPreviewRuntime::scheduleLiveTranslationRetranslationIfNeeded()
{
    if (!controller_.shouldShowLiveTranslationPreview() || finalizedSourceSegments_.empty() ||
        !controller_.translation_.availableTranslationAPIKey())
        return;
    cancelLiveTranslationPreviewLoop();
    activeRequestIDs_.clear();
    pendingSegmentIDs_.clear();
    for (const auto& segment : finalizedSourceSegments_)
        pendingSegmentIDs_.insert(segment.id);
    failedSegmentIDs_.clear();
    ++nextRequestID_;
    controller_.isLiveTranslationRetranslating_ = true;
    scheduleLiveTranslationPreviewIfNeeded();
    controller_.refreshRecordingWindow();
}

std::vector<LiveTranslationWindowSegment>
DictationMenuController::liveTranslationWindowSegments() const
{
    std::vector<LiveTranslationWindowSegment> rows;
    for (const auto& segment : liveTranslationPreview_.finalizedSourceSegments_) {
        LiveTranslationWindowSegment row;
        row.id = segment.id;
        row.originalText = segment.text;
        if (const auto found = liveTranslationPreview_.translatedSegments_.find(segment.id);
            found != liveTranslationPreview_.translatedSegments_.end())
            row.translatedText = found->second;
        const bool waiting = liveTranslationPreview_.pendingSegmentIDs_.contains(segment.id) ||
                             liveTranslationPreview_.activeRequestIDs_.contains(segment.id);
        // Failure is tested first and wins over waiting. A failed row still carries an earlier
        // translation if there is one.
        if (liveTranslationPreview_.failedSegmentIDs_.contains(segment.id))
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
    // The interim row comes last and without a translation, since the loop does not send its text.
    if (liveTranslationPreview_.interimSourceSegment_)
        rows.push_back({liveTranslationPreview_.interimSourceSegment_->id,
                        liveTranslationPreview_.interimSourceSegment_->text, std::nullopt,
                        LiveTranslationWindowSegmentStatus::interim});
    return rows;
}

} // namespace rezuror
