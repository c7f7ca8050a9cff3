#pragma once

#include "onboarding/ReadyCheckAction.h"

#include <QString>

namespace rezuror {

// Why a capture could not start, as far as the fix the user is offered depends on it.
enum class CaptureStartFailureCause {
    microphone,         // no input, or the input would not open
    missingModel,       // the local model the capture needs is not downloaded
    missingProviderKey, // the cloud selection has no saved provider key
};

struct CaptureStartFailure {
    CaptureStartFailureCause cause = CaptureStartFailureCause::microphone;
    QString message; // user-facing; empty when the cause has nothing to add
};

// The recovery button a failed start shows: the one that fixes the cause, as the ready
// checks offer it.
struct CaptureStartRecovery {
    QString title;
    ReadyCheckAction action = ReadyCheckAction::openSoundInputSettings;

    bool operator==(const CaptureStartRecovery&) const = default;
};

inline CaptureStartRecovery captureStartRecovery(CaptureStartFailureCause cause)
{
    switch (cause) {
    case CaptureStartFailureCause::missingModel:
        return {QStringLiteral("Choose Model"), ReadyCheckAction::openModelDownload};
    case CaptureStartFailureCause::missingProviderKey:
        return {QStringLiteral("Open Settings"), ReadyCheckAction::openAppSettings};
    case CaptureStartFailureCause::microphone:
        break;
    }
    return {QStringLiteral("Open Sound Input"), ReadyCheckAction::openSoundInputSettings};
}

} // namespace rezuror
