/*
 * Checks how the permission follows from a reachability probe, a stored marker and an activation
 * callback. Each case reads the status, requests access and reads the status again; these calls
 * draw on one list of probe answers, so their order matters. The marker separates two unreachable
 * states: notDetermined before a request, denied after one.
 */
#include "meetings/SystemScreenRecordingPermissionController.h"
#include "platform/defaults/InMemoryUserDefaults.h"

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using Status = ScreenRecordingPermissionStatus;
// Has to be the key the controller itself uses: the test sets it beforehand and reads it back
// after the request.
const QString markerKey = QStringLiteral("dictation.permission.screen.recording.requested");

// The probe stands in for a sound server that can or cannot be reached: the states other
// than authorised arise on Linux only this way.
struct StatusPermissionCase {
    const char* name;
    bool markerBefore;
    std::vector<bool> probeAnswers; // one per probe, in order; the last repeats
    Status statusBefore;
    bool requestAnswer;
    bool markerAfter;
    Status statusAfter;
    int activations;
};

class SystemAudioPermission : public testing::TestWithParam<StatusPermissionCase> {};

TEST_P(SystemAudioPermission, StatusRequestAndMarker)
{
    platform::InMemoryUserDefaults defaults;
    if (GetParam().markerBefore)
        defaults.setBool(markerKey, true);
    std::size_t probes = 0;
    int activations = 0;
    SystemScreenRecordingPermissionController permission(
        defaults,
        [&] {
            // The index stops at the last entry: {true, false} answers true, then false for good.
            // Each case needs at least one answer, because size() - 1 wraps round on an empty
            // list.
            const auto& answers = GetParam().probeAnswers;
            return answers[std::min(probes++, answers.size() - 1)];
        },
        [&] { ++activations; });
    EXPECT_EQ(permission.currentStatus(), GetParam().statusBefore);
    EXPECT_EQ(permission.requestAccess(), GetParam().requestAnswer);
    EXPECT_EQ(defaults.boolValue(markerKey).value_or(false), GetParam().markerAfter);
    EXPECT_EQ(permission.currentStatus(), GetParam().statusAfter);
    EXPECT_EQ(activations, GetParam().activations);
}

// A reachable server wins over an old marker, as ReachableAfterARefusal shows.
// ReachableOnTheRequestsProbe succeeds only after two failed probes, so the marker is set and one
// activation has run although access is granted. In AuthorisedStaysAuthorised later probes would
// fail, yet the request and the second status still succeed: the first good answer is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemAudioPermission,
    testing::Values(
        StatusPermissionCase{
            "ServerAnswers", false, {true}, Status::authorized, true, false, Status::authorized, 0},
        StatusPermissionCase{"NeverAskedAndUnreachable",
                             false,
                             {false},
                             Status::notDetermined,
                             false,
                             true,
                             Status::denied,
                             1},
        StatusPermissionCase{"AskedBeforeAndUnreachable",
                             true,
                             {false},
                             Status::denied,
                             false,
                             true,
                             Status::denied,
                             1},
        StatusPermissionCase{"ReachableAfterARefusal",
                             true,
                             {true},
                             Status::authorized,
                             true,
                             true,
                             Status::authorized,
                             0},
        StatusPermissionCase{"ReachableOnTheRequestsProbe",
                             false,
                             {false, false, true},
                             Status::notDetermined,
                             true,
                             true,
                             Status::authorized,
                             1},
        StatusPermissionCase{"AuthorisedStaysAuthorised",
                             false,
                             {true, false},
                             Status::authorized,
                             true,
                             false,
                             Status::authorized,
                             0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror
