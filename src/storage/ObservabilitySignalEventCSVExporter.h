#pragma once

#include "storage/ObservabilitySignalEvent.h"

#include <QString>

#include <optional>
#include <vector>

namespace rezuror {

// Signal events as comma-separated text for support: a header line, then one line per event
// in the given order, lines joined by a line feed with none after the last. The event id is
// not exported.
namespace ObservabilitySignalEventCSVExporter {

QString csv(const std::vector<ObservabilitySignalEvent>& events);

// One cell. A text that a spreadsheet would run as a formula (it starts with "=", "+", "-",
// "@", a tab or a carriage return) gets a leading single quote, so an exported tag can never
// execute; then double quotes are doubled, and a cell with a comma, a double quote or a line
// feed is wrapped in double quotes. Decimal numbers, our own, are never prefixed.
QString csvField(const std::optional<QString>& value);

} // namespace ObservabilitySignalEventCSVExporter

} // namespace rezuror
