// The live stream of a cloud meeting's system audio: made at the session's start for a
// provider that streams, shown in the meeting window as one running system segment, ended at
// the finish, and its final text merged into the session as the other participants' segments.
#include "dictation/DictationMeetingSessionRuntime.h"

#include "dictation/DictationMenuController.h"

#include "cloud/ProviderAPIKeyStoring.h"
#include "dictation/ControllerTaskPosting.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "meetings/SessionRecordingManaging.h"
#include "meetings/SessionSpeakerKeys.h"

#include <QPointer>

#include <algorithm>
#include <limits>
#include <set>

namespace rezuror {

namespace {

// Speaker id for system audio that the provider has not assigned to a speaker.
const QString unknownSystemSpeakerID = QString::fromLatin1(SessionSpeakerKeys::unknownSystem);

// Drops pieces that hold only white space and keeps the others in order. Their text is not trimmed
// here.
std::vector<LiveTranscriptionSpeakerSegment> nonBlankSpeakerPieces(const LiveTranscriptionUpdate& update)
{
    std::vector<LiveTranscriptionSpeakerSegment> pieces;
    for (const LiveTranscriptionSpeakerSegment& piece : update.speakerSegments()) {
        if (!piece.text.trimmed().isEmpty())
            pieces.push_back(piece);
    }
    return pieces;
}

} // namespace

// Makes the stream or returns null. Null is not an error for the caller: the session then
// transcribes its system audio in chunks. That is why a missing key, another provider and a failed
// factory all end quietly.
std::shared_ptr<MeetingSystemAudioStreaming>
DictationMeetingSessionRuntime::makeMeetingSystemAudioStreamingPipeline()
{
    if (!controller_.meetingModelSelection_.isCloud())
        return nullptr;
    const auto provider = controller_.meetingModelSelection_.provider();
    const auto model = controller_.meetingModelSelection_.model();
    if (!provider || !model)
        return nullptr;
    // From memory: the keyring may stall, and the meeting starts on the GUI thread.
    const std::optional<QString> key = controller_.processing_.knownProviderAPIKey(*provider);
    if (!key)
        return nullptr;
    if (*provider != CloudSTTProvider::deepgram && *provider != CloudSTTProvider::openAI)
        return nullptr;
    if (!controller_.dependencies_.meetingSystemAudioStreamingPipelineFactory)
        return nullptr;

    // Taken once, so the offsets of all live updates count from the making of the stream.
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    // The id of the live segment this stream shows; only the GUI thread touches it.
    auto sentSegmentIDs = std::make_shared<std::vector<QUuid>>();
    const QPointer<DictationMenuController> self(&controller_);
    // An update is not handled where it arrives: it is copied and posted to the controller, which
    // keeps the segment list and the window on the GUI thread.
    auto onUpdate = [self, startedAt, sentSegmentIDs](const LiveTranscriptionUpdate& update) {
        postToController(self,
                         [update, startedAt, sentSegmentIDs](DictationMenuController& controller) {
                             controller.meetingSession_.showMeetingSystemAudioLiveSegment(
                                 update, startedAt, sentSegmentIDs);
                         });
    };
    auto made = controller_.dependencies_.meetingSystemAudioStreamingPipelineFactory(
        *provider, *model, *key, std::move(onUpdate));
    // Two checks: the factory may report a failure, or succeed with a null pointer.
    if (!made || !*made)
        return nullptr;
    return *made;
}

void DictationMeetingSessionRuntime::showMeetingSystemAudioLiveSegment(
    const LiveTranscriptionUpdate& update, const QDateTime& startedAt,
    const std::shared_ptr<std::vector<QUuid>>& sentSegmentIDs)
{
    // Updates after the session stopped, or once another capture runs, show nothing.
    if (controller_.activeCaptureKind_ != ActiveCaptureKind::meeting ||
        controller_.menuState_.recordingState != DictationRecordingState::recording)
        return;
    MeetingSessionCoordinator* coordinator = controller_.dependencies_.meetingSessionCoordinator;
    const QString text = update.transcript().trimmed();
    // A copy, because the shared list is changed below while the coordinator still needs the old
    // ids to know what to replace.
    const std::vector<QUuid> ids = *sentSegmentIDs;
    // A blank transcript takes the shown segment away; if none is shown, there is nothing to do.
    if (text.isEmpty()) {
        if (ids.empty())
            return;
        sentSegmentIDs->clear();
        if (coordinator)
            coordinator->replaceSegments(ids, {});
        return;
    }
    // The id is kept from update to update. The first one replaces nothing with segment A, the
    // next replaces A with a new version of A, so the window shows one growing segment and not a
    // list of them.
    const QUuid id = ids.empty() ? QUuid::createUuid() : ids.front();
    *sentSegmentIDs = {id};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    TranscriptSegment segment;
    segment.id = id;
    // After every chunk segment, whatever their numbers.
    segment.index = std::numeric_limits<int>::max();
    segment.timestamp = now;
    segment.offsetSeconds = std::max<qint64>(0, startedAt.msecsTo(now)) / 1000.0;
    segment.source = TranscriptAudioSource::system;
    segment.speakerID = unknownSystemSpeakerID;
    segment.text = text;
    if (coordinator)
        coordinator->replaceSegments(ids, {segment});
}

// Ends the stream and hands its final text to the callback. Without a stream the callback runs at
// once, inside this call; otherwise it is posted to the controller later, so callers must cope
// with both.
void DictationMeetingSessionRuntime::finalizeMeetingSystemAudioStreamingPipelineIfNeeded(
    std::function<void(MeetingSystemAudioStreamEnd)> done)
{
    // The member is emptied first, so a second call finds no stream, and the recorder's weak
    // callback is removed before the stream is finalized.
    auto pipeline = std::exchange(systemAudioStreamingPipeline_, nullptr);
    if (controller_.dependencies_.sessionRecordingManager)
        controller_.dependencies_.sessionRecordingManager->setOnSystemAudioBuffer(nullptr);
    if (!pipeline) {
        done({});
        return;
    }
    const QPointer<DictationMenuController> self(&controller_);
    // The finalization waits for the provider's last results (bounded by the session).
    controller_.liveCloud_.tasks_->start([self, pipeline, done = std::move(done)] {
        // The callback can tell the cases apart: no stream, a stream that failed, and one that
        // ended well. In the last case the update stays empty if the final text is blank.
        MeetingSystemAudioStreamEnd end;
        end.hadStream = true;
        const auto final = pipeline->finalize();
        if (!final) {
            end.failed = true;
        } else if (const QString text = final->transcript().trimmed(); !text.isEmpty()) {
            end.update = LiveTranscriptionUpdate::finished(text, nonBlankSpeakerPieces(*final));
        }
        postToController(self, [end, done](DictationMenuController&) { done(end); });
    });
}

// Drops the stream without using its text. Callable when there is none; the buffer callback is
// removed from the recorder even then.
void DictationMeetingSessionRuntime::cancelMeetingSystemAudioStreamingPipelineIfNeeded()
{
    auto pipeline = std::exchange(systemAudioStreamingPipeline_, nullptr);
    if (controller_.dependencies_.sessionRecordingManager)
        controller_.dependencies_.sessionRecordingManager->setOnSystemAudioBuffer(nullptr);
    if (!pipeline)
        return;
    // Cancelling joins the stream's threads: not on the GUI thread.
    controller_.liveCloud_.tasks_->start([pipeline] { pipeline->cancel(); });
}

// "speaker_3" and "SPEAKER_03" both become "Speaker 3". An id without a positive number, such as
// "speaker_0" or "speaker_x", is returned unchanged.
QString DictationMenuController::defaultMeetingSpeakerDisplayName(const QString& speakerID)
{
    if (speakerID.compare(unknownSystemSpeakerID, Qt::CaseInsensitive) == 0)
        return QStringLiteral("Speaker");
    const QString lowered = speakerID.toLower();
    if (lowered.startsWith(QLatin1String("speaker_"))) {
        bool ok = false;
        const qlonglong number = speakerID.mid(8).toLongLong(&ok, 10);
        if (ok && number > 0)
            return QStringLiteral("Speaker ") + QString::number(number);
    }
    return speakerID;
}

// Adds the stream's final text to a finished transcript as system segments, with entries for
// speakers not yet listed. It returns a new transcript and leaves the one passed in as it was.
SessionTranscript
DictationMenuController::mergingMeetingSystemAudioTranscript(const std::optional<LiveTranscriptionUpdate>& update,
                                                             const SessionTranscript& transcript)
{
    if (!update)
        return transcript;
    // System audio transcribed chunk by chunk wins over the stream.
    if (std::any_of(transcript.segments.begin(), transcript.segments.end(),
                    [](const TranscriptSegment& segment) { return segment.source == TranscriptAudioSource::system; }))
        return transcript;
    std::vector<LiveTranscriptionSpeakerSegment> pieces = nonBlankSpeakerPieces(*update);
    // A final text without usable speaker pieces is added as one segment of the unknown system
    // speaker.
    if (pieces.empty())
        pieces.push_back({std::nullopt, update->transcript()});

    // New segments are numbered after the highest index: 0, 1 and 4 lead to 5, and an empty
    // transcript to 0. The live segment with the largest possible index has the system source, so
    // a transcript holding it has already been returned above.
    int baseIndex = 0;
    for (const TranscriptSegment& segment : transcript.segments)
        baseIndex = std::max(baseIndex, segment.index + 1);
    const double duration = std::max<qint64>(0, transcript.startedAt.msecsTo(transcript.endedAt)) / 1000.0;

    std::vector<TranscriptSegment> added;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        TranscriptSegment segment;
        segment.id = QUuid::createUuid();
        segment.index = baseIndex + static_cast<int>(i);
        // The pieces are given no times of their own, so they are all placed at the end of the
        // session and keep their order through the index.
        segment.timestamp = transcript.endedAt;
        segment.offsetSeconds = duration;
        segment.source = TranscriptAudioSource::system;
        const QString speaker = pieces[i].speakerID.value_or(QString()).trimmed();
        segment.speakerID = speaker.isEmpty() ? unknownSystemSpeakerID : speaker;
        segment.text = pieces[i].text.trimmed();
        added.push_back(segment);
    }

    std::set<QString> known;
    for (const SessionSpeaker& speaker : transcript.speakers)
        known.insert(speaker.speakerID);
    // The set lists each new speaker once, however many pieces it has. The order is that of
    // strings, so "speaker_10" comes before "speaker_2".
    std::set<QString> newSpeakerIDs; // ascending
    for (const TranscriptSegment& segment : added) {
        const QString speakerID = segment.speakerID.value_or(QString());
        if (!known.contains(speakerID))
            newSpeakerIDs.insert(speakerID);
    }
    std::vector<SessionSpeaker> speakers = transcript.speakers;
    for (const QString& speakerID : newSpeakerIDs) {
        SessionSpeaker speaker;
        speaker.id = QUuid::createUuid();
        speaker.sessionID = transcript.sessionID;
        speaker.speakerID = speakerID;
        const QString name = defaultMeetingSpeakerDisplayName(speakerID).trimmed();
        speaker.displayName = name.isEmpty() ? std::nullopt : std::optional(name);
        speaker.isCurrentUser = false;
        speaker.firstSeenOffsetSeconds = duration;
        speaker.lastSeenOffsetSeconds = duration;
        // Counts only the added segments, which is complete for a speaker that was not listed
        // before. Entries of speakers already listed are kept unchanged.
        speaker.segmentCount = static_cast<int>(std::count_if(
            added.begin(), added.end(), [&](const TranscriptSegment& segment) { return segment.speakerID == speakerID; }));
        speakers.push_back(speaker);
    }
    std::vector<TranscriptSegment> segments = transcript.segments;
    segments.insert(segments.end(), added.begin(), added.end());
    return SessionTranscript(transcript.sessionID, transcript.startedAt, transcript.endedAt, std::move(segments),
                             std::move(speakers), transcript.systemAudioFileURL);
}

// Returns a reference to the member itself: it may be null and changes when the stream is ended.
// Copy the pointer to keep the stream alive.
const std::shared_ptr<MeetingSystemAudioStreaming>&
DictationMenuController::meetingSystemAudioStreamingPipeline() const
{
    return meetingSession_.systemAudioStreamingPipeline_;
}

} // namespace rezuror
