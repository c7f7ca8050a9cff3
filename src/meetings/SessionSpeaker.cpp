/*
 * Turns speaker records into JSON objects and back, and defines the order and the local-user test
 * that go with them. Reading is all or nothing: a record with a missing or unusable required field
 * gives none, so a caller never sees a half-filled speaker. The sort and the key test hold no
 * state and serve the code that builds speakers and transcripts.
 */
#include "meetings/SessionSpeaker.h"

#include "meetings/SessionRecordCoding.h"
#include "meetings/SessionSpeakerKeys.h"

#include <algorithm>

namespace rezuror {

using namespace SessionRecordCoding;

QJsonObject SessionSpeaker::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), encodeUuid(id));
    object.insert(QStringLiteral("sessionID"), encodeUuid(sessionID));
    object.insert(QStringLiteral("speakerID"), speakerID);
    if (displayName) {
        object.insert(QStringLiteral("displayName"), *displayName);
    }
    object.insert(QStringLiteral("isCurrentUser"), isCurrentUser);
    object.insert(QStringLiteral("firstSeenOffsetSeconds"), firstSeenOffsetSeconds);
    object.insert(QStringLiteral("lastSeenOffsetSeconds"), lastSeenOffsetSeconds);
    object.insert(QStringLiteral("segmentCount"), segmentCount);
    return object;
}

std::optional<SessionSpeaker> SessionSpeaker::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto id = decodeUuid(object.value(QStringLiteral("id")));
    const auto sessionID = decodeUuid(object.value(QStringLiteral("sessionID")));
    const auto speakerID = decodeString(object.value(QStringLiteral("speakerID")));
    const auto isCurrentUser = decodeBool(object.value(QStringLiteral("isCurrentUser")));
    const auto first = decodeDouble(object.value(QStringLiteral("firstSeenOffsetSeconds")));
    const auto last = decodeDouble(object.value(QStringLiteral("lastSeenOffsetSeconds")));
    const auto count = decodeInt(object.value(QStringLiteral("segmentCount")));
    // The seven required fields are decoded first and judged together, before a speaker is built.
    if (!id || !sessionID || !speakerID || !isCurrentUser || !first || !last || !count) {
        return std::nullopt;
    }
    SessionSpeaker speaker;
    // displayName may be absent, as toJson leaves it out when unset; a false answer here still
    // rejects the whole record.
    if (!decodeOptional(object, QStringLiteral("displayName"), decodeString, speaker.displayName)) {
        return std::nullopt;
    }
    speaker.id = *id;
    speaker.sessionID = *sessionID;
    speaker.speakerID = *speakerID;
    speaker.isCurrentUser = *isCurrentUser;
    speaker.firstSeenOffsetSeconds = *first;
    speaker.lastSeenOffsetSeconds = *last;
    speaker.segmentCount = *count;
    return speaker;
}

bool precedesInSpeakerOrder(const SessionSpeaker& a, const SessionSpeaker& b)
{
    // A speaker first heard at 3.0 s precedes one heard at 5.0 s whatever their keys; with both at
    // 3.0 s, "speaker_1" precedes "speaker_2". Offsets must not be NaN, or this is no valid
    // ordering for the sort.
    if (a.firstSeenOffsetSeconds != b.firstSeenOffsetSeconds) {
        return a.firstSeenOffsetSeconds < b.firstSeenOffsetSeconds;
    }
    // Code-point order: UTF-32 comparison, not UTF-16 (which puts surrogates too early).
    return a.speakerID.toUcs4() < b.speakerID.toUcs4();
}

void sortInSpeakerOrder(std::vector<SessionSpeaker>& speakers)
{
    std::stable_sort(speakers.begin(), speakers.end(), precedesInSpeakerOrder);
}

// Matches "You" and "YOU" too, but not a key with spaces around it; buildSessionSpeakers trims
// before it asks.
bool isCurrentUserSpeakerKey(const QString& speakerID)
{
    return speakerID.compare(QLatin1String(SessionSpeakerKeys::currentUser), Qt::CaseInsensitive) ==
           0;
}

} // namespace rezuror
