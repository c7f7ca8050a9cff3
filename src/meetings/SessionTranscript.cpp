/*
 * Builds a session's transcript and converts it to and from JSON. The full constructor sorts
 * segments and speakers, and fullText and toJson then simply walk the stored order. fromJson fills
 * a default-made transcript instead, so what it returns has the order of the JSON arrays. Segments
 * and speakers convert themselves, and one that cannot be read makes the whole transcript
 * unreadable.
 */
#include "meetings/SessionTranscript.h"

#include "meetings/SessionRecordCoding.h"

#include <QJsonArray>
#include <QStringList>

namespace rezuror {

using namespace SessionRecordCoding;

SessionTranscript::SessionTranscript(QUuid sessionID, QDateTime startedAt, QDateTime endedAt,
                                     std::vector<TranscriptSegment> segments,
                                     std::vector<SessionSpeaker> speakers,
                                     std::optional<QUrl> systemAudioFileURL)
    : sessionID(sessionID), startedAt(std::move(startedAt)), endedAt(std::move(endedAt)),
      segments(std::move(segments)), speakers(std::move(speakers)),
      systemAudioFileURL(std::move(systemAudioFileURL))
{
    // The parameters have the members' names and were moved from above, so a plain "segments"
    // would sort the emptied parameter; this-> reaches the member.
    sortInSegmentOrder(this->segments);
    sortInSpeakerOrder(this->speakers);
}

QString SessionTranscript::fullText() const
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(segments.size()));
    for (const TranscriptSegment& segment : segments) {
        texts.append(segment.text);
    }
    // The texts "Hi", "" and "there" give "Hi", two spaces and "there".
    return texts.join(QLatin1Char(' '));
}

QJsonObject SessionTranscript::toJson() const
{
    QJsonArray segmentArray;
    for (const TranscriptSegment& segment : segments) {
        segmentArray.append(segment.toJson());
    }
    QJsonArray speakerArray;
    for (const SessionSpeaker& speaker : speakers) {
        speakerArray.append(speaker.toJson());
    }
    QJsonObject object;
    object.insert(QStringLiteral("sessionID"), encodeUuid(sessionID));
    object.insert(QStringLiteral("startedAt"), encodeDate(startedAt));
    object.insert(QStringLiteral("endedAt"), encodeDate(endedAt));
    object.insert(QStringLiteral("segments"), segmentArray);
    object.insert(QStringLiteral("speakers"), speakerArray);
    // The key is left out when there is no file. Full encoding writes spaces and non-ASCII
    // characters as percent escapes, which the strict parse in fromJson accepts.
    if (systemAudioFileURL) {
        object.insert(QStringLiteral("systemAudioFileURL"),
                      systemAudioFileURL->toString(QUrl::FullyEncoded));
    }
    return object;
}

std::optional<SessionTranscript> SessionTranscript::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto sessionID = decodeUuid(object.value(QStringLiteral("sessionID")));
    const auto startedAt = decodeDate(object.value(QStringLiteral("startedAt")));
    const auto endedAt = decodeDate(object.value(QStringLiteral("endedAt")));
    const QJsonValue segmentsValue = object.value(QStringLiteral("segments"));
    const QJsonValue speakersValue = object.value(QStringLiteral("speakers"));
    // A missing key reads as an undefined value, which is not an array, so both arrays must be
    // present; empty ones are fine.
    if (!sessionID || !startedAt || !endedAt || !segmentsValue.isArray() ||
        !speakersValue.isArray()) {
        return std::nullopt;
    }
    SessionTranscript transcript;
    for (const QJsonValue& element : segmentsValue.toArray()) {
        auto segment = TranscriptSegment::fromJson(element);
        if (!segment) {
            // Rejecting everything beats dropping one segment, since a caller could not tell that
            // the transcript had lost a part.
            return std::nullopt;
        }
        transcript.segments.push_back(std::move(*segment));
    }
    for (const QJsonValue& element : speakersValue.toArray()) {
        auto speaker = SessionSpeaker::fromJson(element);
        if (!speaker) {
            return std::nullopt;
        }
        transcript.speakers.push_back(std::move(*speaker));
    }
    std::optional<QString> url;
    if (!decodeOptional(object, QStringLiteral("systemAudioFileURL"), decodeString, url)) {
        return std::nullopt;
    }
    if (url) {
        // Strict mode refuses malformed text that Qt's default tolerant mode would silently
        // repair.
        const QUrl parsed(*url, QUrl::StrictMode);
        if (!parsed.isValid()) {
            return std::nullopt;
        }
        transcript.systemAudioFileURL = parsed;
    }
    // Assigned one by one, not through the sorting constructor, to keep the arrays as read.
    transcript.sessionID = *sessionID;
    transcript.startedAt = *startedAt;
    transcript.endedAt = *endedAt;
    return transcript;
}

} // namespace rezuror
