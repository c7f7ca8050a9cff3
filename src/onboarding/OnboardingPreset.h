#pragma once

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace rezuror {

// The one-click bundles of settings offered on the Home panel; stored by the case name.
enum class OnboardingPresetID {
    shortDictation,
    meetings,
    translation,
    developerAgent,
    fullyLocalPrivate,
    cloudAccuracy,
};

inline constexpr std::array<OnboardingPresetID, 6> allOnboardingPresetIDs = {
    OnboardingPresetID::shortDictation,    OnboardingPresetID::meetings,
    OnboardingPresetID::translation,       OnboardingPresetID::developerAgent,
    OnboardingPresetID::fullyLocalPrivate, OnboardingPresetID::cloudAccuracy};

QString toRawValue(OnboardingPresetID id);
std::optional<OnboardingPresetID> onboardingPresetIDFromRawValue(const QString& raw);

// What the Home panel shows of a preset before its preview.
struct OnboardingPreset {
    OnboardingPresetID id = OnboardingPresetID::shortDictation;
    QString title;
    QString subtitle;
    QString summary; // the same text as the subtitle
    QString privacyDisclosure;
    QString permissionDisclosure;

    // The six presets in id order, built once.
    static const std::vector<OnboardingPreset>& all();
    static const OnboardingPreset& preset(OnboardingPresetID id);

    friend bool operator==(const OnboardingPreset&, const OnboardingPreset&) = default;
};

} // namespace rezuror
