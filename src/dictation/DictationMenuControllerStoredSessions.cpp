// Stored sessions: the detail cache of the Sessions panel, titles and speaker names, the agent
// session and workspace folder of a session, its preview line, copied texts and whether a
// meeting can be discussed inside the program.
#include "dictation/DictationMenuController.h"

#include "delivery/TranscriptionOutputHandling.h"
#include "refinement/CLIAgentSettingsStoring.h"
#include "sessions/AgentSessionStoring.h"
#include "sessions/AgentSessionWorkspaceManaging.h"
#include "sessions/AgentWorkspaceFolder.h"
#include "sessions/SessionRecordingSummaryStoring.h"

#include <QRegularExpression>

namespace rezuror {

namespace {

// Session details are read from the recording store on first use and then served from a map in the
// controller, which the speaker rename patches and the preview only reads. Renames go to the store
// first and are then carried to what depends on them: the cached speakers, or the titles of linked
// agent sessions. A workspace is prepared by finding or creating the agent session linked to a
// recording, letting the workspace manager materialize it, and saving the record that comes back.
// Blank text counts as no value throughout, and a missing dependency mostly ends an operation
// quietly.
std::optional<QString> trimmedOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

std::optional<QString> firstNonBlankLine(const QString& text)
{
    // Each break character splits on its own, so a CRLF leaves an empty part that SkipEmptyParts
    // drops. Lines of spaces survive the split and are passed over by the trim: "\r\n  \r\n Hi "
    // gives the parts "  " and " Hi ", and the result is "Hi".
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]"));
    for (const QString& line : text.split(lineBreak, Qt::SkipEmptyParts)) {
        if (auto trimmed = trimmedOrNone(line))
            return trimmed;
    }
    return std::nullopt;
}

// Without a store the default settings decide, and an ID that matches no known companion counts as
// none, so callers always get a valid choice.
AgentCompanionID selectedCompanion(const CLIAgentSettingsStoring* store)
{
    const CLIAgentSettings settings = store ? store->loadCLIAgentSettings() : CLIAgentSettings{};
    return agentCompanionIDFromRawValue(settings.selectedAgentID.trimmed()).value_or(AgentCompanionID::none);
}

} // namespace

// Called for its effect on the cache: the returned detail is dropped, and meetingSessionChanged
// tells listeners that the map now holds it.
void DictationMenuController::loadSessionRecordingDetailIfNeeded(const QUuid& sessionID)
{
    if (sessionRecordingDetailsByID_.contains(sessionID))
        return;
    storedSessions_.cachedOrLoadedSessionRecordingDetail(sessionID);
}

// Returns a copy, so a caller that changes the detail must put it back into the map itself, as
// renameSessionSpeaker does.
std::optional<SessionRecordingDetail>
DictationStoredSessionsRuntime::cachedOrLoadedSessionRecordingDetail(const QUuid& sessionID)
{
    if (const auto cached = controller_.sessionRecordingDetailsByID_.find(sessionID);
        cached != controller_.sessionRecordingDetailsByID_.end())
        return cached->second;
    if (!controller_.dependencies_.sessionRecordingStore)
        return std::nullopt;
    auto detail =
        controller_.dependencies_.sessionRecordingStore->loadSessionRecordingDetail(sessionID);
    // A failed load is not remembered, so the next call asks the store again.
    if (!detail)
        return std::nullopt;
    controller_.sessionRecordingDetailsByID_.insert_or_assign(sessionID, *detail);
    // Emitted only after a load that filled the map, and after the insert, so a listener that
    // reads the map finds the detail. A cache hit stays silent.
    emit controller_.meetingSessionChanged();
    return detail;
}

void DictationMenuController::renameSessionTitle(const QUuid& sessionID, const QString& title)
{
    auto* store = dependencies_.sessionRecordingStore;
    if (!store)
        return;
    // A blank title is stored as none, which clears the title given before.
    store->updateSessionRecordingTitle(sessionID, trimmedOrNone(title));
    meetingSession_.refreshSessionRecordingSummaries(std::nullopt);
    // Read again after the update, because the agent title is derived from the record as it now
    // stands.
    if (const auto record = store->loadSessionRecording(sessionID))
        storedSessions_.syncLinkedAgentSessionTitles(*record);
}

void DictationStoredSessionsRuntime::syncLinkedAgentSessionTitles(
    const SessionRecordingSummaryRecord& record)
{
    auto* agents = controller_.dependencies_.agentSessionStore;
    if (!agents)
        return;
    const std::optional<QString> agentTitle =
        trimmedOrNone(DictationMenuController::sessionAgentTitle(record));
    for (const AgentSessionRecord& agent : agents->loadAgentSessions()) {
        // Sessions that already carry the title are skipped, which spares a write and leaves their
        // update time alone.
        if (agent.linkedSessionRecordingID != record.id || agent.title == agentTitle)
            continue;
        // Saving takes the messages together with the record, so the stored ones are loaded and
        // handed back with it. Only the title and the last timestamp differ from the old record.
        const auto messages = agents->loadAgentMessages(agent.id);
        agents->saveAgentSession(AgentSessionRecord::make(agent.id, agent.linkedSessionRecordingID, agent.workspaceID,
                                                          agent.workspacePath, agent.companionID, agent.transportKind,
                                                          agent.state, agentTitle, agent.createdAt,
                                                          QDateTime::currentDateTimeUtc()),
                                 messages);
    }
}

void DictationMenuController::renameSessionSpeaker(const QUuid& sessionID, const QString& speakerID,
                                                   const QString& displayName)
{
    auto* store = dependencies_.sessionRecordingStore;
    const QString trimmedID = speakerID.trimmed();
    if (!store || trimmedID.isEmpty())
        return;
    const std::optional<QString> name = trimmedOrNone(displayName);
    // The store is written before the detail is fetched: on a cache miss the load below then reads
    // the new name, and on a hit the cached copy is patched by hand.
    store->updateSessionSpeakerDisplayName(sessionID, trimmedID, name);
    auto detail = storedSessions_.cachedOrLoadedSessionRecordingDetail(sessionID);
    if (!detail)
        return;
    auto speaker = std::find_if(detail->speakers.begin(), detail->speakers.end(),
                                [&](const SessionSpeaker& s) { return s.speakerID == trimmedID; });
    // A speaker the detail does not list leaves the cache as it is, though the store has already
    // been given the name.
    if (speaker == detail->speakers.end())
        return;
    speaker->displayName = name;
    sessionRecordingDetailsByID_.insert_or_assign(
        sessionID, SessionRecordingDetail(detail->record, detail->segments, detail->speakers));
    emit meetingSessionChanged();
}

// Returns the local folder as a file URL, or nothing when a dependency, the recording's detail or
// the workspace path is missing. The first linked agent session found is reused, so repeated calls
// do not pile up new ones.
std::optional<QUrl> DictationMenuController::prepareAgentWorkspace(const QUuid& sessionRecordingID)
{
    auto* agents = dependencies_.agentSessionStore;
    if (!agents || !dependencies_.agentSessionWorkspaceManager)
        return std::nullopt;
    std::optional<AgentSessionRecord> linked;
    for (const AgentSessionRecord& agent : agents->loadAgentSessions()) {
        if (agent.linkedSessionRecordingID == sessionRecordingID) {
            linked = agent;
            break;
        }
    }
    if (!linked)
        linked = storedSessions_.makeLinkedAgentSessionRecord(sessionRecordingID);
    // Works by ID and loads the record from the store, which is why a newly made session has to be
    // saved before this point.
    const auto updated = materializeAgentWorkspace(linked->id);
    if (!updated)
        return std::nullopt;
    const auto path = trimmedOrNone(updated->workspacePath.value_or(QString()));
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

// Needs the agent session store to be present: it is used here unchecked, and
// prepareAgentWorkspace tests it first. Settings and recording store may be missing; defaults and
// a general title then stand in.
AgentSessionRecord
DictationStoredSessionsRuntime::makeLinkedAgentSessionRecord(const QUuid& sessionRecordingID)
{
    const CLIAgentSettings settings =
        controller_.dependencies_.cliAgentSettingsStore
            ? controller_.dependencies_.cliAgentSettingsStore->loadCLIAgentSettings()
            : CLIAgentSettings{};
    // Any preference other than ACP ends up as CLI.
    const AgentTransportKind transport = settings.preferredTransport == AgentTransportPreference::acp
                                             ? AgentTransportKind::acp
                                             : AgentTransportKind::cli;
    const auto record = controller_.dependencies_.sessionRecordingStore
                            ? controller_.dependencies_.sessionRecordingStore->loadSessionRecording(
                                  sessionRecordingID)
                            : std::nullopt;
    const QString title = record ? DictationMenuController::sessionAgentTitle(*record)
                                 : QStringLiteral("Session chat");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Workspace ID and path start out empty; materializeAgentWorkspace later saves the record the
    // manager returns. Both timestamps share one value, so a new session shows no later update.
    const AgentSessionRecord linked = AgentSessionRecord::make(
        QUuid::createUuid(), sessionRecordingID, std::nullopt, std::nullopt,
        selectedCompanion(controller_.dependencies_.cliAgentSettingsStore), transport,
        AgentSessionState::idle, title, now, now);
    controller_.dependencies_.agentSessionStore->saveAgentSession(linked, {});
    return linked;
}

// Needs an agent session that is linked to a recording, since the workspace is built from that
// recording's detail.
std::optional<AgentSessionRecord> DictationMenuController::materializeAgentWorkspace(const QUuid& agentSessionID)
{
    auto* agents = dependencies_.agentSessionStore;
    auto* workspaces = dependencies_.agentSessionWorkspaceManager;
    if (!agents || !workspaces)
        return std::nullopt;
    const auto agent = agents->loadAgentSession(agentSessionID);
    if (!agent || !agent->linkedSessionRecordingID)
        return std::nullopt;
    const auto detail =
        storedSessions_.cachedOrLoadedSessionRecordingDetail(*agent->linkedSessionRecordingID);
    if (!detail)
        return std::nullopt;
    const auto materialized = workspaces->materializeWorkspace(*agent, *detail);
    if (!materialized)
        return std::nullopt;
    const AgentSessionRecord& updated = materialized->updatedSessionRecord;
    // The manager's record replaces the stored one, and the messages are read back first so that
    // the save keeps the conversation.
    agents->saveAgentSession(updated, agents->loadAgentMessages(updated.id));
    return updated;
}

bool DictationMenuController::openAgentWorkspace(const QUuid& sessionRecordingID)
{
    // Preparation runs before the other checks, so the workspace may be created and saved even
    // when the folder then cannot be opened.
    const auto url = prepareAgentWorkspace(sessionRecordingID);
    if (!url || !dependencies_.agentWorkspacesRoot || !dependencies_.openFolder)
        return false;
    // Only the folder this check returns for the given root is opened, not the stored path itself.
    const auto folder = openableAgentWorkspaceFolder(url->toLocalFile(), *dependencies_.agentWorkspacesRoot);
    if (!folder)
        return false;
    dependencies_.openFolder(*folder);
    // True means the folder was handed to openFolder; whether a window appeared is not known here.
    return true;
}

// Takes the first source that yields text: summary or translation, first cached segment, full
// transcript, fixed notice. It reads the cache without loading, so the preview of a session can
// change once its detail has been loaded.
QString DictationMenuController::sessionSummaryPreview(const SessionRecordingSummaryRecord& record) const
{
    std::optional<QString> candidate = record.summary;
    // For a translation session the translated text takes the place of the summary: with the
    // summary "Notes" and the translation "\n Hello", the preview is "Hello".
    if (isTranslationSessionRecord(record) && record.translatedTranscript && !record.translatedTranscript->isEmpty())
        candidate = record.translatedTranscript;
    if (candidate) {
        if (auto line = firstNonBlankLine(*candidate))
            return *line;
    }
    if (const auto cached = sessionRecordingDetailsByID_.find(record.id);
        cached != sessionRecordingDetailsByID_.end() && !cached->second.segments.empty() &&
        !cached->second.segments.front().text.isEmpty())
        return cached->second.segments.front().text;
    if (auto line = firstNonBlankLine(record.fullTranscript))
        return *line;
    return QStringLiteral("No transcript available.");
}

void DictationMenuController::copySessionTextToClipboard(const QString& text)
{
    const auto trimmed = trimmedOrNone(text);
    if (!trimmed)
        return;
    // The clipboard history holds what was dictated; a copied transcript, summary or
    // translation is not a dictation and would be counted and listed as one.
    dependencies_.transcriptionOutputHandler->copyToClipboard(*trimmed);
}

// Every branch answers false; the choice of companion only decides which reason goes with it.
EmbeddedMeetingChatAvailability DictationMenuController::embeddedMeetingChatAvailability() const
{
    switch (selectedCompanion(dependencies_.cliAgentSettingsStore)) {
    case AgentCompanionID::claude:
        return {false, QStringLiteral("Claude Code currently exposes MCP-based embedding rather than ACP in rezuror.")};
    case AgentCompanionID::codex:
        return {false,
                QStringLiteral("Codex currently exposes App Server and MCP surfaces rather than ACP in rezuror.")};
    case AgentCompanionID::gemini:
        return {false, QStringLiteral("Gemini is not included in the current meeting chat product scope.")};
    case AgentCompanionID::custom:
        return {false, QStringLiteral("Custom companions are not supported for ACP-only meeting chat.")};
    case AgentCompanionID::none:
        // With no companion selected there is nothing to explain, so the answer carries no reason
        // text.
        break;
    }
    return {false, std::nullopt};
}

} // namespace rezuror
