/*
 * Writes a transcript segment to JSON, reads it back, and defines the order in which segments are
 * sorted. Reading is all or nothing: the required fields are decoded and checked together, then
 * the optional ones, and only then is a segment returned. The order compares one key after
 * another, each deciding only when the earlier ones tie, and the sort relies on that comparison.
 */
#include "meetings/TranscriptSegment.h"

#include "meetings/SessionRecordCoding.h"
#include "platform/foundation/Uuid.h"

#include <algorithm>

namespace rezuror {

using namespace SessionRecordCoding;

QJsonObject TranscriptSegment::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), encodeUuid(id));
    object.insert(QStringLiteral("index"), index);
    object.insert(QStringLiteral("timestamp"), encodeDate(timestamp));
    object.insert(QStringLiteral("offsetSeconds"), offsetSeconds);
    object.insert(QStringLiteral("source"), toRawValue(source));
    if (speakerID) {
        object.insert(QStringLiteral("speakerID"), *speakerID);
    }
    if (speakerConfidence) {
        object.insert(QStringLiteral("speakerConfidence"), *speakerConfidence);
    }
    object.insert(QStringLiteral("text"), text);
    return object;
}

std::optional<TranscriptSegment> TranscriptSegment::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto id = decodeUuid(object.value(QStringLiteral("id")));
    const auto index = decodeInt(object.value(QStringLiteral("index")));
    const auto timestamp = decodeDate(object.value(QStringLiteral("timestamp")));
    const auto offset = decodeDouble(object.value(QStringLiteral("offsetSeconds")));
    const auto sourceText = decodeString(object.value(QStringLiteral("source")));
    // A source that is missing and one that is unknown both end as no value, so the check below
    // handles them alike.
    const auto source = sourceText ? transcriptAudioSourceFromRawValue(*sourceText) : std::nullopt;
    const auto text = decodeString(object.value(QStringLiteral("text")));
    // This tests presence, not value, so a decoded index or offset of 0 passes.
    if (!id || !index || !timestamp || !offset || !source || !text) {
        return std::nullopt;
    }
    TranscriptSegment segment;
    // A false result rejects the whole segment instead of dropping just the speaker label or its
    // confidence.
    if (!decodeOptional(object, QStringLiteral("speakerID"), decodeString, segment.speakerID) ||
        !decodeOptional(object, QStringLiteral("speakerConfidence"), decodeDouble,
                        segment.speakerConfidence)) {
        return std::nullopt;
    }
    segment.id = *id;
    segment.index = *index;
    segment.timestamp = *timestamp;
    segment.offsetSeconds = *offset;
    segment.source = *source;
    segment.text = *text;
    return segment;
}

// Two segments at offset 12.5 with the same timestamp and indexes 3 and 4 are decided by the
// index; the ids are not looked at. The offsets are compared exactly, with no tolerance.
bool precedesInSegmentOrder(const TranscriptSegment& a, const TranscriptSegment& b)
{
    if (a.offsetSeconds != b.offsetSeconds) {
        return a.offsetSeconds < b.offsetSeconds;
    }
    if (a.timestamp != b.timestamp) {
        return a.timestamp < b.timestamp;
    }
    if (a.index != b.index) {
        return a.index < b.index;
    }
    // A segment must not precede its equal, or the comparison would be invalid for sorting.
    // Leaving here also saves building the two strings.
    if (a.id == b.id) {
        return false;
    }
    return platform::upperUuidString(a.id) < platform::upperUuidString(b.id);
}

void sortInSegmentOrder(std::vector<TranscriptSegment>& segments)
{
    std::stable_sort(segments.begin(), segments.end(), precedesInSegmentOrder);
}

} // namespace rezuror
