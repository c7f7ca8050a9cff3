/*
 * Turns event log entries into JSON objects and back. The two directions must agree on key names
 * and on which keys are required, or entries written by one are refused by the other. Reading goes
 * through JsonObjectReader, which gathers failures so that one check at the end decides about the
 * whole entry.
 */
#include "storage/DictationEventLogEntry.h"

#include "platform/foundation/Iso8601.h"
#include "platform/foundation/Uuid.h"
#include "storage/JsonArrayDocument.h"
#include "storage/JsonObjectReader.h"
#include "storage/ProcessingModeRawValues.h"

namespace rezuror {

QJsonObject toJson(const DictationEventLogEntry& entry)
{
    // These five keys are written every time, because the decoder requires them.
    QJsonObject object{
        {QStringLiteral("id"), platform::upperUuidString(entry.id)},
        {QStringLiteral("timestamp"), platform::formatIso8601(entry.timestamp)},
        {QStringLiteral("status"), toRawValue(entry.status)},
        {QStringLiteral("mode"), toRawValue(entry.mode)},
        {QStringLiteral("latencyMilliseconds"), entry.latencyMilliseconds},
    };
    // Absent values leave their key out instead of writing null. For the two feedback flags this
    // keeps "not yet known" apart from false, a difference the event log relies on when it fills
    // in only absent flags.
    if (entry.failureReason) {
        object.insert(QStringLiteral("failureReason"), toRawValue(*entry.failureReason));
    }
    if (entry.cloudUsageEstimate) {
        object.insert(
            QStringLiteral("cloudUsageEstimate"),
            QJsonObject{
                {QStringLiteral("inputTokens"), entry.cloudUsageEstimate->inputTokens},
                {QStringLiteral("outputTokens"), entry.cloudUsageEstimate->outputTokens},
                {QStringLiteral("estimatedCostUSD"), entry.cloudUsageEstimate->estimatedCostUSD}});
    }
    if (entry.majorCorrectionRequired) {
        object.insert(QStringLiteral("majorCorrectionRequired"), *entry.majorCorrectionRequired);
    }
    if (entry.usedWithoutManualEditing) {
        object.insert(QStringLiteral("usedWithoutManualEditing"), *entry.usedWithoutManualEditing);
    }
    return object;
}

std::optional<DictationEventLogEntry> dictationEventLogEntryFromJson(const QJsonObject& object)
{
    JsonObjectReader reader(object);
    DictationEventLogEntry entry;
    entry.id = reader.requiredUuid(QStringLiteral("id"));
    entry.timestamp = reader.requiredDate(QStringLiteral("timestamp"));
    entry.status = reader.requiredEnum<DictationEventStatus>(QStringLiteral("status"));
    entry.mode = reader.requiredEnum<DictationProcessingMode>(QStringLiteral("mode"));
    entry.latencyMilliseconds = reader.requiredInteger(QStringLiteral("latencyMilliseconds"));
    entry.failureReason =
        reader.optionalEnum<DictationEventFailureReason>(QStringLiteral("failureReason"));
    // The nested object has its own reader, so its failures do not show in the outer one and need
    // their own check. An estimate without outputTokens, for example, rejects the whole entry
    // rather than just dropping the estimate.
    if (const auto usage = reader.optionalObject(QStringLiteral("cloudUsageEstimate"))) {
        JsonObjectReader usageReader(*usage);
        CloudUsageEstimate estimate;
        estimate.inputTokens = usageReader.requiredInteger(QStringLiteral("inputTokens"));
        estimate.outputTokens = usageReader.requiredInteger(QStringLiteral("outputTokens"));
        estimate.estimatedCostUSD = usageReader.requiredNumber(QStringLiteral("estimatedCostUSD"));
        if (!usageReader.ok()) {
            return std::nullopt;
        }
        entry.cloudUsageEstimate = estimate;
    }
    entry.majorCorrectionRequired = reader.optionalBool(QStringLiteral("majorCorrectionRequired"));
    entry.usedWithoutManualEditing =
        reader.optionalBool(QStringLiteral("usedWithoutManualEditing"));
    // Until this check passes, the fields above may hold placeholders from failed reads, so the
    // entry must not be used earlier.
    if (!reader.ok()) {
        return std::nullopt;
    }
    return entry;
}

std::optional<std::vector<DictationEventLogEntry>> decodeDictationEventLog(const QByteArray& bytes)
{
    // The array handling lies in JsonArrayDocument; the function passed in decodes a single
    // element.
    return JsonArrayDocument::decode<DictationEventLogEntry>(bytes, dictationEventLogEntryFromJson);
}

} // namespace rezuror
