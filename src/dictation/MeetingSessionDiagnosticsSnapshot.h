#pragma once

#include "meetings/MeetingCaptureScope.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace rezuror {

// What the support report shows of a meeting session: how it was captured and how much it
// produced, never what was said. The controller keeps the snapshot of a running session and
// publishes the finished one.
struct MeetingSessionDiagnosticsSnapshot {
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    QString action;
    QString source;
    QString systemAudioTarget;
    std::optional<QString> systemAudioArtifactPath;
    MeetingCaptureScope captureScope = MeetingCaptureScope::automatic;
    bool includesMicrophone = true;
    QString transcriptionModeDescription;
    double chunkDurationSeconds = 0;
    double chunkOverlapSeconds = 0;
    int totalSegments = 0;
    int microphoneSegments = 0;
    int systemSegments = 0;
    int speakerCount = 0;
    std::optional<QString> warningMessage;

    friend bool operator==(const MeetingSessionDiagnosticsSnapshot&,
                           const MeetingSessionDiagnosticsSnapshot&) = default;
};

} // namespace rezuror
