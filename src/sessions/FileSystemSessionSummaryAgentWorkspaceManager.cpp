/*
 * Prepares a fresh folder for a single summary run of an agent. createWorkspace builds a name from
 * the clock and the session id, claims a folder of its own under the workspaces root, adds two
 * subfolders, writes the four input files and returns a workspace object bound to that folder and
 * session. Every step depends on the one before, and the first failure is returned at once, with
 * whatever was already created left on disk.
 */
#include "sessions/FileSystemSessionSummaryAgentWorkspaceManager.h"

#include "platform/foundation/Iso8601.h"
#include "platform/foundation/Uuid.h"
#include "sessions/SpeakerLabeledTranscript.h"
#include "sessions/WorkspaceFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace rezuror {
namespace {

// Creates a new folder for the workspace: the name itself when it is free, else the first
// free "-2", "-3", … variant. mkdir either creates the folder or fails, so no folder is ever
// shared with another run.
std::expected<QString, QString> createExclusiveFolder(const QDir& root, const QString& baseName)
{
    // Tries the plain name and then the suffixes 2 to 1000. The bound makes sure the loop ends
    // with an error rather than searching on without limit.
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const QString name =
            attempt == 1 ? baseName : baseName + QLatin1Char('-') + QString::number(attempt);
        // mkdir creates only the last path component, so the root must already exist, which
        // createWorkspace sees to beforehand. Mode 0700 gives access to the owner alone.
        if (::mkdir(QFile::encodeName(root.filePath(name)).constData(), 0700) == 0) {
            return name;
        }
        // Only a taken name is worth another try, and EEXIST also covers a plain file or a link at
        // that path. Other errors, such as a missing permission, would come back with every
        // suffix.
        if (errno != EEXIST) {
            return std::unexpected(
                QStringLiteral("Cannot create %1: %2")
                    .arg(root.filePath(name), QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    return std::unexpected(QStringLiteral("No free workspace folder for %1").arg(baseName));
}

} // namespace

FileSystemSessionSummaryAgentWorkspaceManager::FileSystemSessionSummaryAgentWorkspaceManager(
    std::optional<QString> appSupportDirectory, Clock now)
    : appSupportDirectory_(std::move(appSupportDirectory)), now_(std::move(now))
{
    // createWorkspace calls the clock unchecked and also hands it to the workspace object, so it
    // has to be callable from here on.
    if (!now_) {
        now_ = [] {
            return QDateTime::currentDateTimeUtc();
        };
    }
}

std::optional<QString> FileSystemSessionSummaryAgentWorkspaceManager::workspacesRoot() const
{
    return WorkspaceFiles::workspacesRoot(appSupportDirectory_);
}

// The task's own instruction comes last, after the fixed description. The file names in the text
// repeat those that createWorkspace writes and have to be changed together with them.
QString FileSystemSessionSummaryAgentWorkspaceManager::rootInstructions(const QString& instruction)
{
    return QStringLiteral(
               "# rezuror Meeting Summary Workspace\n\n"
               "This directory is a rezuror-owned agent workspace for a meeting-summary "
               "task.\n\n"
               "Canonical app data is not stored here. This workspace is a scoped export "
               "for agent execution.\n\n"
               "Expected input files:\n- manifest.json\n- transcript.md\n- context.json\n"
               "- instructions.md\n\n"
               "Expected output file:\n- summary.md\n\n"
               "Task-specific instruction:\n\n") +
           instruction.trimmed();
}

std::expected<std::shared_ptr<SessionSummaryAgentWorkspace>, QString>
FileSystemSessionSummaryAgentWorkspaceManager::createWorkspace(const SessionTranscript& transcript,
                                                               const QString& source,
                                                               const QString& instruction)
{
    // Seconds since the epoch do not depend on the clock's time zone. At second 1000 the name
    // starts with "meeting-summary-1000-", followed by the lower-case session id.
    const QString baseID = QStringLiteral("meeting-summary-") +
                           QString::number(now_().toSecsSinceEpoch()) + QLatin1Char('-') +
                           transcript.sessionID.toString(QUuid::WithoutBraces).toLower();
    const auto rootPath = workspacesRoot();
    if (!rootPath) {
        return std::unexpected(QStringLiteral("No Application Support folder."));
    }
    if (auto made = WorkspaceFiles::ensureFolder(*rootPath); !made) {
        return std::unexpected(made.error());
    }
    const QDir root(*rootPath);
    const auto workspaceID = createExclusiveFolder(root, baseID);
    if (!workspaceID) {
        return std::unexpected(workspaceID.error());
    }
    // From here on the claimed name counts, not baseID: the two differ once a suffix was needed,
    // and the manifest and the returned object must name the folder that really exists.
    const QDir folder(root.filePath(*workspaceID));
    for (const char* name : {"logs", "invocations"}) {
        if (auto made = WorkspaceFiles::ensureFolder(folder.filePath(QLatin1String(name))); !made) {
            return std::unexpected(made.error());
        }
    }

    // A blank source is recorded as "manual"; any other is stored as given, outer spaces included.
    const QString resolvedSource = source.trimmed().isEmpty() ? QStringLiteral("manual") : source;
    // Tells the agent what to expect, so each name here needs its matching write further down.
    const QStringList inputFiles = {
        QStringLiteral("manifest.json"), QStringLiteral("instructions.md"),
        QStringLiteral("transcript.md"), QStringLiteral("context.json")};
    QJsonObject manifest;
    manifest.insert(QStringLiteral("workspaceID"), *workspaceID);
    manifest.insert(QStringLiteral("taskType"), QStringLiteral("meeting-summary"));
    manifest.insert(QStringLiteral("sourceSessionID"),
                    platform::upperUuidString(transcript.sessionID));
    manifest.insert(QStringLiteral("source"), resolvedSource);
    manifest.insert(QStringLiteral("createdAt"), platform::formatIso8601(now_()));
    manifest.insert(QStringLiteral("inputFiles"), QJsonArray::fromStringList(inputFiles));
    manifest.insert(QStringLiteral("expectedOutputFiles"),
                    QJsonArray::fromStringList({QStringLiteral("summary.md")}));
    QJsonObject context;
    context.insert(QStringLiteral("sourceSessionID"),
                   platform::upperUuidString(transcript.sessionID));
    context.insert(QStringLiteral("source"), resolvedSource);
    context.insert(QStringLiteral("startedAt"), platform::formatIso8601(transcript.startedAt));
    context.insert(QStringLiteral("endedAt"), platform::formatIso8601(transcript.endedAt));
    // Milliseconds are kept as a fraction: 90500 ms become 90.5. The value is negative when the
    // end lies before the start, and 0 when either time is invalid.
    context.insert(QStringLiteral("durationSeconds"),
                   static_cast<double>(transcript.startedAt.msecsTo(transcript.endedAt)) / 1000.0);
    context.insert(QStringLiteral("segmentCount"), static_cast<qint64>(transcript.segments.size()));
    context.insert(QStringLiteral("speakerCount"), static_cast<qint64>(transcript.speakers.size()));
    // normalizedMeetingSummaryOutput takes its labels from the same function, so the names the
    // agent reads here are those its answer is later checked against.
    context.insert(
        QStringLiteral("participantLabels"),
        QJsonArray::fromStringList(SpeakerLabeledTranscript::participantLabels(transcript)));

    // If this or a later write fails, the half-filled folder keeps its name, and a new call claims
    // another one instead of reusing it.
    if (auto written =
            WorkspaceFiles::writeJSON(folder.filePath(QStringLiteral("manifest.json")), manifest);
        !written) {
        return std::unexpected(written.error());
    }
    if (auto written = WorkspaceFiles::writeText(folder.filePath(QStringLiteral("transcript.md")),
                                                 SpeakerLabeledTranscript::build(transcript));
        !written) {
        return std::unexpected(written.error());
    }
    if (auto written =
            WorkspaceFiles::writeJSON(folder.filePath(QStringLiteral("context.json")), context);
        !written) {
        return std::unexpected(written.error());
    }
    if (auto written = WorkspaceFiles::writeText(folder.filePath(QStringLiteral("instructions.md")),
                                                 rootInstructions(instruction));
        !written) {
        return std::unexpected(written.error());
    }
    // The clock goes along, so one passed to the constructor reaches the workspace too.
    return std::make_shared<SessionSummaryAgentWorkspace>(*workspaceID, folder.path(),
                                                          transcript.sessionID, now_);
}

} // namespace rezuror
