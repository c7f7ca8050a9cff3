/*
 * Works out what an onboarding preset would change, as an ordered list of proposed settings, each
 * with a gate and a flag for whether it may be written. Nothing is written here: the resolver
 * hands a snapshot of the current settings to a CommandBuilder, and the method for the chosen
 * preset queues rows through add() or addOfflineModel(). The builder's preview() then derives
 * warnings, blocking requirements and untouched settings from those rows. Row order is part of the
 * result, since it becomes each command's number. The preview also carries a version string
 * computed from the same snapshot.
 */
#include "onboarding/OnboardingPresetResolver.h"

#include "meetings/MeetingNotificationPermissionStatus.h"

#include <algorithm>

namespace rezuror {

namespace {

using ID = OnboardingPresetSettingID;
using Effect = OnboardingPresetCommandEffect;
using Gate = OnboardingPresetGate;
using GateKind = OnboardingPresetGate::Kind;

// Shared by the translation and cloud accuracy presets for both the dictation and the meeting
// model, so those rows cannot drift apart. It has to name the same provider and model as the
// cloudSTTProvider and cloudSTTModel rows queued before it.
TranscriptionModelSelection deepgramNova3()
{
    return TranscriptionModelSelection::cloud(CloudSTTProvider::deepgram,
                                              CloudSTTModel::deepgramNova3);
}

// Wraps an instruction for the user as a proposed value. Rows made with it pass forceGuidance to
// add(), because the text is not a value that could be stored.
OnboardingPresetValue guidance(const char* text)
{
    return OnboardingPresetGuidance{QString::fromUtf8(text)};
}

// A first choice of agent, with the default time-out and transport and nothing custom.
CLIAgentSettings freshAgentSettings(const QString& agentID)
{
    // Each field that matters is set by hand, so the result does not lean on the defaults of
    // CLIAgentSettings. The agent ID may be "none", which is what developerCLIAgentSettings()
    // passes when it finds no agent.
    CLIAgentSettings settings;
    settings.selectedAgentID = agentID;
    settings.timeoutSeconds = 30;
    settings.preferredTransport = AgentTransportPreference::automatic;
    settings.customCommandPath.clear();
    settings.customArguments.clear();
    settings.modelOverride.clear();
    return settings;
}

// Collects the rows of one preset. The snapshot is held by reference, so it must outlive the
// builder. Run a single preset method per builder: a second one would continue the numbering and
// queue settings such as liveTranslationMode twice.
struct CommandBuilder {
    const OnboardingPresetSettingsSnapshot& snapshot;
    std::vector<OnboardingPresetApplicationCommand> commands;

    // Translation off, with the languages the user chose kept for the next time it is on: the
    // row shows only "Off", so nothing else of the mode may move.
    LiveTranslationMode translationOff() const
    {
        return {false, snapshot.liveTranslationMode.sourceLanguage,
                snapshot.liveTranslationMode.targetLanguage};
    }

    // No rewrite agent; the row shows only the agent's name, so the user's time-out, command
    // and arguments stay as they were for when an agent is chosen again.
    CLIAgentSettings withoutAgent() const
    {
        CLIAgentSettings settings = snapshot.cliAgentSettings;
        // The literal "none" is the mark for no agent that hasSelectedAgent() compares against, so
        // the two must change together.
        settings.selectedAgentID = QStringLiteral("none");
        return settings;
    }

    // Queues a row whose proposed text is derived from its value. Pass isDerived and source
    // together when the row follows from another setting, and forceGuidance when the value is only
    // advice.
    void add(ID settingID, const OnboardingPresetValue& value, const char* reason,
             const char* dataFlow, Effect effect, Gate gate, bool isDerived = false,
             std::optional<ID> source = std::nullopt, bool forceGuidance = false)
    {
        // A permission gate still lets the row write, a key gate does not. forceGuidance is needed
        // on top of the gate: once a Deepgram key exists, the setupProviderAPIKey row has gate
        // `none` and would otherwise be marked as a write.
        const bool willWrite = gate.isNonBlocking() && !forceGuidance;
        append(settingID, value, displayDescription(value), QString::fromUtf8(reason),
               QString::fromUtf8(dataFlow), effect, gate, willWrite, isDerived, source);
    }

    // The common end of add() and addOfflineModel(), and the one place that fills `commands`. It
    // takes the proposed text and willWrite ready-made, so the caller is responsible for making
    // willWrite agree with the gate.
    void append(ID settingID, const OnboardingPresetValue& value, const QString& proposed,
                const QString& reason, const QString& dataFlow, Effect effect, Gate gate,
                bool willWrite, bool isDerived, std::optional<ID> source)
    {
        // A setting with no value in the snapshot shows as "Not configured" and can never count as
        // unchanged.
        const std::optional<OnboardingPresetValue> current = snapshot.value(settingID);
        OnboardingPresetSettingChange change;
        change.settingID = settingID;
        change.label = displayLabel(settingID);
        change.currentDescription =
            current ? displayDescription(*current) : QStringLiteral("Not configured");
        change.proposedDescription = proposed;
        change.reason = reason;
        change.dataFlowCopy = dataFlow;
        change.effect = effect;
        change.gate = gate;
        change.willWrite = willWrite;
        // Information for the preview only: willWrite is not lowered when the proposed value
        // equals the current one, so an unchanged row can still be marked as a write.
        change.isUnchanged = current && *current == value;
        change.isDerived = isDerived;

        OnboardingPresetApplicationCommand command;
        // Numbers start at 1 and follow the order of the calls: with three rows queued, the next
        // gets 4. Moving an add() call in a preset therefore changes the order of its commands.
        command.order = static_cast<int>(commands.size()) + 1;
        command.settingID = settingID;
        command.proposedValue = value;
        command.change = change;
        // Depends on the effect, not on willWrite. A cloud model row held back by a missing key
        // has willWrite false and still asks for confirmation.
        command.requiresConfirmation = effect != Effect::guidanceOnly;
        command.gate = gate;
        command.willWrite = willWrite;
        command.isDerived = isDerived;
        command.sourceCommandID = source;
        commands.push_back(command);
    }

    // An empty offline model id is never proposed: without a usable model the row only says
    // what to do.
    void addOfflineModel(ID settingID, const char* reason, const char* dataFlow)
    {
        // Without a usable model the code below still queues a row under the same setting ID, so a
        // preset has the same number of rows either way.
        if (const auto modelID = activeOfflineModelID()) {
            add(settingID, TranscriptionModelSelection::offline(*modelID), reason, dataFlow,
                Effect::controllerEffectful, Gate::none());
            return;
        }
        const QString text =
            QStringLiteral("Download and select a local model before this write can run.");
        // Calls append() directly so that one text serves as both the value and the proposed
        // description. The row keeps the ID of a model setting while its value is guidance, so
        // willWrite must be checked before the value is treated as a model. The gate is a blocking
        // one and ends up in the preview's blocking requirements.
        append(settingID, OnboardingPresetGuidance{text}, text, QString::fromUtf8(reason),
               QStringLiteral("Guidance only; no empty offline model ID is written."),
               Effect::guidanceOnly, Gate::of(GateKind::requiresOfflineModel), false, false,
               std::nullopt);
    }

    // Gives an ID only if the snapshot says the model is usable, an ID is present and something is
    // left after trimming. " base " becomes "base", while an ID made of spaces counts as no model
    // at all.
    std::optional<QString> activeOfflineModelID() const
    {
        if (!snapshot.isActiveOfflineModelUsable || !snapshot.activeOfflineModelID)
            return std::nullopt;
        const QString trimmed = snapshot.activeOfflineModelID->trimmed();
        if (trimmed.isEmpty())
            return std::nullopt;
        return trimmed;
    }

    std::optional<QString> detectedDeveloperAgentID() const
    {
        // Array order is the priority: with "gemini" and "codex" both detected, "codex" wins. A
        // detected agent outside this list is passed over, and the developer preset then asks the
        // user to choose one.
        for (const char* preferred : {"claude", "codex", "gemini"})
            if (snapshot.detectedCLIAgentIDs.contains(QLatin1String(preferred)))
                return QString::fromLatin1(preferred);
        return std::nullopt;
    }

    bool hasSelectedAgent() const
    {
        return snapshot.cliAgentSettings.selectedAgentID != QLatin1String("none");
    }

    // An agent the user already selected wins over detection, and its settings are proposed whole,
    // custom command and arguments included. Otherwise the first preferred agent found gets fresh
    // settings. With neither, the proposal names "none", and developerCLIGate() keeps that row
    // from being written.
    CLIAgentSettings developerCLIAgentSettings() const
    {
        if (hasSelectedAgent())
            return snapshot.cliAgentSettings;
        return freshAgentSettings(detectedDeveloperAgentID().value_or(QStringLiteral("none")));
    }

    // Must test the same two conditions as developerCLIAgentSettings(). If they diverged, a row
    // proposing "none" could pass as a write, or a valid agent could be held back.
    Gate developerCLIGate() const
    {
        return hasSelectedAgent() || detectedDeveloperAgentID()
                   ? Gate::none()
                   : Gate::of(GateKind::requiresCLIAgentSelection);
    }

    // Any status other than `trusted` raises the gate. It is a permission gate, so the context and
    // auto-paste rows that use it are still marked to write and merely gain a warning.
    Gate accessibilityGate() const
    {
        return snapshot.accessibilityPermissionStatus == AccessibilityPermissionStatus::trusted
                   ? Gate::none()
                   : Gate::of(GateKind::requiresAccessibilityPermission);
    }
    Gate notificationGate() const
    {
        return snapshot.meetingNotificationPermissionStatus ==
                       MeetingNotificationPermissionStatus::authorized
                   ? Gate::none()
                   : Gate::of(GateKind::requiresNotificationPermission);
    }
    // Used only on a guidance row, so it decides whether a warning appears and never whether
    // something is written.
    Gate systemAudioGate() const
    {
        return snapshot.systemAudioPermissionStatus == ScreenRecordingPermissionStatus::authorized
                   ? Gate::none()
                   : Gate::of(GateKind::requiresSystemAudioPermission);
    }
    // Looks at the Deepgram key itself, not at the key of the currently selected provider, because
    // the presets that use this gate switch to Deepgram whatever was selected before.
    Gate deepgramKeyGate() const
    {
        return snapshot.hasDeepgramAPIKey
                   ? Gate::none()
                   : Gate::requiresProviderAPIKey(CloudSTTProvider::deepgram);
    }
    // Sits only on the setupTranslationAPIKey guidance row. It is still a blocking gate, so a
    // missing key is listed among the preview's blocking requirements.
    Gate translationKeyGate() const
    {
        return snapshot.hasTranslationAPIKey ? Gate::none()
                                             : Gate::of(GateKind::requiresTranslationAPIKey);
    }

    // Translation is turned off first, ahead of the offline mode and model rows, because
    // translation enforces a cloud route that would work against them. The offline processing mode
    // has no gate and is marked to write even when no local model is usable; in that case only the
    // model row turns into guidance.
    void shortDictation()
    {
        add(ID::liveTranslationMode, translationOff(),
            "Disable translation cloud enforcement before local dictation writes.",
            "Keeps dictation local when a local model is available.", Effect::controllerEffectful,
            Gate::none());
        add(ID::recordingMode, DictationRecordingMode::pushToHold, "Short intentional capture.",
            "No network effect.", Effect::analyticsEffectful, Gate::none());
        add(ID::processingMode, DictationProcessingMode::offline, "Use on-device transcription.",
            "Audio stays on device when a local model is usable.", Effect::analyticsEffectful,
            Gate::none());
        addOfflineModel(ID::dictationModelSelection, "Select the active local dictation model.",
                        "No cloud transcription.");
        add(ID::contextEnabled, false, "Avoid app context capture for quick dictation.",
            "Foreground app context is not captured.", Effect::controllerEffectful, Gate::none());
        // Marked to write even without the Accessibility permission; the gate then only adds a
        // warning to the preview.
        add(ID::outputAutoPasteEnabled, true, "Paste short dictations immediately.",
            "Requires Accessibility so rezuror can paste output.", Effect::controllerEffectful,
            accessibilityGate());
        add(ID::clipboardHistoryEnabled, false,
            "Avoid retaining dictated text in clipboard history.",
            "No new local clipboard history entries.", Effect::preferenceOnly, Gate::none());
        add(ID::dictationLanguage, DictationLanguage::automatic, "Let STT auto-detect language.",
            "No network effect by itself.", Effect::preferenceOnly, Gate::none());
    }

    // Apart from an unusable local model, nothing here blocks: missing notification or system
    // audio access only produces warnings. Detection is switched on together with askEveryTime, so
    // that it leads to a prompt and not straight to a recording.
    void meetings()
    {
        add(ID::meetingDetectionEnabled, true, "Detect meeting apps and offer capture prompts.",
            "May schedule local notifications.", Effect::controllerEffectful, notificationGate());
        add(ID::meetingDetectionBehavior, MeetingDetectionBehavior::askEveryTime,
            "Ask before recording meetings.", "Notifications may be used for prompts.",
            Effect::controllerEffectful, Gate::none());
        add(ID::meetingWindowAutoOpenOnSessionStart, true,
            "Show the meeting workspace when capture starts.", "Local UI preference.",
            Effect::preferenceOnly, Gate::none());
        add(ID::meetingCaptureScope, MeetingCaptureScope::automatic,
            "Use automatic meeting audio scope.", "System audio capture still requires permission.",
            Effect::preferenceOnly, Gate::none());
        add(ID::meetingCaptureIncludesMicrophone, true, "Include your voice in meeting capture.",
            "Microphone audio may be recorded during meetings.", Effect::preferenceOnly,
            Gate::none());
        add(ID::notesTranscriptionBackend, NotesTranscriptionBackend::offline,
            "Keep meeting notes transcription local by default.",
            "No cloud STT for notes when local model is available.", Effect::controllerEffectful,
            Gate::none());
        addOfflineModel(ID::meetingModelSelection, "Select the active local meeting model.",
                        "Meeting transcription stays local when available.");
        // forceGuidance is essential here. The system audio gate is non-blocking, so without it
        // this instruction would be marked as a value to write, with or without the permission.
        add(ID::setupSystemAudioPermission,
            guidance("Run PulseAudio or PipeWire with an output device to record system audio."),
            "System audio cannot be set up by a preset.",
            "Guidance only; no setting is written.", Effect::guidanceOnly, systemAudioGate(), false,
            std::nullopt, true);
    }

    // The mode row comes first because the provider, model and model selection rows name it as
    // their source. With no Deepgram key, the two model selections and the processing mode are
    // held back, while the rows with gate `none`, the translation mode among them, stay marked to
    // write.
    void translation()
    {
        const LiveTranslationMode koreanToEnglish{true, LiveTranslationLanguage::korean,
                                                  LiveTranslationLanguage::english};
        // Passed with isDerived to the four rows that follow from the translation mode, so that
        // the preview can tie them to it. The later rows, such as cloudSTTEnabled and
        // processingMode, are choices of the preset itself and carry no source.
        const std::optional<ID> source = ID::liveTranslationMode;
        add(ID::liveTranslationMode, koreanToEnglish,
            "Enable the current supported live translation route.",
            "Audio/transcripts may be sent to cloud transcription and translation providers.",
            Effect::controllerEffectful, Gate::none());
        add(ID::cloudSTTProvider, CloudSTTProvider::deepgram, "Live translation requires Deepgram.",
            "Uses Deepgram for cloud STT.", Effect::controllerEffectful, Gate::none(), true,
            source);
        add(ID::cloudSTTModel, CloudSTTModel::deepgramNova3, "Live translation requires Nova 3.",
            "Uses Deepgram Nova 3.", Effect::controllerEffectful, Gate::none(), true, source);
        add(ID::dictationModelSelection, deepgramNova3(),
            "Translation dictation follows the Deepgram/Nova 3 pipeline.",
            "Dictation audio may leave the device.", Effect::controllerEffectful, deepgramKeyGate(),
            true, source);
        add(ID::meetingModelSelection, deepgramNova3(),
            "Meeting translation follows the shared Deepgram/Nova 3 pipeline.",
            "Meeting audio may leave the device.", Effect::controllerEffectful, deepgramKeyGate(),
            true, source);
        add(ID::cloudSTTEnabled, true, "Enable cloud STT for translation.",
            "Cloud STT can send audio to provider.", Effect::preferenceOnly, Gate::none());
        add(ID::processingMode, DictationProcessingMode::cloud,
            "Route normal dictation through cloud while translating.",
            "Audio may leave the device.", Effect::analyticsEffectful, deepgramKeyGate());
        // Has to match the source language of koreanToEnglish above; change the two together.
        add(ID::dictationLanguage, DictationLanguage::korean,
            "Match Korean-to-English translation.", "Language hint only.", Effect::preferenceOnly,
            Gate::none());
        // The two key rows are queued even when the keys exist. Their gate is then `none`, so they
        // remain visible as guidance but add no warning and no blocking requirement.
        add(ID::setupTranslationAPIKey,
            guidance("Save a Google Translation API key in the keyring."),
            "Translation needs the existing API-key setup flow.",
            "Guidance only; presets do not create, display, test, or delete keys.",
            Effect::guidanceOnly, translationKeyGate(), false, std::nullopt, true);
        add(ID::setupProviderAPIKey, guidance("Save a Deepgram API key in the keyring."),
            "Deepgram cloud STT requires a provider key.",
            "Guidance only; presets do not create, display, test, or delete keys.",
            Effect::guidanceOnly, deepgramKeyGate(), false, std::nullopt, true);
    }

    // Opens like short dictation, with translation off before the offline rows, but records in
    // toggle mode and turns context and clipboard history on. Accessibility can be named in two
    // warnings, one for the context row and one for auto-paste.
    void developerAgent()
    {
        add(ID::liveTranslationMode, translationOff(),
            "Prevent translation from overriding local developer dictation.",
            "Cloud translation routing is disabled.", Effect::controllerEffectful, Gate::none());
        add(ID::recordingMode, DictationRecordingMode::toggle,
            "Longer coding prompts work better with toggle mode.", "No network effect.",
            Effect::analyticsEffectful, Gate::none());
        add(ID::processingMode, DictationProcessingMode::offline,
            "Prefer local transcription for coding prompts.",
            "Audio stays on device when a local model is usable.", Effect::analyticsEffectful,
            Gate::none());
        addOfflineModel(ID::dictationModelSelection, "Select the active local dictation model.",
                        "No cloud transcription.");
        add(ID::contextEnabled, true, "Use foreground app and selected text context.",
            "Requires Accessibility to read foreground context.", Effect::controllerEffectful,
            accessibilityGate());
        add(ID::outputAutoPasteEnabled, true, "Paste coding output directly.",
            "Requires Accessibility so rezuror can paste output.", Effect::controllerEffectful,
            accessibilityGate());
        add(ID::clipboardHistoryEnabled, true, "Keep local snippets available for reuse.",
            "Dictated text is retained locally.", Effect::preferenceOnly, Gate::none());
        add(ID::clipboardHistoryRetentionPolicy, ClipboardHistoryRetentionPolicy::days30,
            "Limit local snippet retention to 30 days.",
            "Local clipboard history is pruned by age.", Effect::preferenceOnly, Gate::none());
        // Value and gate come from a matching pair of methods: with no agent selected or detected,
        // the value names "none" and the gate stops the write.
        add(ID::cliAgentSettings, developerCLIAgentSettings(),
            "Use a detected local CLI agent when available.",
            "Selecting a CLI agent does not invoke it during preset application.",
            Effect::preferenceOnly, developerCLIGate());
        // The gate here is fixed and does not depend on the snapshot, so the preview of this
        // preset has at least one blocking requirement and one warning in every case.
        add(ID::styleProfile,
            guidance("Developer writing style will be available after the style engine ships."),
            "Writing style engine is out of scope.", "Guidance only; no style setting is written.",
            Effect::guidanceOnly, Gate::of(GateKind::requiresStyleEngine), false, std::nullopt,
            true);
    }

    // The order carries meaning: the analytics opt-out must stay ahead of the recordingMode and
    // processingMode rows, whose effect is marked as emitting analytics. Translation and cloud STT
    // go off next, before the local models are chosen. No row needs a key or a permission, so a
    // missing local model is the only thing that can block, and it then gates both model rows.
    void fullyLocalPrivate()
    {
        // The opt-out comes first, so that no later setter of this preset sends an event.
        add(ID::analyticsEnabled, false, "Opt out before analytics-emitting setters run.",
            "Product analytics disabled before the preset transition continues.",
            Effect::privacyOrderingCritical, Gate::none());
        add(ID::liveTranslationMode, translationOff(),
            "Disable cloud translation routing before local model writes.",
            "Translation cloud routing is off.", Effect::controllerEffectful, Gate::none());
        add(ID::cloudSTTEnabled, false, "Disable future cloud STT use.", "Cloud STT disabled.",
            Effect::preferenceOnly, Gate::none());
        add(ID::recordingMode, DictationRecordingMode::pushToHold,
            "Use intentional short local captures.", "No network effect.",
            Effect::analyticsEffectful, Gate::none());
        add(ID::processingMode, DictationProcessingMode::offline,
            "Route dictation to offline backend.",
            "Audio stays on device when a local model is usable.", Effect::analyticsEffectful,
            Gate::none());
        addOfflineModel(ID::dictationModelSelection, "Select active local dictation model.",
                        "No cloud transcription.");
        addOfflineModel(ID::meetingModelSelection, "Select active local meeting model.",
                        "Meeting transcription stays local.");
        add(ID::notesTranscriptionBackend, NotesTranscriptionBackend::offline,
            "Keep notes transcription local.",
            "No cloud STT for notes when a local model is usable.", Effect::controllerEffectful,
            Gate::none());
        add(ID::contextEnabled, false, "Disable app context capture.",
            "Foreground app and selected text are not captured.", Effect::controllerEffectful,
            Gate::none());
        add(ID::outputAutoPasteEnabled, false, "Disable automatic paste automation.",
            "No paste automation is attempted.", Effect::controllerEffectful, Gate::none());
        add(ID::clipboardHistoryEnabled, false, "Disable future clipboard history entries.",
            "No new dictated text is retained in clipboard history.", Effect::preferenceOnly,
            Gate::none());
        // Going by the row's own reason text, `disabled` stands for keeping entries indefinitely,
        // not for switching history off. The row above does the switching off.
        add(ID::clipboardHistoryRetentionPolicy, ClipboardHistoryRetentionPolicy::disabled,
            "Use existing keep-indefinitely value only if history is later enabled.",
            "Does not delete existing clipboard entries.", Effect::preferenceOnly, Gate::none());
        add(ID::debugArtifactRetentionEnabled, false, "Disable future debug artifact retention.",
            "No new local diagnostic artifacts are retained by this setting.",
            Effect::preferenceOnly, Gate::none());
        add(ID::audioArtifactRetentionSaveDictationAudio, false,
            "Disable future dictation audio retention.",
            "Does not delete already-saved audio artifacts.", Effect::preferenceOnly, Gate::none());
        add(ID::audioArtifactRetentionSaveMeetingAudio, false,
            "Disable future meeting audio retention.",
            "Does not delete already-saved meeting audio artifacts.", Effect::preferenceOnly,
            Gate::none());
        add(ID::dictationLanguage, DictationLanguage::automatic,
            "Keep language local and automatic.", "Language hint only.", Effect::preferenceOnly,
            Gate::none());
        // Changes only the agent ID and carries the other agent settings over from the snapshot,
        // unlike the developer preset, which may propose fresh ones.
        add(ID::cliAgentSettings, withoutAgent(),
            "Disable CLI rewrite by selecting no agent.",
            "CLI rewrite is disabled; existing API keys are not removed.", Effect::preferenceOnly,
            Gate::none());
    }

    // Without a Deepgram key, the processing mode, both model selections and the notes backend are
    // held back together, so none of them moves to the cloud alone. The provider, model and
    // cloudSTTEnabled rows have no gate and stay marked to write, which leaves the setup in place
    // for when a key is saved.
    void cloudAccuracy()
    {
        add(ID::liveTranslationMode, translationOff(), "Cloud accuracy uses STT, not translation.",
            "Translation cloud routing is off.", Effect::controllerEffectful, Gate::none());
        add(ID::cloudSTTProvider, CloudSTTProvider::deepgram,
            "Use Deepgram for high-accuracy cloud STT.", "Provider selection only.",
            Effect::controllerEffectful, Gate::none());
        add(ID::cloudSTTModel, CloudSTTModel::deepgramNova3,
            "Use Nova 3 for highest Deepgram accuracy.", "Model selection only.",
            Effect::controllerEffectful, Gate::none());
        add(ID::cloudSTTEnabled, true, "Enable cloud STT.", "Audio may be sent to Deepgram.",
            Effect::preferenceOnly, Gate::none());
        add(ID::processingMode, DictationProcessingMode::cloud,
            "Route dictation through cloud STT.", "Audio may leave the device.",
            Effect::analyticsEffectful, deepgramKeyGate());
        add(ID::dictationModelSelection, deepgramNova3(), "Use Deepgram/Nova 3 for dictation.",
            "Dictation audio may leave the device.", Effect::controllerEffectful,
            deepgramKeyGate());
        add(ID::notesTranscriptionBackend, NotesTranscriptionBackend::cloud,
            "Use cloud backend for notes and meetings.",
            "Notes/meeting audio may leave the device.", Effect::controllerEffectful,
            deepgramKeyGate());
        add(ID::meetingModelSelection, deepgramNova3(),
            "Use Deepgram/Nova 3 for meeting transcription.", "Meeting audio may leave the device.",
            Effect::controllerEffectful, deepgramKeyGate());
        add(ID::dictationLanguage, DictationLanguage::automatic,
            "Let cloud STT auto-detect language.", "Language hint only.", Effect::preferenceOnly,
            Gate::none());
        add(ID::setupProviderAPIKey, guidance("Save a Deepgram API key in the keyring."),
            "Cloud STT requires a provider key.",
            "Guidance only; presets do not create, display, test, or delete keys.",
            Effect::guidanceOnly, deepgramKeyGate(), false, std::nullopt, true);
    }

    // Call it after a preset method has filled `commands`; it only reads them. Items, warnings and
    // blocking requirements all keep the order of the rows.
    OnboardingPresetPreview preview(OnboardingPresetID presetID) const
    {
        OnboardingPresetPreview preview;
        preview.presetID = presetID;
        preview.snapshotVersion = OnboardingPresetResolver::snapshotVersion(snapshot);
        preview.orderedCommands = commands;
        for (const auto& command : commands) {
            preview.visiblePreviewItems.push_back(command.change);
            // Each gated row gets its own warning, prefixed with its setting ID, even when several
            // rows share a gate. Cloud accuracy without a key yields five warnings for that one
            // key.
            if (command.gate.kind != GateKind::none)
                preview.warnings.push_back(toRawValue(command.settingID) + QStringLiteral(": ") +
                                           command.gate.displayDescription());
            // Equal gates are merged, and two key gates are equal only for the same provider. The
            // translation preset with neither key set has four rows gated on Deepgram and one on
            // Google Translation, which makes two requirements, Deepgram first.
            const bool blocking = !command.gate.isNonBlocking();
            if (blocking && std::ranges::find(preview.blockingRequirements, command.gate) ==
                                preview.blockingRequirements.end())
                preview.blockingRequirements.push_back(command.gate);
        }
        // A setting counts as touched as soon as a row exists for it, even if that row will not be
        // written. A model setting that only got download guidance is therefore not listed here.
        for (const ID id : allOnboardingPresetSettingIDs)
            if (std::ranges::none_of(commands, [id](const auto& c) { return c.settingID == id; }))
                preview.untouchedSettingIDs.push_back(id);
        return preview;
    }
};

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Free text is written as its length in UTF-16 units, ":", the text, so that a "|" inside it
// cannot move the field boundaries.
QString freeText(const QString& text)
{
    // "a|b" becomes "3:a|b" and an empty text becomes "0:", so an empty field is still visible in
    // the joined string.
    return QString::number(text.size()) + QLatin1Char(':') + text;
}

QString liveTranslationModeID(const LiveTranslationMode& mode)
{
    // With translation off the languages are left out, so changing only them does not alter the
    // version. When it is on, the source locale code comes first, then the target.
    if (!mode.isEnabled)
        return QStringLiteral("disabled");
    return localeCode(mode.sourceLanguage) + QLatin1Char('-') + localeCode(mode.targetLanguage);
}

} // namespace

OnboardingPresetPreview
OnboardingPresetResolver::preview(OnboardingPresetID presetID,
                                  const OnboardingPresetSettingsSnapshot& snapshot) const
{
    CommandBuilder builder{snapshot, {}};
    // There is no default case: a preset ID outside the enumerators queues nothing, and the
    // preview then has no commands and lists each setting as untouched.
    switch (presetID) {
    case OnboardingPresetID::shortDictation:
        builder.shortDictation();
        break;
    case OnboardingPresetID::meetings:
        builder.meetings();
        break;
    case OnboardingPresetID::translation:
        builder.translation();
        break;
    case OnboardingPresetID::developerAgent:
        builder.developerAgent();
        break;
    case OnboardingPresetID::fullyLocalPrivate:
        builder.fullyLocalPrivate();
        break;
    case OnboardingPresetID::cloudAccuracy:
        builder.cloudAccuracy();
        break;
    }
    return builder.preview(presetID);
}

// Condenses the snapshot into one string, so that a change in the text of any listed field gives a
// different version. Model selections enter by their display description, which means that
// rewording those descriptions changes the version too.
QString OnboardingPresetResolver::snapshotVersion(const OnboardingPresetSettingsSnapshot& s)
{
    // Fields have no names, only positions, so adding, removing or moving one changes the version
    // of an otherwise equal snapshot. A missing offline model is the bare word "nil", while a
    // model really called that is written "3:nil". The model ID goes in untrimmed: "base" and "
    // base " lead to the same proposal but to different versions.
    const QStringList fields = {
        toRawValue(s.recordingMode),
        toRawValue(s.processingMode),
        freeText(onboardingDisplayDescription(s.dictationModelSelection)),
        freeText(onboardingDisplayDescription(s.meetingModelSelection)),
        flag(s.meetingDetectionEnabled),
        toRawValue(s.meetingDetectionBehavior),
        flag(s.meetingWindowAutoOpenOnSessionStart),
        toRawValue(s.meetingCaptureScope),
        flag(s.meetingCaptureIncludesMicrophone),
        toRawValue(s.cloudSTTProvider),
        toRawValue(s.cloudSTTModel),
        flag(s.cloudSTTEnabled),
        liveTranslationModeID(s.liveTranslationMode),
        toRawValue(s.notesTranscriptionBackend),
        flag(s.contextEnabled),
        flag(s.autoPasteEnabled),
        flag(s.clipboardHistoryEnabled),
        toRawValue(s.clipboardHistoryRetentionPolicy),
        flag(s.debugArtifactRetentionEnabled),
        flag(s.saveDictationAudio),
        flag(s.saveMeetingAudio),
        flag(s.analyticsEnabled),
        toRawValue(s.dictationLanguage),
        freeText(s.cliAgentSettings.selectedAgentID),
        flag(s.hasCurrentProviderAPIKey),
        flag(s.hasDeepgramAPIKey),
        flag(s.hasTranslationAPIKey),
        s.activeOfflineModelID ? freeText(*s.activeOfflineModelID) : QStringLiteral("nil"),
        flag(s.isActiveOfflineModelUsable),
    };
    return fields.join(QLatin1Char('|'));
}

} // namespace rezuror
