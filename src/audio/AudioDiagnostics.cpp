/*
 * Sends the audio code's lines to the caller's printer when one is set and otherwise to standard
 * error. debugPrint only adds the switch in front of print, so both kinds of line share one
 * destination.
 */
#include "audio/AudioDiagnostics.h"

#include <QtGlobal>

#include <cstdio>

namespace rezuror {

bool AudioDiagnostics::debugAudioLogsEnabledFor(const std::optional<QByteArray>& environmentValue)
{
    return environmentValue.has_value() && *environmentValue == "1";
}

const AudioDiagnostics& AudioDiagnostics::processDefault()
{
    // The static is initialised once, even with several threads calling, so later changes to the
    // environment have no effect.
    static const AudioDiagnostics diagnostics = [] {
        AudioDiagnostics made;
        made.debugAudioLogsEnabled = debugAudioLogsEnabledFor(
            qEnvironmentVariableIsSet("REZUROR_DEBUG_AUDIO") ? std::optional(qgetenv("REZUROR_DEBUG_AUDIO"))
                                                              : std::nullopt);
        return made;
    }();
    return diagnostics;
}

void AudioDiagnostics::print(const QString& line) const
{
    if (printer) {
        printer(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void AudioDiagnostics::debugPrint(const QString& line) const
{
    if (debugAudioLogsEnabled) {
        print(line);
    }
}

} // namespace rezuror
