// Start-up services: audio retention, clipboard history and its sequential paste, and the
// local storage footprint.
#include "dictation/DictationMenuController.h"

#include "app/AppLaunchConfiguration.h"
#include "app/PreferenceStoring.h"
#include "audio/RecordingFeedbackMonitoring.h"
#include "delivery/ClipboardHistory.h"
#include "delivery/ClipboardHistorySequentialPaste.h"
#include "delivery/TranscriptionOutputHandling.h"
#include "meetings/SessionRecordingManaging.h"
#include "sessions/AgentSessionStoring.h"

#include <algorithm>

namespace rezuror {

// The constructor calls this before startStartupServices. Both flags must be set before the apply
// step, which takes its folders from these members and not from the store. Nothing is written back
// and no settings signal is sent here.
void DictationMenuController::loadStartupServiceSettings()
{
    const AudioArtifactRetentionSettings retention =
        dependencies_.audioArtifactRetentionSettingsStore->loadAudioArtifactRetentionSettings();
    saveDictationAudioEnabled_ = retention.saveDictationAudio;
    saveMeetingAudioEnabled_ = retention.saveMeetingAudio;
    // The clipboard history itself is loaded with the other histories.
    applyAudioArtifactRetentionSettings();
    // The sessions stored by earlier runs are listed from the start.
    meetingSession_.refreshSessionRecordingSummaries(std::nullopt);
}

// Must run after loadModels, as the constructor does it: the footprint summary counts the
// downloaded model records, and an earlier call would count none of them.
void DictationMenuController::startStartupServices()
{
    refreshLocalStorageFootprintSummary();
    // Loads the sequence time-out and the shortcut, and registers it while the history is on.
    dependencies_.clipboardHistorySequentialPaste->start();
}

// An unchanged value returns early, so it causes no store write and no signal.
void DictationMenuController::setSaveDictationAudioEnabled(bool enabled)
{
    if (enabled == saveDictationAudioEnabled_)
        return;
    // The member changes first because the persist and apply steps take no argument and read it
    // from here.
    saveDictationAudioEnabled_ = enabled;
    persistAudioArtifactRetentionSettings();
    applyAudioArtifactRetentionSettings();
    emit settingsChanged();
}

void DictationMenuController::setSaveMeetingAudioEnabled(bool enabled)
{
    if (enabled == saveMeetingAudioEnabled_)
        return;
    saveMeetingAudioEnabled_ = enabled;
    persistAudioArtifactRetentionSettings();
    applyAudioArtifactRetentionSettings();
    emit settingsChanged();
}

// Both flags are saved as one value, so changing one also rewrites the other from its member. The
// settings must therefore have been loaded before either setter runs. The braces fill the fields
// by position: dictation first, then meeting.
void DictationMenuController::persistAudioArtifactRetentionSettings()
{
    dependencies_.audioArtifactRetentionSettingsStore->saveAudioArtifactRetentionSettings(
        {saveDictationAudioEnabled_, saveMeetingAudioEnabled_});
}

// Turns the two flags into output folders. A flag that is off passes an empty optional instead of
// skipping the call, so that switching off also reaches a recorder that was given a folder
// earlier. With dictation on and meetings off, the monitor gets its folder and the session
// recorder gets none.
void DictationMenuController::applyAudioArtifactRetentionSettings()
{
    // The folders are created by the recorders when they first keep a file.
    const std::optional<QString> dictationFolder =
        saveDictationAudioEnabled_ ? AppLaunchConfiguration::folderInApplicationSupportRoot(
                                         dependencies_.applicationSupportRoot,
                                         AppLaunchConfiguration::dictationAudioFolderName)
                                   : std::nullopt;
    dependencies_.recordingFeedbackMonitor->setDebugAudioRetentionDirectoryURL(dictationFolder);
    // The session recorder is an optional dependency. Without it the meeting flag is still stored
    // and published, but no folder is set.
    if (dependencies_.sessionRecordingManager)
        dependencies_.sessionRecordingManager->setSystemAudioFileOutputDirectory(
            saveMeetingAudioEnabled_ ? AppLaunchConfiguration::folderInApplicationSupportRoot(
                                           dependencies_.applicationSupportRoot,
                                           AppLaunchConfiguration::meetingAudioFolderName)
                                     : std::optional<QString>());
}

bool DictationMenuController::clipboardHistoryEnabled() const
{
    return dependencies_.clipboardHistory->isEnabled();
}

void DictationMenuController::setClipboardHistoryEnabled(bool enabled)
{
    // The history itself holds the on/off state, so the comparison asks it; this controller keeps
    // no copy that could drift.
    if (enabled == dependencies_.clipboardHistory->isEnabled())
        return;
    // The history must switch before the sync, because the registration depends on whether it is
    // on.
    dependencies_.clipboardHistory->setEnabled(enabled);
    // Registers the sequential-paste shortcut when the history is on, removes it when off.
    syncClipboardHistorySequentialPasteHotkeyRegistration();
    emit settingsChanged();
}

// The signal goes out on each call, even if the registration stayed as it was. Toggling the
// history therefore emits hotkeyStateChanged first and settingsChanged after it.
void DictationMenuController::syncClipboardHistorySequentialPasteHotkeyRegistration()
{
    dependencies_.clipboardHistorySequentialPaste
        ->syncClipboardHistorySequentialPasteHotkeyRegistration();
    emit hotkeyStateChanged();
}

std::optional<DictationHotkey> DictationMenuController::clipboardHistorySequentialPasteHotkey() const
{
    return dependencies_.clipboardHistorySequentialPaste->hotkey();
}

// An empty optional removes the shortcut. There is no check for an equal value, so setting the
// same shortcut again still saves it and emits the signal.
void DictationMenuController::setClipboardHistorySequentialPasteHotkey(
    const std::optional<DictationHotkey>& hotkey)
{
    // Either way the store follows, a run in progress ends and the registration is synced.
    if (hotkey)
        dependencies_.clipboardHistorySequentialPaste->saveHotkey(*hotkey);
    else
        dependencies_.clipboardHistorySequentialPaste->clearHotkey();
    emit hotkeyStateChanged();
}

QString DictationMenuController::clipboardHistorySequentialPasteHotkeyWarningMessage() const
{
    return dependencies_.clipboardHistorySequentialPaste
        ->clipboardHistorySequentialPasteHotkeyWarningMessage();
}

// Gathers the current counts and flags for the summarizer and the action performer. It is built
// anew for each use, so a context made before an action must not be reused after it.
LocalStorageFootprintContext DictationMenuController::localStorageFootprintContext() const
{
    LocalStorageFootprintContext context;
    const ClipboardHistory& history = *dependencies_.clipboardHistory;
    context.clipboardEntryCount = history.entries().size();
    context.clipboardRetentionPolicyDescription = displayName(history.retentionPolicy());
    context.isClipboardHistoryEnabled = history.isEnabled();
    context.sessionRecordingCount = static_cast<qint64>(sessionRecordingSummaries_.size());
    // The agent session store is optional and counts as zero when absent. When present, its
    // sessions are loaded on each call just to be counted.
    context.agentSessionCount =
        dependencies_.agentSessionStore
            ? static_cast<qint64>(dependencies_.agentSessionStore->loadAgentSessions().size())
            : 0;
    context.downloadedModelCount =
        static_cast<qint64>(modelDownloadState_.downloadedModelRecords.size());
    qint64 bytes = 0;
    // A negative size counts as zero so that it cannot reduce the total: sizes of 500, -1 and 300
    // add up to 800.
    for (const auto& [id, record] : modelDownloadState_.downloadedModelRecords)
        bytes += std::max<qint64>(record.size, 0);
    context.downloadedModelBytes = std::max<qint64>(bytes, 0);
    context.saveDictationAudioEnabled = saveDictationAudioEnabled_;
    context.saveMeetingAudioEnabled = saveMeetingAudioEnabled_;
    context.debugAudioRetentionEnabled =
        dependencies_.debugArtifactRetentionSettingsStore->loadDebugArtifactRetentionEnabled();
    context.recoveryWarningMessage = localStateRecoveryWarningMessage_;
    return context;
}

// The summary is a snapshot that stays until it is replaced, so it has to be stored before
// statusChanged makes listeners read it.
void DictationMenuController::refreshLocalStorageFootprintSummary()
{
    localStorageFootprintSummary_ =
        dependencies_.localStorageFootprintSummarizer->loadSummary(localStorageFootprintContext());
    emit statusChanged();
}

// Returns a reference to the history's list, not a copy. A caller that needs the entries beyond
// the next change must copy them.
const QList<ClipboardHistoryEntry>& DictationMenuController::clipboardHistoryEntries() const
{
    return dependencies_.clipboardHistory->entries();
}

ClipboardHistoryRetentionPolicy DictationMenuController::clipboardHistoryRetentionPolicy() const
{
    return dependencies_.clipboardHistory->retentionPolicy();
}

void DictationMenuController::setClipboardHistoryRetentionPolicy(
    ClipboardHistoryRetentionPolicy policy)
{
    if (policy == dependencies_.clipboardHistory->retentionPolicy())
        return;
    // Stores the policy, then keeps the pinned entries and those inside the new interval.
    dependencies_.clipboardHistory->setRetentionPolicy(policy);
    // This announces the policy only. Entries dropped by the new interval reach the views through
    // the entriesChanged connection made in the constructor.
    emit settingsChanged();
}

ClipboardHistorySequenceTimeout DictationMenuController::clipboardHistorySequenceTimeout() const
{
    return dependencies_.clipboardHistorySequentialPaste->sequenceTimeout();
}

void DictationMenuController::setClipboardHistorySequenceTimeout(
    ClipboardHistorySequenceTimeout timeout)
{
    if (timeout == dependencies_.clipboardHistorySequentialPaste->sequenceTimeout())
        return;
    dependencies_.clipboardHistorySequentialPaste->setSequenceTimeout(timeout);
    emit settingsChanged();
}

// No signal is emitted here: the history reports the change through entriesChanged, which the
// constructor forwards as clipboardHistoryChanged.
void DictationMenuController::togglePinnedClipboardHistoryEntry(const QUuid& id)
{
    dependencies_.clipboardHistory->togglePinnedClipboardHistoryEntry(id);
}

// The entries stay the same, but the views are told through the same signal as for a changed list.
// The comparison is exact, so a different letter case or a trailing space counts as a new query.
void DictationMenuController::setClipboardHistorySearchQuery(const QString& query)
{
    if (query == clipboardHistorySearchQuery_)
        return;
    clipboardHistorySearchQuery_ = query;
    emit clipboardHistoryChanged();
}

// Looks the entry up by id because it may have left the history since the caller listed it. An
// unknown id leaves the clipboard untouched.
void DictationMenuController::copyClipboardHistoryEntryToClipboard(const QUuid& id)
{
    for (const ClipboardHistoryEntry& entry : dependencies_.clipboardHistory->entries()) {
        if (entry.id == id) {
            dependencies_.transcriptionOutputHandler->copyToClipboard(entry.text);
            return;
        }
    }
}

void DictationMenuController::setDebugArtifactRetentionEnabled(bool enabled)
{
    if (enabled == isDebugArtifactRetentionEnabled())
        return;
    // The dictation paths read the flag each time they finish; the session recorder's debug
    // folder follows only at the next launch.
    dependencies_.debugArtifactRetentionSettingsStore->saveDebugArtifactRetentionEnabled(enabled);
    emit settingsChanged();
}

void DictationMenuController::copyLocalStorageAppSupportPathToClipboard()
{
    const QString path =
        localStorageFootprintSummary_.appSupportDisplayPath.value_or(QString()).trimmed();
    // A missing path and one of blanks only both end up empty here; the clipboard and the last
    // action message then stay as they were.
    if (path.isEmpty())
        return;
    dependencies_.transcriptionOutputHandler->copyToClipboard(path);
    localStorageFootprintActionMessage_ =
        QStringLiteral("Copied the abbreviated data folder path.");
    emit statusChanged();
}

// Opening the folder changes no stored data, so that branch returns without a new summary. The
// other actions go through the performer, then update the message and the summary before a single
// statusChanged, so listeners see both together.
void DictationMenuController::performLocalStorageFootprintAction(LocalStorageFootprintAction action)
{
    if (action == LocalStorageFootprintAction::openAppSupportFolder) {
        if (localStorageFootprintSummary_.appSupportURL)
            dependencies_.openFolder(*localStorageFootprintSummary_.appSupportURL);
        localStorageFootprintActionMessage_ = QStringLiteral("Opened the rezuror data folder.");
        emit statusChanged();
        return;
    }
    const LocalStorageFootprintActionResult result =
        dependencies_.localStorageFootprintActionPerformer->perform(action,
                                                                    localStorageFootprintContext());
    localStorageFootprintActionMessage_ = result.message;
    if (action == LocalStorageFootprintAction::clearClipboardHistory) {
        // The performer emptied the stored list; the history reads it back so that its
        // published entries follow (settings and the shortcut stay as they are).
        dependencies_.clipboardHistory->load();
        // The performer's own summary is passed over here. The context takes its entry count from
        // the history, so it must be built after the reload; built before, it would still count
        // the cleared entries.
        localStorageFootprintSummary_ = dependencies_.localStorageFootprintSummarizer->loadSummary(
            localStorageFootprintContext());
    } else {
        // The summary that came with the result saves a second computation; it is computed here
        // only if the performer gave none.
        localStorageFootprintSummary_ =
            result.summary ? *result.summary
                           : dependencies_.localStorageFootprintSummarizer->loadSummary(
                                 localStorageFootprintContext());
    }
    emit statusChanged();
}

} // namespace rezuror
