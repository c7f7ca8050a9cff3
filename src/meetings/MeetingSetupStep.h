#pragma once

#include <QString>

#include <array>
#include <optional>

namespace rezuror {

// The steps of the guided meeting setup, in the order the wizard walks them.
enum class MeetingSetupStep {
    overview = 0,
    systemAudioPermission = 1,
    notificationPermission = 2,
    monitoredApps = 3,
    captureScope = 4,
    microphoneInclusion = 5,
    systemAudioTest = 6,
};

inline constexpr std::array<MeetingSetupStep, 7> allMeetingSetupSteps = {
    MeetingSetupStep::overview,       MeetingSetupStep::systemAudioPermission,
    MeetingSetupStep::notificationPermission, MeetingSetupStep::monitoredApps,
    MeetingSetupStep::captureScope,   MeetingSetupStep::microphoneInclusion,
    MeetingSetupStep::systemAudioTest};

inline int toRawValue(MeetingSetupStep step)
{
    return static_cast<int>(step);
}

// 0 … 6; any other value gives none.
inline std::optional<MeetingSetupStep> meetingSetupStepFromRawValue(int raw)
{
    if (raw < 0 || raw >= static_cast<int>(allMeetingSetupSteps.size()))
        return std::nullopt;
    return allMeetingSetupSteps[static_cast<std::size_t>(raw)];
}

// The raw value as decimal text.
inline QString id(MeetingSetupStep step)
{
    return QString::number(toRawValue(step));
}

// The following step; none after the system-audio test.
inline std::optional<MeetingSetupStep> next(MeetingSetupStep step)
{
    return meetingSetupStepFromRawValue(toRawValue(step) + 1);
}

// The badge of a step.
enum class MeetingSetupReadinessSeverity { complete, attention, blocked, neutral, active };

// The primary actions the settings pane performs for a step.
enum class MeetingSetupAction {
    openSystemAudioSettings,   // the desktop's settings for recording other applications' audio
    goToSystemAudioPermission, // move the wizard to that step
    requestNotificationPermission,
    openNotificationSettings,
};

} // namespace rezuror
