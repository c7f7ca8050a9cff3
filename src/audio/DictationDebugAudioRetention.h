#pragma once

#include "audio/AudioDiagnostics.h"

#include <QString>

#include <optional>

namespace rezuror::DictationDebugAudioRetention {

// Copies a committed recording into the retention folder as "last-dictation.<extension>",
// replacing the previous copy. Only when `force` is set, the folder is given and the
// recording exists. Returns the copy's path. Lines about the outcome are always printed.
std::optional<QString> retainRecordingIfEnabled(const QString& recordingPath, const std::optional<QString>& folder,
                                                bool force,
                                                const AudioDiagnostics& diagnostics = AudioDiagnostics::processDefault());

} // namespace rezuror::DictationDebugAudioRetention
