/*
 * Exports a stored meeting into a folder that a chat agent can read, and later refreshes the part
 * of the export that changes while a meeting goes on. materializeWorkspace settles the folder,
 * creates it with its subfolders, writes the JSON files, then the texts, and last the empty
 * artifact files; the first failure ends it with that error. writeLatestTranscript works only on a
 * folder that already exists and finds it through the record's stored path, so it needs the
 * updated record that materializeWorkspace returns. Both take a stored path only if it lies inside
 * the workspaces root, and both read the time from the same clock.
 */
#include "sessions/FileSystemAgentSessionWorkspaceManager.h"

#include "platform/foundation/Iso8601.h"
#include "platform/foundation/Uuid.h"
#include "sessions/SpeakerLabels.h"
#include "sessions/TranscriptFormatting.h"
#include "sessions/WorkspaceFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>

namespace rezuror {
namespace {

const QString manifestFile = QStringLiteral("manifest.json");
const QString sessionFile = QStringLiteral("session.json");
const QString contextFile = QStringLiteral("context.json");
const QString instructionsFile = QStringLiteral("instructions.md");
const QString transcriptFile = QStringLiteral("transcript.md");
const QString latestTranscriptFile = QStringLiteral("transcript.latest.md");
// Files for the agent to write. materializeWorkspace creates them empty once and then leaves them
// alone, while it writes the input files above anew on every call.
const QStringList artifactFiles = {QStringLiteral("conversation.md"), QStringLiteral("summary.md"),
                                   QStringLiteral("notes.md"), QStringLiteral("action-items.md")};
// Upper bound on the lines taken into transcript.latest.md: of 50 segments the last 20 are
// exported, of 5 all 5.
constexpr std::size_t latestSegmentCount = 20;

// Must stay in step with isSessionMetadata below: if a key or its form changes here alone,
// writeLatestTranscript no longer recognises the file and stops updating it.
QJsonObject sessionMetadata(const AgentSessionRecord& record)
{
    QJsonObject object;
    object.insert(QStringLiteral("agentSessionID"), platform::upperUuidString(record.id));
    if (record.linkedSessionRecordingID) {
        object.insert(QStringLiteral("linkedSessionRecordingID"),
                      platform::upperUuidString(*record.linkedSessionRecordingID));
    }
    object.insert(QStringLiteral("companionID"), toRawValue(record.companionID));
    object.insert(QStringLiteral("transportKind"), toRawValue(record.transportKind));
    object.insert(QStringLiteral("state"), toRawValue(record.state));
    if (record.title) {
        object.insert(QStringLiteral("title"), *record.title);
    }
    object.insert(QStringLiteral("createdAt"), platform::formatIso8601(record.createdAt));
    object.insert(QStringLiteral("updatedAt"), platform::formatIso8601(record.updatedAt));
    return object;
}

// "session.json" as written: every key but the two optional ones must be there with its form.
bool isSessionMetadata(const QJsonObject& object)
{
    // The type is tested before the content, because toString() gives an empty string for a number
    // or null and the parsers below would then judge that instead of the stored value.
    for (const char* key : {"agentSessionID", "companionID", "transportKind", "state"}) {
        if (!object.value(QLatin1String(key)).isString()) {
            return false;
        }
    }
    // A raw value this program does not know makes the whole file count as unrecognised, and the
    // caller then leaves it untouched.
    if (!platform::parseUuid(object.value(QStringLiteral("agentSessionID")).toString()) ||
        !agentCompanionIDFromRawValue(object.value(QStringLiteral("companionID")).toString()) ||
        !agentTransportKindFromRawValue(object.value(QStringLiteral("transportKind")).toString()) ||
        !agentSessionStateFromRawValue(object.value(QStringLiteral("state")).toString())) {
        return false;
    }
    for (const char* key : {"createdAt", "updatedAt"}) {
        if (!platform::parseIso8601(object.value(QLatin1String(key)).toString())) {
            return false;
        }
    }
    for (const char* key : {"linkedSessionRecordingID", "title"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        // Undefined means the key is missing, which is allowed. A key that is present with null is
        // not undefined and fails, which is why sessionMetadata leaves absent values out instead
        // of writing null.
        if (!value.isUndefined() && !value.isString()) {
            return false;
        }
    }
    return true;
}

// Builds the label from the speaker id alone, because the latest transcript is made from bare
// segments without the meeting's speaker list. formattedTranscript asks the session detail
// instead, so the two files can label one speaker differently.
QString latestLabel(const std::optional<QString>& speakerID)
{
    const QString trimmed = speakerID ? speakerID->trimmed() : QString();
    return trimmed.isEmpty() ? SpeakerLabels::unknownSpeaker : SpeakerLabels::defaultLabel(trimmed);
}

} // namespace

// The file names are spelled out by hand here and have to match the constants above, since the
// agent learns from this text where to read and write.
const QString FileSystemAgentSessionWorkspaceManager::instructionsText = QStringLiteral(
    "# rezuror Meeting Chat Workspace\n\n"
    "This directory is a rezuror-owned workspace for an in-app meeting agent session.\n\n"
    "Canonical app data is not stored here. This workspace is a scoped export for agent "
    "interaction.\n\n"
    "Read:\n- manifest.json\n- session.json\n- transcript.md\n- transcript.latest.md\n"
    "- context.json\n- instructions.md\n\n"
    "Write artifacts to:\n- summary.md\n- notes.md\n- action-items.md\n- conversation.md");

FileSystemAgentSessionWorkspaceManager::FileSystemAgentSessionWorkspaceManager(
    std::optional<QString> appSupportDirectory, Clock now)
    : appSupportDirectory_(std::move(appSupportDirectory)), now_(std::move(now))
{
    // Calling an empty std::function throws std::bad_function_call, so a missing clock is replaced
    // once here and the methods can call now_ unchecked.
    if (!now_) {
        now_ = [] {
            return QDateTime::currentDateTimeUtc();
        };
    }
}

std::optional<QString> FileSystemAgentSessionWorkspaceManager::workspacesRoot() const
{
    return WorkspaceFiles::workspacesRoot(appSupportDirectory_);
}

QString
FileSystemAgentSessionWorkspaceManager::resolvedWorkspaceID(const AgentSessionRecord& record)
{
    const QString given = record.workspaceID ? record.workspaceID->trimmed() : QString();
    // The id becomes a folder name under the root, so a value such as "a/b" must not pass.
    if (WorkspaceFiles::isSinglePathComponent(given)) {
        return given;
    }
    // Derived from the record's id alone, so a repeated export of the same agent session arrives
    // at the same folder.
    return QStringLiteral("meeting-chat-") + record.id.toString(QUuid::WithoutBraces).toLower();
}

QString
FileSystemAgentSessionWorkspaceManager::formattedTranscript(const SessionRecordingDetail& detail)
{
    // A recording without segments still has its stored full text, which is exported as it is,
    // without time or speaker.
    if (detail.segments.empty()) {
        return detail.record.fullTranscript;
    }
    QStringList lines;
    for (const TranscriptSegment& segment : detail.segments) {
        lines.append(TranscriptFormatting::line(
            segment.offsetSeconds, detail.speakerLabel(segment.speakerID), segment.text));
    }
    return lines.join(QLatin1Char('\n'));
}

QString FileSystemAgentSessionWorkspaceManager::latestTranscriptMarkdown(
    const std::vector<TranscriptSegment>& segments)
{
    // Sorts a copy, because the tail cut off below must be the last segments in segment order
    // whatever order the caller's vector has.
    std::vector<TranscriptSegment> sorted = segments;
    sortInSegmentOrder(sorted);
    if (sorted.empty()) {
        return QStringLiteral("No recent transcript segments were captured.");
    }
    // The sizes are compared before they are subtracted, since std::size_t is unsigned and 5 - 20
    // would wrap to a huge index. With 50 segments the loop starts at 30, with 5 at 0.
    const std::size_t first =
        sorted.size() > latestSegmentCount ? sorted.size() - latestSegmentCount : 0;
    QStringList lines;
    for (std::size_t i = first; i < sorted.size(); ++i) {
        lines.append(TranscriptFormatting::line(sorted[i].offsetSeconds,
                                                latestLabel(sorted[i].speakerID), sorted[i].text));
    }
    return lines.join(QLatin1Char('\n'));
}

std::expected<AgentSessionWorkspaceMaterialization, QString>
FileSystemAgentSessionWorkspaceManager::materializeWorkspace(const AgentSessionRecord& record,
                                                             const SessionRecordingDetail& detail)
{
    const QString workspaceID = resolvedWorkspaceID(record);
    const auto root = workspacesRoot();
    if (!root) {
        return std::unexpected(QStringLiteral("No Application Support folder."));
    }
    if (auto made = WorkspaceFiles::ensureFolder(*root); !made) {
        return std::unexpected(made.error());
    }
    // A usable stored path wins over the id, so a workspace is found again even when its folder
    // name differs from the id.
    const QString storedPath = record.workspacePath ? record.workspacePath->trimmed() : QString();
    const QString folderPath =
        !storedPath.isEmpty() && WorkspaceFiles::liesInside(storedPath, *root)
            ? QDir::cleanPath(storedPath)
            : QDir(*root).filePath(workspaceID);
    const QDir folder(folderPath);
    // The workspace folder stands first in the list because the other two are made inside it.
    for (const QString& path : {folderPath, folder.filePath(QStringLiteral("logs")),
                                folder.filePath(QStringLiteral("artifacts"))}) {
        if (auto made = WorkspaceFiles::ensureFolder(path); !made) {
            return std::unexpected(made.error());
        }
    }

    // The caller gets this copy back with id and path filled in. session.json is written from the
    // same copy, so the file and the returned record agree.
    AgentSessionRecord updated = record;
    updated.workspaceID = AgentSessionRecord::normalizedValue(workspaceID);
    updated.workspacePath = AgentSessionRecord::normalizedValue(folderPath);
    updated.title = AgentSessionRecord::normalizedValue(record.title);
    const QDateTime now = now_();
    // updatedAt never moves backwards: with 10:05 stored and the clock at 10:03, it stays 10:05.
    updated.updatedAt = now >= record.updatedAt ? now : record.updatedAt;

    QJsonObject manifest;
    manifest.insert(QStringLiteral("workspaceID"), workspaceID);
    manifest.insert(QStringLiteral("taskType"), QStringLiteral("meeting-chat"));
    manifest.insert(QStringLiteral("agentSessionID"), platform::upperUuidString(record.id));
    if (record.linkedSessionRecordingID) {
        manifest.insert(QStringLiteral("linkedSessionRecordingID"),
                        platform::upperUuidString(*record.linkedSessionRecordingID));
    }
    // Time of this export, not of the agent session, whose own createdAt goes into session.json.
    // Exporting again sets it anew.
    manifest.insert(QStringLiteral("createdAt"), platform::formatIso8601(now_()));
    manifest.insert(
        QStringLiteral("inputFiles"),
        QJsonArray::fromStringList({manifestFile, sessionFile, transcriptFile, latestTranscriptFile,
                                    contextFile, instructionsFile}));
    manifest.insert(QStringLiteral("artifactFiles"), QJsonArray::fromStringList(artifactFiles));

    QStringList participants;
    for (const SessionSpeakerTranscriptGroup& group : detail.transcriptGroupsBySpeaker()) {
        participants.append(group.label);
    }
    // A meeting that yields no speaker groups still gets one entry, so the list in context.json is
    // never empty.
    if (participants.isEmpty()) {
        participants.append(SpeakerLabels::unknownSpeaker);
    }
    QJsonObject context;
    if (record.linkedSessionRecordingID) {
        context.insert(QStringLiteral("linkedSessionRecordingID"),
                       platform::upperUuidString(*record.linkedSessionRecordingID));
    }
    context.insert(QStringLiteral("startedAt"), platform::formatIso8601(detail.record.startedAt));
    context.insert(QStringLiteral("endedAt"), platform::formatIso8601(detail.record.endedAt));
    context.insert(QStringLiteral("durationSeconds"), detail.record.durationSeconds);
    // QJsonValue has no constructor for std::size_t, and without the cast the call would be
    // ambiguous between its number types.
    context.insert(QStringLiteral("segmentCount"), static_cast<qint64>(detail.segments.size()));
    context.insert(QStringLiteral("speakerCount"), static_cast<qint64>(detail.speakers.size()));
    context.insert(QStringLiteral("participantLabels"), QJsonArray::fromStringList(participants));

    const std::pair<QString, QJsonObject> documents[] = {
        {manifestFile, manifest}, {sessionFile, sessionMetadata(updated)}, {contextFile, context}};
    // Nothing is rolled back on failure: the files written so far stay in the folder, and a
    // repeated call writes all input files again.
    for (const auto& [name, object] : documents) {
        if (auto written = WorkspaceFiles::writeJSON(folder.filePath(name), object); !written) {
            return std::unexpected(written.error());
        }
    }
    const std::pair<QString, QString> texts[] = {
        {instructionsFile, instructionsText},
        {transcriptFile, formattedTranscript(detail)},
        {latestTranscriptFile, latestTranscriptMarkdown(detail.segments)}};
    for (const auto& [name, text] : texts) {
        if (auto written = WorkspaceFiles::writeText(folder.filePath(name), text); !written) {
            return std::unexpected(written.error());
        }
    }
    for (const QString& name : artifactFiles) {
        // exists() follows a link and answers false for a dangling one, so isSymLink() is asked as
        // well; otherwise such a link would count as a free name.
        const QString path = folder.filePath(name);
        // What the agent wrote (or anything else at that path) is the agent's.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            continue;
        }
        if (auto written = WorkspaceFiles::writeText(path, QString()); !written) {
            return std::unexpected(written.error());
        }
    }
    return AgentSessionWorkspaceMaterialization{workspaceID, folderPath, updated};
}

// The result tells three cases apart: false when the record has no usable workspace and nothing
// was written, true once transcript.latest.md is written, and an error when a write fails. No
// folder is ever created here.
std::expected<bool, QString> FileSystemAgentSessionWorkspaceManager::writeLatestTranscript(
    const AgentSessionRecord& record, const std::vector<TranscriptSegment>& recentSegments)
{
    if (!record.workspacePath) {
        return false;
    }
    const QString folderPath = *record.workspacePath;
    const auto root = workspacesRoot();
    // The root is tested first because the next condition dereferences it.
    if (!root || !WorkspaceFiles::liesInside(folderPath, *root) || !QFileInfo::exists(folderPath)) {
        return false;
    }
    const QDir folder(folderPath);
    if (auto written = WorkspaceFiles::writeText(folder.filePath(latestTranscriptFile),
                                                 latestTranscriptMarkdown(recentSegments));
        !written) {
        return std::unexpected(written.error());
    }
    // The transcript is already updated at this point, so a session.json that cannot be opened,
    // parsed or recognised is no failure: it is left as it stands and the answer is still true.
    QFile file(folder.filePath(sessionFile));
    if (!file.open(QIODevice::ReadOnly)) {
        return true;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !isSessionMetadata(document.object())) {
        return true;
    }
    // Starts from the file's own content, so everything but updatedAt is carried over, including
    // keys this code does not know. The record passed in does not replace them.
    QJsonObject metadata = document.object();
    metadata.insert(QStringLiteral("updatedAt"), platform::formatIso8601(now_()));
    if (auto written = WorkspaceFiles::writeJSON(folder.filePath(sessionFile), metadata);
        !written) {
        return std::unexpected(written.error());
    }
    return true;
}

} // namespace rezuror
