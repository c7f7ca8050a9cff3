/*
 * Supplies the fixed texts of the onboarding presets and the conversion between preset ids and
 * their stored names. The list is built on the first call of all(), and every later call shares
 * it. preset() searches that same list, so both give references to the same objects. A new preset
 * needs its enumerator, its place in allOnboardingPresetIDs, its name in toRawValue and its entry
 * in makeAll.
 */
#include "onboarding/OnboardingPreset.h"

#include "platform/foundation/RawValueLookup.h"

namespace rezuror {

// The returned names are the stored form of an id, so they must stay as they are even if an
// enumerator is renamed.
QString toRawValue(OnboardingPresetID id)
{
    // There is no default case, so a compiler that checks enum switches can point out a new id
    // without a name. The empty string after the switch is reached only by a value outside the
    // enumerators.
    switch (id) {
    case OnboardingPresetID::shortDictation:
        return QStringLiteral("shortDictation");
    case OnboardingPresetID::meetings:
        return QStringLiteral("meetings");
    case OnboardingPresetID::translation:
        return QStringLiteral("translation");
    case OnboardingPresetID::developerAgent:
        return QStringLiteral("developerAgent");
    case OnboardingPresetID::fullyLocalPrivate:
        return QStringLiteral("fullyLocalPrivate");
    case OnboardingPresetID::cloudAccuracy:
        return QStringLiteral("cloudAccuracy");
    }
    return {};
}

std::optional<OnboardingPresetID> onboardingPresetIDFromRawValue(const QString& raw)
{
    // The lookup is given allOnboardingPresetIDs as its candidates, so an id left out of that
    // array cannot be read back from its name.
    return enumFromRawValue(allOnboardingPresetIDs, raw);
}

namespace {

OnboardingPreset make(OnboardingPresetID id, const char* title, const char* summary,
                      const char* privacy, const char* permission)
{
    // The one summary text fills both the subtitle and the summary. The values below go by
    // position: id, title, subtitle, summary, privacy, permission.
    const QString text = QString::fromUtf8(summary);
    return {id,   QString::fromUtf8(title),   text,
            text, QString::fromUtf8(privacy), QString::fromUtf8(permission)};
}

// The entries follow the order of the enumerators, and the first one is also what preset() falls
// back on. Nothing here ties the texts to the settings that a preset changes, so a change to
// either calls for a look at the other.
std::vector<OnboardingPreset> makeAll()
{
    return {
        make(OnboardingPresetID::shortDictation, "Short dictation",
             "Local short-form dictation with auto-paste.",
             "This preset selects on-device transcription when a local model is available and "
             "turns off live translation.",
             "Auto-paste requires Accessibility permission."),
        make(OnboardingPresetID::meetings, "Meetings",
             "Meeting detection, capture defaults, and permission guidance.",
             "Captures both your microphone and the meeting's audio. This preset doesn't change "
             "how long recordings are kept.",
             "Meeting prompts may request Notifications; system audio capture requires System "
             "Audio Recording permission."),
        make(OnboardingPresetID::translation, "Translation",
             "Live Korean-to-English translation with Deepgram/Nova 3 routing.",
             "Sends your audio and transcripts to the cloud providers you've set up for "
             "translation. Your API keys stay in the keyring.",
             "Provider and translation API keys may be required before cloud translation can "
             "run."),
        make(OnboardingPresetID::developerAgent, "Developer/agent",
             "Context-aware coding dictation and local CLI agent defaults.",
             "Turns on app context and local clipboard history for coding workflows. CLI agents "
             "are invoked as local processes, but their providers may use network services.",
             "App context and auto-paste require Accessibility permission."),
        make(OnboardingPresetID::fullyLocalPrivate, "Fully local/private",
             "Offline routing with cloud STT, retention, analytics, and CLI surfaces disabled.",
             "Selects offline transcription and disables cloud STT and live translation. It "
             "turns off future audio, clipboard, and debug-artifact retention, app context, "
             "auto-paste, analytics, and CLI rewrite by selecting no agent. Existing data and "
             "keys are not deleted.",
             "No new system permissions are requested by this preset."),
        make(OnboardingPresetID::cloudAccuracy, "Cloud accuracy",
             "Deepgram/Nova 3 cloud transcription for highest accuracy.",
             "Configures dictation, notes, and meeting transcription to use your chosen cloud "
             "STT provider for higher accuracy. If no provider API key is saved, the preview "
             "flags it before anything is applied.",
             "Cloud transcription needs a provider API key saved in the keyring."),
    };
}

} // namespace

const std::vector<OnboardingPreset>& OnboardingPreset::all()
{
    // A local static is built once, even when several threads make the first call together. The
    // list is constant and never grows, so references to its entries stay good while the program
    // runs.
    static const std::vector<OnboardingPreset> presets = makeAll();
    return presets;
}

const OnboardingPreset& OnboardingPreset::preset(OnboardingPresetID id)
{
    // Entries are matched by id and not by position, so reordering makeAll cannot return the wrong
    // preset.
    for (const OnboardingPreset& preset : all())
        if (preset.id == id)
            return preset;
    // An id without an entry gets the first preset, short dictation, so the caller always has a
    // reference to something. This relies on the list not being empty.
    return all().front();
}

} // namespace rezuror
