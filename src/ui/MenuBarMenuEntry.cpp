/*
 * Turns a menu state into the flat, ordered list of rows the tray menu shows. menuBarMenuEntries
 * picks one of two upper parts, the account section or the main section, then adds the settings,
 * update and quit rows that both share. The append functions write into one EntryList, so the
 * order of the calls is the order of the rows, and take hands the finished list over at the end.
 * Nothing is kept between calls: the rows follow from the state passed in.
 */
#include "ui/MenuBarMenuEntry.h"

#include "ui/MenuBarDictationAction.h"
#include "ui/MenuBarFormatting.h"
#include "ui/recording/RecordingWindowTextRules.h"

#include <algorithm>

namespace rezuror {

namespace {

using Entry = MenuBarMenuEntry;
using Kind = MenuBarMenuEntry::Kind;
using Style = MenuBarMenuEntry::Style;

// Collects rows in call order. Its methods fill the fields of an entry by position, so the order
// of members in MenuBarMenuEntry must match the initialisers here; detail comes last and is left
// out, which leaves it empty.
class EntryList {
public:
    void line(QString title, Style style)
    {
        entries_.push_back(
            {Kind::line, std::move(title), style, true, MenuBarCommand::none, {}, {}});
    }
    void button(QString title, MenuBarCommand command, bool enabled = true)
    {
        entries_.push_back(
            {Kind::button, std::move(title), Style::plain, enabled, command, {}, {}});
    }
    // The empty braces in the command's place give the enum's zero value, which is
    // MenuBarCommand::none.
    void separator() { entries_.push_back({Kind::separator, {}, Style::plain, true, {}, {}, {}}); }
    // A value of none asks for an indeterminate indicator, and the callers then pass an empty
    // label with it.
    void progress(QString title, std::optional<double> value, QString valueLabel)
    {
        entries_.push_back({Kind::progress, std::move(title), Style::secondary, true,
                            MenuBarCommand::none, value, std::move(valueLabel)});
    }
    void liveFeedback(const RecordingLiveFeedbackState& feedback)
    {
        Entry entry{Kind::liveFeedback,
                    LiveRecordingFeedbackPresentation::clockText(feedback),
                    Style::plain,
                    true,
                    MenuBarCommand::none,
                    {},
                    {}};
        // Set after construction because this is the one kind of row that has a detail; the clock
        // text is already the title.
        entry.detail = QStringLiteral("Microphone level ") +
                       LiveRecordingFeedbackPresentation::accessibilityValue(feedback.level);
        entries_.push_back(std::move(entry));
    }
    // The separator belongs to the message, so an absent warning leaves no stray line behind and
    // two present ones are kept apart.
    void warning(const std::optional<QString>& message, Style style)
    {
        if (message) {
            line(*message, style);
            separator();
        }
    }
    // Moves the rows out, so it is to be called once, after the last row was added.
    std::vector<Entry> take() { return std::move(entries_); }

private:
    std::vector<Entry> entries_;
};

void appendAccountSection(EntryList& list, MenuBarAuthState authState)
{
    switch (authState) {
    case MenuBarAuthState::awaitingOTPVerification:
        list.line(QStringLiteral("Email code pending"), Style::secondary);
        list.line(QStringLiteral("Open Settings to finish sign-in."), Style::secondary);
        list.button(QStringLiteral("Open Settings"), MenuBarCommand::openSettings);
        break;
    case MenuBarAuthState::error:
        list.line(QStringLiteral("Sign-in failed. Try again or copy safe support details."),
                  Style::red);
        list.button(QStringLiteral("Sign in with Google"), MenuBarCommand::signInWithGoogle);
        break;
    case MenuBarAuthState::signedOut:
        list.line(QStringLiteral("Sign in to sync account access"), Style::secondary);
        list.button(QStringLiteral("Sign in with Google"), MenuBarCommand::signInWithGoogle);
        break;
    case MenuBarAuthState::loading:
        list.progress(QStringLiteral("Checking sign-in\u2026"), std::nullopt, {});
        break;
    case MenuBarAuthState::signingIn:
        list.progress(QStringLiteral("Opening secure sign-in\u2026"), std::nullopt, {});
        break;
    // menuBarMenuEntries does not come here when signed in; the case keeps the switch complete
    // over the enum.
    case MenuBarAuthState::signedIn:
        break;
    }
    list.separator();
}

// Requires an active download, as the optional is dereferenced unchecked; appendMainSection tests
// it first.
void appendDownload(EntryList& list, const ModelDownloadState& downloads)
{
    const auto& active = *downloads.activeDownload;
    const QString label =
        QStringLiteral("Downloading ") + downloads.modelDisplayName(active.modelID);
    const auto fraction = active.progress.fractionCompleted;
    // The text can be missing even when there is a fraction, and the row then falls back to the
    // indeterminate form. Once percent is set, fraction is set too, so dereferencing it below is
    // sound. The bar's value is held within 0 to 1: a fraction of 1.2 gives a full bar at 1.0.
    const auto percent = fraction ? MenuBarFormatting::percentText(*fraction) : std::nullopt;
    if (percent) {
        list.progress(label, std::clamp(*fraction, 0.0, 1.0), *percent);
    } else {
        list.progress(label, std::nullopt, {});
    }
    if (const auto detail = MenuBarFormatting::downloadDetailLine(active)) {
        list.line(*detail, Style::secondary);
    }
    list.button(QStringLiteral("Cancel Download"), MenuBarCommand::cancelDownload);
    list.separator();
}

void appendMainSection(EntryList& list, const MenuBarMenuState& state)
{
    const auto& downloads = state.modelDownloadState;
    // An empty catalogue does not count as "nothing downloaded", so the hint waits until there is
    // a model to choose. The two branches exclude each other, which keeps "Choose Model" from
    // appearing twice.
    if (!downloads.availableModels.empty() && downloads.downloadedModelIDs.empty()) {
        list.line(QStringLiteral("Download a model to enable dictation."), Style::secondary);
        list.button(QStringLiteral("Choose Model"), MenuBarCommand::chooseModel);
        list.separator();
    } else if (state.currentRecordingIsBlockedByMissingLocalModel) {
        // Models are there, but not the one dictation is set to use.
        list.button(QStringLiteral("Choose Model"), MenuBarCommand::chooseModel);
        list.separator();
    }
    list.warning(downloads.lastErrorMessage, Style::red);
    list.warning(state.modelBatteryImpactWarningMessage, Style::orange);
    list.warning(state.inferenceBackendWarningMessage, Style::orange);
    list.warning(state.resourceGuardrailWarningMessage, Style::orange);
    list.warning(state.localStateRecoveryWarningMessage, Style::orange);
    list.warning(state.localDataSaveWarningMessage, Style::red);
    if (downloads.activeDownload) {
        appendDownload(list, downloads);
    }
    list.line(QStringLiteral("Mode: ") +
                  MenuBarFormatting::processingModeName(state.processingMode),
              Style::secondary);
    list.line(QStringLiteral("Inference backend: ") +
                  MenuBarFormatting::inferenceBackendName(state.activeInferenceBackend),
              Style::secondary);
    // Both memory rows are added even when no figure is known; the formatter receives the optional
    // and words that case itself.
    list.line(MenuBarFormatting::idleMemoryLine(state.idleMemoryFootprintBytes), Style::secondary);
    list.line(MenuBarFormatting::peakMemoryLine(state.peakTranscriptionMemoryFootprintBytes),
              Style::secondary);
    if (state.lastScheduledTranscriptionMode) {
        list.line(QStringLiteral("Last result mode: ") +
                      MenuBarFormatting::processingModeName(*state.lastScheduledTranscriptionMode),
                  Style::secondary);
    }
    if (state.providerAPIKeyStatus.kind == MenuBarProviderAPIKeyStatus::Kind::failure) {
        list.line(state.providerAPIKeyStatus.message, Style::red);
    }
    list.separator();

    const bool recording = state.recordingState == MenuBarRecordingState::recording;
    // Shared by all three start rows. They are disabled rather than removed, so starting a
    // recording does not take them out of the menu; translation and meeting each add their own
    // reason for being unavailable.
    const bool canStart = !recording && !state.currentRecordingIsBlockedByMissingLocalModel;
    list.button(QStringLiteral("Start Dictation"), MenuBarCommand::startDictation, canStart);
    list.button(MenuBarDictationAction::startTranslationTitle(state.liveTranslationMode),
                MenuBarCommand::startTranslation, canStart && !state.translationUnavailableReason);
    if (state.translationUnavailableReason) {
        list.line(*state.translationUnavailableReason, Style::secondary);
    }
    list.button(state.resolvedMeetingAppDisplayName
                    ? QStringLiteral("Start Meeting Recording (") +
                          *state.resolvedMeetingAppDisplayName + QStringLiteral(")")
                    : QStringLiteral("Start Meeting Recording"),
                MenuBarCommand::startMeetingRecording,
                canStart && !state.meetingRecordingUnavailableReason);
    if (state.meetingRecordingUnavailableReason) {
        list.line(*state.meetingRecordingUnavailableReason, Style::secondary);
    }
    if (recording) {
        // An unset capture kind compares unequal to meeting, so a recording of unknown kind gets
        // the general stop row with the title from the state.
        if (state.activeCaptureKind == MenuBarCaptureKind::meeting) {
            list.button(QStringLiteral("Stop Meeting Recording"),
                        MenuBarCommand::stopMeetingRecording);
            list.button(state.isMeetingWindowVisible ? QStringLiteral("Hide Meeting Window")
                                                     : QStringLiteral("Show Meeting Window"),
                        MenuBarCommand::toggleMeetingWindow);
        } else {
            list.button(state.stopActionTitle, MenuBarCommand::stop);
        }
    }
    // Depends on the feedback's own visibility, not on the recording flag above, so the block can
    // be present or absent independently of the stop row.
    if (state.liveFeedback.isVisible) {
        list.liveFeedback(state.liveFeedback);
    }
    list.separator();
}

} // namespace

std::vector<MenuBarMenuEntry> menuBarMenuEntries(const MenuBarMenuState& state)
{
    EntryList list;
    // Both conditions are needed for the account section. With requiresAuthGate false, a
    // signed-out user still gets the main section; with it true, any state but signedIn hides the
    // dictation rows.
    if (state.requiresAuthGate && state.authState != MenuBarAuthState::signedIn) {
        appendAccountSection(list, state.authState);
    } else {
        appendMainSection(list, state);
    }
    list.button(QStringLiteral("Settings"), MenuBarCommand::openSettings);
    list.button(QStringLiteral("Check for Updates\u2026"), MenuBarCommand::checkForUpdates,
                state.canCheckForUpdates);
    list.separator();
    list.button(QStringLiteral("Quit"), MenuBarCommand::quit);
    return list.take();
}

} // namespace rezuror
