// The support report and the two copy actions of the Support panel. The report is built
// only from statuses, counts, identifiers, names, dates and messages; nothing the user said
// or typed and no key or account detail has a line in it.
#include "dictation/DictationMenuController.h"

#include "audio/MicrophoneInputDeviceManaging.h"
#include "delivery/TranscriptionOutputHandling.h"
#include "dictation/DiagnosticsText.h"
#include "storage/ObservabilitySignalLogging.h"
#include "storage/RawValues.h"
#include "transcription/DictationProcessingModeDisplayName.h"

#include <QStringList>
#include <QSysInfo>

#include <algorithm>
#include <cmath>

namespace rezuror {

using namespace diagnostics_text;

namespace {

// Renders one report line, so item("Hotkey", "Ready") gives "- Hotkey: Ready". An empty value
// still leaves the key and colon in place, so a field without content stays visible in the report.
QString item(const QString& key, const QString& value)
{
    return QStringLiteral("- ") + key + QStringLiteral(": ") + value;
}

QString subItem(const QString& text)
{
    // The two leading spaces nest the entry under the "- " line before it; the model, event,
    // device and signal lists rely on this.
    return QStringLiteral("  - ") + text;
}

QString uxPhaseName(DictationUXPhase phase)
{
    // There is no default branch, so a compiler that checks enum switches can point out a phase
    // added later without a word here.
    switch (phase) {
    case DictationUXPhase::ready:
        return QStringLiteral("ready");
    case DictationUXPhase::recording:
        return QStringLiteral("recording");
    case DictationUXPhase::transcribing:
        return QStringLiteral("transcribing");
    case DictationUXPhase::done:
        return QStringLiteral("done");
    case DictationUXPhase::failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the listed phases; the null string then leaves the report
    // line with its key and nothing after it.
    return {};
}

// Supplies the word between the square brackets of a Ready Check line. The words are fixed here in
// upper case, so a level that needs attention stands out when the report is skimmed.
QString readyCheckLevelName(ReadyCheckLevel level)
{
    switch (level) {
    case ReadyCheckLevel::ready:
        return QStringLiteral("READY");
    case ReadyCheckLevel::warning:
        return QStringLiteral("WARNING");
    case ReadyCheckLevel::blocked:
        return QStringLiteral("BLOCKED");
    }
    return {};
}

// Treats an unset value and an empty one alike. With no identifier, version "1.2" and build "34",
// the application line reads "App: Unknown v1.2 (34)" and keeps its shape.
QString orUnknown(const std::optional<QString>& value)
{
    return value && !value->isEmpty() ? *value : QStringLiteral("Unknown");
}

// Halves away from zero, as the report's percentages and chunk lengths are rounded.
QString roundedText(double value)
{
    // 2.5 becomes "3" and -2.5 becomes "-3". The value has to be finite and fit in a long, since
    // std::lround gives no defined result otherwise.
    return QString::number(std::lround(value));
}

// Puts `text` on the clipboard unless it is blank; the untrimmed text is what is copied.
void copyUnlessBlank(TranscriptionOutputHandling& output, const QString& text)
{
    // Trimming is used only for the test. Without this guard a blank result would replace whatever
    // the user already had on the clipboard.
    if (text.trimmed().isEmpty())
        return;
    output.copyToClipboard(text);
}

} // namespace

// Turns one meeting snapshot into list lines and reads nothing but its argument. The result has at
// least one line, so the section in diagnosticsReport() is never a bare heading.
QStringList DictationMenuController::meetingSessionDiagnosticsLines(
    const std::optional<MeetingSessionDiagnosticsSnapshot>& snapshot)
{
    // Must stay ahead of the dereference below, which is undefined for an empty optional.
    if (!snapshot)
        return {QStringLiteral("- No recent meeting session diagnostics.")};
    const MeetingSessionDiagnosticsSnapshot& s = *snapshot;
    QStringList lines{
        item(QStringLiteral("Action"), s.action),
        item(QStringLiteral("Source"), s.source),
        item(QStringLiteral("Started"), timestampText(s.startedAt)),
    };
    // A session without an end time gets no "Ended" line at all, instead of a placeholder.
    if (s.endedAt)
        lines << item(QStringLiteral("Ended"), timestampText(*s.endedAt));
    // Unlike the end time, a missing artifact path is written as "none". Chunk lengths are whole
    // seconds, so 29.6 with an overlap of 1.5 reads "duration=30s overlap=2s".
    lines << item(QStringLiteral("System audio target"), s.systemAudioTarget)
          << item(QStringLiteral("System audio artifact"),
                  s.systemAudioArtifactPath.value_or(QStringLiteral("none")))
          << item(QStringLiteral("Capture scope"), displayName(s.captureScope))
          << item(QStringLiteral("Includes microphone"), boolText(s.includesMicrophone))
          << item(QStringLiteral("Transcription mode"), s.transcriptionModeDescription)
          << QStringLiteral("- Chunking: duration=") + roundedText(s.chunkDurationSeconds) +
                 QStringLiteral("s overlap=") + roundedText(s.chunkOverlapSeconds) +
                 QStringLiteral("s")
          << QStringLiteral("- Transcript segments: total=") + QString::number(s.totalSegments) +
                 QStringLiteral(" mic=") + QString::number(s.microphoneSegments) +
                 QStringLiteral(" system=") + QString::number(s.systemSegments)
          << item(QStringLiteral("Speaker count"), QString::number(s.speakerCount));
    // A warning made only of whitespace counts as no warning; otherwise the original text is
    // printed untrimmed.
    if (s.warningMessage && !s.warningMessage->trimmed().isEmpty())
        lines << item(QStringLiteral("Warning"), *s.warningMessage);
    return lines;
}

// Builds the text in two steps: the time, hotkey status, model, event and ready-check lines are
// gathered first, then the sections are appended in reading order to one list that is joined at
// the end. An empty string before each heading becomes the blank line between sections.
QString DictationMenuController::diagnosticsReport() const
{
    // Computed before the lines are assembled, so that every line describes one moment.
    const QString generatedAt = timestampText(QDateTime::currentDateTimeUtc());
    const Dependencies::ApplicationInformation& application = dependencies_.applicationInformation;
    // A registration issue outranks a warning, so when both messages are set only the "Blocked"
    // one is shown. The result is later put in parentheses after the shortcut, which gives nested
    // text such as "(Blocked (in use))".
    const QString hotkeyStatus =
        hotkeyRegistrationIssueMessage_
            ? QStringLiteral("Blocked (") + *hotkeyRegistrationIssueMessage_ + QStringLiteral(")")
        : hotkeyWarningMessage_
            ? QStringLiteral("Warning (") + *hotkeyWarningMessage_ + QStringLiteral(")")
            : QStringLiteral("Ready");
    QStringList unhealthyModelLines;
    // Only models whose health differs from "downloaded" get a line, so an empty list means there
    // is nothing to show and the heading is left out further down.
    for (const auto& [id, health] : modelDownloadState_.downloadedModelHealthByID) {
        if (health != DownloadedModelHealth::downloaded)
            unhealthyModelLines << subItem(modelDownloadState_.modelDisplayName(id) +
                                           QStringLiteral(" (") + toRawValue(health) +
                                           QStringLiteral(")"));
    }
    // Sorts by the finished text, which starts with the display name, so the order in the report
    // does not depend on how the map orders its identifiers.
    unhealthyModelLines.sort();
    const std::vector<DictationEventLogEntry>& events = dictationEventLogEntries();
    QStringList recentEventLines;
    // Takes the first five entries in the log's own order. With 12 entries the loop covers indexes
    // 0 to 4, with 3 it stops after index 2. The explicit std::size_t lets std::min compare the
    // size with the int literal.
    for (std::size_t index = 0; index < std::min<std::size_t>(events.size(), 5); ++index) {
        const DictationEventLogEntry& entry = events[index];
        // Uses key=value tokens and raw values, not display names, so lines can be searched and
        // compared. A missing failure reason is written as "none" to keep the same tokens on each
        // line.
        recentEventLines << subItem(
            timestampText(entry.timestamp) + QStringLiteral(" status=") + toRawValue(entry.status) +
            QStringLiteral(" mode=") + toRawValue(entry.mode) + QStringLiteral(" latencyMs=") +
            QString::number(entry.latencyMilliseconds) + QStringLiteral(" failure=") +
            (entry.failureReason ? toRawValue(*entry.failureReason) : QStringLiteral("none")));
    }
    QStringList readyCheckLines;
    // Keeps the order in which the checks are returned, and gives each one its level, title and
    // detail on a single line.
    for (const ReadyCheckItem& check : readyCheckItems())
        readyCheckLines << QStringLiteral("- [") + readyCheckLevelName(check.level) +
                               QStringLiteral("] ") + check.title + QStringLiteral(": ") +
                               check.detail;

    // The heading block is fixed text plus application and system data, so the report has content
    // even when all the optional parts below are absent.
    QStringList lines{
        QStringLiteral("rezuror Diagnostics"),
        QStringLiteral("Generated: ") + generatedAt,
        QStringLiteral("App: ") + orUnknown(application.identifier) + QStringLiteral(" v") +
            orUnknown(application.shortVersion) + QStringLiteral(" (") +
            orUnknown(application.build) + QStringLiteral(")"),
        QStringLiteral("OS: ") + QSysInfo::prettyProductName() + QStringLiteral(" (") +
            QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion() +
            QStringLiteral(")"),
    };

    // Reads the controller's current state directly. The recording state has two outcomes here:
    // anything other than "recording" is reported as "idle".
    lines << QString() << QStringLiteral("Status")
          << item(QStringLiteral("UX phase"), uxPhaseName(dictationUXState_.phase))
          << item(QStringLiteral("UX message"), dictationUXState_.message)
          << item(QStringLiteral("Recording state"),
                  menuState_.recordingState == DictationRecordingState::recording
                      ? QStringLiteral("recording")
                      : QStringLiteral("idle"))
          << item(QStringLiteral("Processing mode"), displayName(processingMode_))
          << item(QStringLiteral("Cloud provider"),
                  displayName(cloudSTTProvider_) + QStringLiteral(" (") +
                      displayName(cloudSTTModel_) + QStringLiteral(")"))
          << item(QStringLiteral("Hotkey"), hotkey_.displayString() + QStringLiteral(" (") +
                                                hotkeyStatus + QStringLiteral(")"))
          << QStringLiteral("- Onboarding: dismissed=") +
                 boolText(onboardingChecklistProgress_.isChecklistDismissed) +
                 QStringLiteral(" micTest=") +
                 boolText(onboardingChecklistProgress_.hasRunMicrophoneLevelTest) +
                 QStringLiteral(" hotkeyTest=") +
                 boolText(onboardingChecklistProgress_.hasSuccessfulHotkeyTest) +
                 QStringLiteral(" firstDictation=") + boolText(hasCompletedFirstDictation());

    // The lookup can yield null when the active id is not among the listed devices. The Bluetooth
    // line below tests for that before dereferencing, and such an input is reported as not
    // Bluetooth.
    const MicrophoneInputDevice* active =
        microphone_.listedMicrophoneInputDevice(activeMicrophoneInputID_);
    lines << QString() << QStringLiteral("Desktop");
    // Before setDesktopSummary() has stored any lines, the placeholder stands in for them; the
    // loop after it then has nothing to add.
    if (desktopSummary_.isEmpty())
        lines << QStringLiteral("- not probed yet");
    for (const QString& line : desktopSummary_)
        lines << QStringLiteral("- ") + line;

    // Lists the active, capture, default and preferred inputs separately, because they can differ
    // and a mismatch explains why a recording used another device than expected. The default id is
    // asked of the device manager while the report is built; the active and preferred ids come
    // from the controller's fields.
    lines << QString() << QStringLiteral("Microphone")
          << item(QStringLiteral("Active route input"),
                  activeMicrophoneInputName() + QStringLiteral(" (id=") +
                      orNone(activeMicrophoneInputID_) + QStringLiteral(")"))
          << item(QStringLiteral("Capture target input"),
                  selectedMicrophoneCaptureInputName() + QStringLiteral(" (id=") +
                      orNone(selectedMicrophoneCaptureInputID()) + QStringLiteral(")"))
          << item(QStringLiteral("Default input id"),
                  orNone(dependencies_.microphoneInputDeviceManager->defaultInputDeviceID()))
          << item(QStringLiteral("Preferred input id"), orNone(preferredMicrophoneInputID_))
          << item(QStringLiteral("Active input is Bluetooth"),
                  boolText(active != nullptr && isBluetooth(*active)))
          << item(QStringLiteral("Warning"),
                  microphoneInputWarningMessage_.value_or(QStringLiteral("none")))
          << item(QStringLiteral("Input quality"),
                  microphoneInputQualityAssessment_
                      ? microphoneInputQualityAssessment_->summaryLine()
                      : QStringLiteral("none"))
          << item(QStringLiteral("Inputs detected"),
                  QString::number(availableMicrophoneInputDevices_.size()));
    // One line for each available device, with its id, so the ids printed above can be matched to
    // a name.
    for (const MicrophoneInputDevice& device : availableMicrophoneInputDevices_)
        lines << subItem(device.displayName() + QStringLiteral(" (id=") + device.id +
                         QStringLiteral(" bluetooth=") + boolText(isBluetooth(device)) +
                         QStringLiteral(")"));
    const std::vector<ObservabilitySignalEvent> microphoneSignals =
        recentMicrophoneObservabilityEvents(5);
    // This is the size of the list just requested with a limit of five, not the total number of
    // signals; the overall count appears under "Observability".
    lines << item(QStringLiteral("Recent microphone signals"),
                  QString::number(microphoneSignals.size()));
    // The action and status fall back to "unknown", while a missing reason is "none". The active
    // and target ids are those stored with the event, so they may differ from the current ones
    // printed above.
    for (const ObservabilitySignalEvent& event : microphoneSignals)
        lines << subItem(timestampText(event.timestamp) + QStringLiteral(" action=") +
                         (event.microphoneAction ? toRawValue(*event.microphoneAction)
                                                 : QStringLiteral("unknown")) +
                         QStringLiteral(" status=") +
                         (event.microphoneStatus ? toRawValue(*event.microphoneStatus)
                                                 : QStringLiteral("unknown")) +
                         QStringLiteral(" reason=") +
                         event.microphoneReason.value_or(QStringLiteral("none")) +
                         QStringLiteral(" active=") + orNone(event.microphoneActiveInputID) +
                         QStringLiteral(" target=") + orNone(event.microphoneTargetInputID));
    // Follows the loop, so "none" appears only when the loop wrote nothing.
    if (microphoneSignals.empty())
        lines << subItem(QStringLiteral("none"));

    const ModelDownloadState& models = modelDownloadState_;
    // A download counts as required only if models are on offer and none is downloaded: 3
    // available and 0 downloaded is true, while 0 available is false because there is nothing to
    // fetch.
    lines << QString() << QStringLiteral("Model")
          << item(QStringLiteral("Requires download"),
                  boolText(!models.availableModels.empty() && models.downloadedModelIDs.empty()))
          << item(QStringLiteral("Active model"),
                  models.activeModelID ? models.modelDisplayName(*models.activeModelID)
                                       : QStringLiteral("none"))
          << item(QStringLiteral("Downloaded models"),
                  QString::number(models.downloadedModelIDs.size()));
    if (!unhealthyModelLines.isEmpty())
        lines << QStringLiteral("- Unhealthy models:") << unhealthyModelLines;
    // The fraction is optional. 0.426 is shown as "43%" and a present 0 as "0%", whereas a
    // download without a known fraction shows "unknown".
    if (models.activeDownload) {
        const auto& fraction = models.activeDownload->progress.fractionCompleted;
        lines << item(QStringLiteral("Downloading"),
                      models.modelDisplayName(models.activeDownload->modelID) +
                          QStringLiteral(" (") +
                          (fraction ? roundedText(*fraction * 100) + QStringLiteral("%")
                                    : QStringLiteral("unknown")) +
                          QStringLiteral(")"));
    }
    if (models.lastErrorMessage)
        lines << item(QStringLiteral("Last model error"), *models.lastErrorMessage);

    lines << QString() << QStringLiteral("Ready Check") << readyCheckLines;

    // Successes and failures are counted separately over the whole log, not just the five recent
    // entries. An entry with any other status would add to "Logged" alone, so the two counts need
    // not sum to it.
    const auto successes = std::ranges::count_if(events, [](const DictationEventLogEntry& e) {
        return e.status == DictationEventStatus::success;
    });
    const auto failures = std::ranges::count_if(events, [](const DictationEventLogEntry& e) {
        return e.status == DictationEventStatus::failure;
    });
    lines << QString() << QStringLiteral("Dictation Events")
          << QStringLiteral("- Logged: ") + QString::number(events.size()) +
                 QStringLiteral(" (success=") + QString::number(successes) +
                 QStringLiteral(", failure=") + QString::number(failures) + QStringLiteral(")");
    // The heading and its lines are added together, so an empty log leaves only the zero counts.
    if (!events.empty())
        lines << QStringLiteral("- Recent:") << recentEventLines;

    lines << QString() << QStringLiteral("Observability")
          << item(QStringLiteral("Signals"), QString::number(observabilitySignalEvents().size()))
          << item(QStringLiteral("Debug artifact retention"),
                  boolText(isDebugArtifactRetentionEnabled()))
          << item(QStringLiteral("Save dictation audio"), boolText(saveDictationAudioEnabled_))
          << item(QStringLiteral("Save meeting audio"), boolText(saveMeetingAudioEnabled_));

    // The latest stored snapshot wins, and the active one is used only when there is no latest. If
    // neither is set, the helper returns its single placeholder line.
    lines << QString() << QStringLiteral("Meeting Session")
          << meetingSessionDiagnosticsLines(latestMeetingSessionDiagnostics_
                                                ? latestMeetingSessionDiagnostics_
                                                : activeMeetingSessionDiagnosticsSnapshot_);
    // The separator goes between lines only, so the text has no trailing newline.
    return lines.join(QLatin1Char('\n'));
}

void DictationMenuController::setDesktopSummary(const QStringList& lines)
{
    // An unchanged summary returns before the signal, so repeated probes with the same result do
    // not make listeners refresh.
    if (lines == desktopSummary_)
        return;
    // Stored before the signal is emitted, so a directly connected slot that asks for the report
    // already sees the new lines.
    desktopSummary_ = lines;
    emit settingsChanged();
}

void DictationMenuController::copyDiagnosticsToClipboard()
{
    // The report starts with a fixed title and is therefore never blank, so the helper's guard
    // does not stop this copy.
    copyUnlessBlank(*dependencies_.transcriptionOutputHandler, diagnosticsReport());
}

// Copies the separate microphone report; maxEvents is handed on unchanged to the method that
// builds it.
void DictationMenuController::copyMicrophoneDiagnosticsToClipboard(int maxEvents)
{
    copyUnlessBlank(*dependencies_.transcriptionOutputHandler,
                    microphoneDiagnosticsReport(maxEvents));
}

void DictationMenuController::copyObservabilitySignalsCSVToClipboard()
{
    // The CSV text comes straight from the signal logger. If the export is blank, the clipboard
    // keeps its previous content.
    copyUnlessBlank(*dependencies_.transcriptionOutputHandler,
                    dependencies_.observabilitySignalLogger->exportSignalEventsCSV());
}

} // namespace rezuror
