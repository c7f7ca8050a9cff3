#pragma once

#include <QString>

#include <expected>

namespace rezuror {

// A recording the program never closed (it was killed or crashed while recording) holds the
// audio written up to then, but its header still gives the audio's length as none: the Core
// Audio Format file's data chunk counts only its edit field until the file is closed, so every
// reader sees an empty recording. The repair sets that length to what the file holds. A file
// whose header already gives a length is left as it is.
namespace InterruptedRecordingRepair {

// The seconds of audio the file holds once repaired; a reason when it is no such recording or
// cannot be written.
std::expected<double, QString> repairDataLength(const QString& path);

} // namespace InterruptedRecordingRepair

} // namespace rezuror
