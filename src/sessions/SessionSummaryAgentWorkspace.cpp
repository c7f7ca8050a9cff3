/*
 * Lays out the files through which an agent process receives its work and hands back a summary.
 * `prepareInvocation` creates a numbered folder, fills it with the input files and returns the
 * paths together with the prompt. The agent is told to write "summary.md" into that folder, which
 * `loadInvocationSummary` reads once it is there. `writeFinalSummary` stores the chosen result at
 * the workspace root, apart from the folders of the single calls. The invocation counter is the
 * one member that changes after construction.
 */
#include "sessions/SessionSummaryAgentWorkspace.h"

#include "platform/foundation/Iso8601.h"
#include "platform/foundation/Uuid.h"
#include "sessions/SessionText.h"
#include "sessions/WorkspaceFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>

namespace rezuror {

const QString SessionSummaryAgentWorkspace::workspacePrompt = QStringLiteral(
    "You are operating inside a rezuror meeting-summary workspace.\n"
    "Read `instructions.md`, `transcript.md`, and `context.json` from the current working "
    "directory.\n"
    "Write your final summary to `summary.md` in the current working directory.\n"
    "Also print only the final summary to stdout.");

// The fixed text names the files by the same names `prepareInvocation` writes, so a renamed file
// must be changed here and in `workspacePrompt` as well.
QString SessionSummaryAgentWorkspace::invocationInstructions(const QString& instruction)
{
    return QStringLiteral("# rezuror Meeting Summary Invocation\n\n"
                          "This directory contains the scoped files for one agent invocation.\n\n"
                          "Read:\n- transcript.md\n- context.json\n- instructions.md\n\n"
                          "Write:\n- summary.md\n\n"
                          "Task-specific instruction:\n\n") +
           instruction.trimmed();
}

SessionSummaryAgentWorkspace::SessionSummaryAgentWorkspace(QString workspaceID, QString rootPath,
                                                           QUuid sourceSessionID, Clock now)
    : workspaceID(std::move(workspaceID)), rootPath(std::move(rootPath)),
      sourceSessionID(sourceSessionID), now_(std::move(now))
{
}

std::expected<SessionSummaryAgentWorkspace::Invocation, QString>
SessionSummaryAgentWorkspace::prepareInvocation(const QString& transcript,
                                                const QString& instruction)
{
    // The atomic increment gives concurrent callers different numbers, and so different folders.
    // It happens before anything can fail, so a failed preparation leaves a gap in the numbering.
    const qint64 number = ++invocationCount_;
    // Padded to at least three digits: 7 gives "invocation-007", while 1000 is not cut and gives
    // "invocation-1000".
    const QString invocationID =
        QStringLiteral("invocation-%1").arg(number, 3, 10, QLatin1Char('0'));
    const QDir root(rootPath);
    const QString folderPath = root.filePath(QStringLiteral("invocations/") + invocationID);
    const QDir folder(folderPath);
    // Both folders must exist before the files below are written and before logs can go into them.
    for (const QString& path : {folderPath, folder.filePath(QStringLiteral("logs"))}) {
        if (auto made = WorkspaceFiles::ensureFolder(path); !made) {
            return std::unexpected(made.error());
        }
    }
    // Counted once, so the manifest and the context state the same length; it is in user-perceived
    // characters, not in UTF-16 units or bytes.
    const qint64 characters = SessionText::graphemeCount(transcript);
    const QStringList inputFiles = {
        QStringLiteral("manifest.json"), QStringLiteral("instructions.md"),
        QStringLiteral("transcript.md"), QStringLiteral("context.json")};
    QJsonObject manifest;
    manifest.insert(QStringLiteral("workspaceID"), workspaceID);
    manifest.insert(QStringLiteral("invocationID"), invocationID);
    manifest.insert(QStringLiteral("createdAt"), platform::formatIso8601(now_()));
    manifest.insert(QStringLiteral("transcriptCharacterCount"), characters);
    manifest.insert(QStringLiteral("inputFiles"), QJsonArray::fromStringList(inputFiles));
    manifest.insert(QStringLiteral("expectedOutputFiles"),
                    QJsonArray::fromStringList({QStringLiteral("summary.md")}));
    QJsonObject context;
    context.insert(QStringLiteral("sourceSessionID"), platform::upperUuidString(sourceSessionID));
    context.insert(QStringLiteral("invocationID"), invocationID);
    // The clock is read a second time, so this time need not equal the manifest's.
    context.insert(QStringLiteral("createdAt"), platform::formatIso8601(now_()));
    context.insert(QStringLiteral("transcriptCharacterCount"), characters);

    if (auto written =
            WorkspaceFiles::writeJSON(folder.filePath(QStringLiteral("manifest.json")), manifest);
        !written) {
        return std::unexpected(written.error());
    }
    if (auto written =
            WorkspaceFiles::writeText(folder.filePath(QStringLiteral("transcript.md")), transcript);
        !written) {
        return std::unexpected(written.error());
    }
    if (auto written =
            WorkspaceFiles::writeJSON(folder.filePath(QStringLiteral("context.json")), context);
        !written) {
        return std::unexpected(written.error());
    }
    // Any failed write ends the preparation with its error, and the files written before it stay
    // in the folder.
    if (auto written = WorkspaceFiles::writeText(folder.filePath(QStringLiteral("instructions.md")),
                                                 invocationInstructions(instruction));
        !written) {
        return std::unexpected(written.error());
    }
    // The summary and log paths are only named here, not created. The last two log paths lie in
    // the workspace's own "logs" folder, shared by its invocations, and this method doesn't create
    // that folder.
    return Invocation{invocationID,
                      folderPath,
                      folder.filePath(QStringLiteral("summary.md")),
                      folder.filePath(QStringLiteral("logs/stdout.log")),
                      folder.filePath(QStringLiteral("logs/stderr.log")),
                      root.filePath(QStringLiteral("logs/stdout.log")),
                      root.filePath(QStringLiteral("logs/stderr.log")),
                      workspacePrompt};
}

// A file that can't be opened, one that isn't valid UTF-8 and a blank one all give the same empty
// result, so the caller can't tell them apart.
std::optional<QString>
SessionSummaryAgentWorkspace::loadInvocationSummary(const Invocation& invocation) const
{
    QFile file(invocation.summaryFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // The error state is known only after decoding; without this test, replacement characters
    // would pass as summary text.
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return SessionText::normalizedOptional(text);
}

void SessionSummaryAgentWorkspace::copyFileIfPresent(const QString& from, const QString& to)
{
    // Checked before the removal below, so a missing source leaves an existing destination
    // untouched.
    if (!QFileInfo(from).isFile()) {
        return;
    }
    // `QFile::copy` refuses to overwrite, so the old destination has to go first.
    QFile::remove(to);
    (void)QFile::copy(from, to);
}

std::expected<void, QString> SessionSummaryAgentWorkspace::writeFinalSummary(const QString& summary)
{
    const QString trimmed = summary.trimmed();
    // Blank text counts as success and leaves an earlier "summary.md" as it is.
    if (trimmed.isEmpty()) {
        return {};
    }
    return WorkspaceFiles::writeText(QDir(rootPath).filePath(QStringLiteral("summary.md")),
                                     trimmed);
}

} // namespace rezuror
