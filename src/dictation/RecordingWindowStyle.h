#pragma once

#include <QString>
#include <optional>

namespace rezuror {

// Which floating recording window is shown; stored by its raw value under
// "dictation.recording.window.style".
enum class RecordingWindowStyle { classic, mini, none };

QString toRawValue(RecordingWindowStyle style);
// Case-sensitive; any other text gives no value.
std::optional<RecordingWindowStyle> recordingWindowStyleFromRawValue(const QString& raw);

} // namespace rezuror
