/*
 * Keeps the signal events as one JSON document in the user defaults. Loading decodes the document,
 * and appending saves the complete list again under the same key.
 */
#include "storage/ObservabilitySignalEventStoring.h"

#include "storage/JsonArrayDocument.h"

#include <limits>

namespace rezuror {

ObservabilitySignalEventStoring::~ObservabilitySignalEventStoring() = default;

UserDefaultsObservabilitySignalEventStore::UserDefaultsObservabilitySignalEventStore(
    platform::UserDefaults& userDefaults)
    : userDefaults_(userDefaults)
{
}

std::vector<ObservabilitySignalEvent> UserDefaultsObservabilitySignalEventStore::loadSignalEvents()
{
    return JsonArrayDocument::loadPreservingCorruptCopy<ObservabilitySignalEvent>(
        userDefaults_, storageKey, observabilitySignalEventFromJson);
}

// The single event is ignored because the list already contains it. Each append therefore costs as
// much as writing the whole list: with 200 events kept, one more record encodes the list again.
void UserDefaultsObservabilitySignalEventStore::appendSignalEvent(
    const ObservabilitySignalEvent&, const std::deque<ObservabilitySignalEvent>& events)
{
    saveSignalEvents(std::vector<ObservabilitySignalEvent>(events.begin(), events.end()));
}

void UserDefaultsObservabilitySignalEventStore::saveSignalEvents(
    const std::vector<ObservabilitySignalEvent>& events)
{
    // The lambda passes toJson as one callable object with the event type fixed.
    const auto encodeEvent = [](const ObservabilitySignalEvent& event) {
        return toJson(event);
    };
    userDefaults_.setData(
        storageKey, encoder_.encode(events, encodeEvent, std::numeric_limits<std::size_t>::max()));
}

} // namespace rezuror
