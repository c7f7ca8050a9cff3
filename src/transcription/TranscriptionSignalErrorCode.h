/*
 * Turns errors into short code strings; the overload is picked from the static type, so an error
 * held in a variant has to be visited first.
 */
#pragma once

#include "cloud/URLLoadingError.h"
#include "transcription/AudioFileError.h"
#include "transcription/ExternalCommandExecutionError.h"
#include "transcription/WhisperModelTranscriptionError.h"

#include <QString>

namespace rezuror {

// The error codes of the local-transcription signal, one overload per error type.
inline QString signalErrorCode(const WhisperModelTranscriptionError& error)
{
    return error.signalErrorCode();
}

inline QString signalErrorCode(const ExternalCommandExecutionError&)
{
    return QStringLiteral("command_launch_failed");
}

inline QString signalErrorCode(const URLLoadingError& error)
{
    // Tested before the connectivity group, so a time-out keeps its own code even if that group
    // counts it in.
    if (error.code == URLLoadingError::Code::timedOut) {
        return QStringLiteral("timeout");
    }
    if (error.isConnectivityFailure()) {
        return QStringLiteral("network");
    }
    if (error.code == URLLoadingError::Code::cancelled) {
        return QStringLiteral("cancelled");
    }
    // Other codes keep their number: a raw value of -1100 gives "url_error_-1100".
    return QStringLiteral("url_error_") + QString::number(error.rawValue());
}

inline QString signalErrorCode(const AudioFileError&)
{
    return QStringLiteral("unknown_error");
}

} // namespace rezuror
