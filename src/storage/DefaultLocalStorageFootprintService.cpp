/*
 * Adds up the bytes of the database, model, workspace and audio folders, joins them with the
 * counts in the caller's context and a row count read from the database, and lays the result out
 * as a fixed list of category rows. perform runs one action and then calls loadSummary, so its
 * answer describes the state after the attempt, whether or not it succeeded. Both take the audio
 * folders from audioDirectories, which keeps the measured and the cleared folders the same. No
 * measurement is kept between calls; each summary is computed afresh.
 */
#include "storage/DefaultLocalStorageFootprintService.h"

#include "platform/foundation/CountedText.h"
#include "storage/ByteCountFormatting.h"
#include "storage/LocalStorageLocations.h"
#include "storage/SQLiteConnection.h"
#include "storage/StorageFileMeasurements.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <unistd.h>

namespace rezuror {

using namespace StorageFileMeasurements;

LocalStorageFootprintSummarizing::~LocalStorageFootprintSummarizing() = default;
LocalStorageFootprintActionPerforming::~LocalStorageFootprintActionPerforming() = default;

// An absent count means there is nothing to count and gives no text, while a count of zero is a
// real answer and still gives one.
std::optional<QString> LocalStorageFootprintCategorySummary::countDescription() const
{
    if (!count) {
        return std::nullopt;
    }
    return platform::countedText(*count, QStringLiteral("item"), QStringLiteral("items"));
}

// Returns a pointer into this summary's own list, so it is valid only while the summary lives and
// its categories are not changed. An id without a row gives nullptr, which callers must check.
const LocalStorageFootprintCategorySummary*
LocalStorageFootprintSummary::category(LocalStorageFootprintCategoryID id) const
{
    for (const LocalStorageFootprintCategorySummary& summary : categories) {
        if (summary.id == id) {
            return &summary;
        }
    }
    return nullptr;
}

// The writer is kept by reference and must outlive this service. The clipboard function must hold
// a callable, because perform calls it without testing it and an empty std::function throws.
DefaultLocalStorageFootprintService::DefaultLocalStorageFootprintService(
    LocalStorageWriting& localStorageWriter, std::function<bool()> clearClipboardHistory,
    Locations locations)
    : localStorageWriter_(localStorageWriter),
      clearClipboardHistory_(std::move(clearClipboardHistory)), locations_(std::move(locations))
{
}

// Passes no channel name, unlike channelDirectory, so the database, models and workspaces are
// looked up in the same folder whatever channelFolderName says.
std::optional<QString> DefaultLocalStorageFootprintService::productDirectory() const
{
    return LocalStorageLocations::rootDirectory(locations_.appSupportDirectory);
}

std::optional<QString> DefaultLocalStorageFootprintService::channelDirectory() const
{
    return LocalStorageLocations::rootDirectory(locations_.appSupportDirectory,
                                                locations_.channelFolderName);
}

// Builds the paths without testing that the folders exist; clearRetainedAudioDirectories does that
// test itself before it deletes. Without a channel folder the list is empty, so the audio total is
// 0.
QStringList DefaultLocalStorageFootprintService::audioDirectories() const
{
    const std::optional<QString> channel = channelDirectory();
    QStringList folders;
    if (channel) {
        for (const QString& name : LocalStorageLocations::retainedAudioFolderNames) {
            folders.append(QDir(*channel).filePath(name));
        }
    }
    return folders;
}

// Zero and no value mean different things here: a missing path, file or table is a known count of
// 0, while a failed open or query gives no value, so that loadSummary does not present an
// unreadable history as an empty one.
std::optional<qint64>
DefaultLocalStorageFootprintService::readOnlyRowCount(const QString& table,
                                                      const std::optional<QString>& databasePath)
{
    if (!databasePath || !QFileInfo::exists(*databasePath)) {
        return 0;
    }
    auto connection = SQLiteConnection::open(*databasePath, SQLiteConnection::Mode::readOnly);
    if (!connection) {
        return std::nullopt;
    }
    // Lets the count wait up to a second for a lock held by another connection instead of failing
    // at once.
    connection->setBusyTimeout(1000);
    if (!connection->tableExists(table)) {
        return 0;
    }
    // The table name is one of ours, never input; identifiers cannot be bound.
    auto count = connection->queryInteger(QStringLiteral("SELECT COUNT(*) FROM %1;").arg(table));
    if (!count) {
        return std::nullopt;
    }
    return *count;
}

// With only dictation audio saved the text reads "Retention: dictation on, meeting off, debug
// off".
QString DefaultLocalStorageFootprintService::audioRetentionDetail(
    const LocalStorageFootprintContext& context)
{
    const auto part = [](const char* name, bool enabled) {
        return QLatin1String(name) + (enabled ? QStringLiteral(" on") : QStringLiteral(" off"));
    };
    return QStringLiteral("Retention: ") + part("dictation", context.saveDictationAudioEnabled) +
           QStringLiteral(", ") + part("meeting", context.saveMeetingAudioEnabled) +
           QStringLiteral(", ") + part("debug", context.debugAudioRetentionEnabled);
}

LocalStorageFootprintSummary
DefaultLocalStorageFootprintService::loadSummary(const LocalStorageFootprintContext& context)
{
    using ID = LocalStorageFootprintCategoryID;
    const std::optional<QString> root = productDirectory();
    const QString home = locations_.homeDirectory.value_or(QDir::homePath());
    std::optional<QString> databasePath;
    qint64 databaseBytes = 0;
    // Starts at 0 rather than absent: without a product folder there is no history to count, and
    // no value is left to mean that reading failed.
    std::optional<qint64> historyCount = 0;
    qint64 workspaceBytes = 0;
    qint64 modelFolderBytes = 0;
    if (root) {
        databasePath = QDir(*root).filePath(LocalStorageLocations::databaseFileName);
        for (const QString& artifact : LocalStorageLocations::sqliteArtifactPaths(*databasePath)) {
            databaseBytes += fileByteCount(artifact);
        }
        historyCount = readOnlyRowCount(QStringLiteral("transcription_history"), databasePath);
        workspaceBytes = directoryByteCount(
            QDir(*root).filePath(LocalStorageLocations::agentWorkspacesFolderName));
        modelFolderBytes =
            directoryByteCount(QDir(*root).filePath(LocalStorageLocations::modelsFolderName));
    }
    qint64 audioBytes = 0;
    for (const QString& folder : audioDirectories()) {
        audioBytes += directoryByteCount(folder);
    }
    // The context's figure and the measured folder describe the same models, so the larger one is
    // taken instead of the sum, which could count files twice. With 300 bytes in the folder and
    // 500 reported, the row and the total both use 500.
    const qint64 modelBytes = std::max(modelFolderBytes, context.downloadedModelBytes);
    const auto atLeastZero = [](qint64 value) {
        return std::max<qint64>(value, 0);
    };
    // Used by the two rows that borrow the database's size. When no database bytes were found they
    // show no size at all, whereas the database row itself shows 0.
    const auto sharedDatabaseBytes = [&]() -> std::optional<qint64> {
        return databaseBytes != 0 ? std::optional<qint64>(atLeastZero(databaseBytes))
                                  : std::nullopt;
    };
    // Stays absent when the row count could not be read. The history row then shows no count, and
    // its last flag falls back to false through value_or(0).
    std::optional<qint64> shownHistoryCount;
    if (historyCount) {
        shownHistoryCount = atLeastZero(*historyCount);
    }

    LocalStorageFootprintSummary summary;
    // The values are positional, so each row must follow the member order of
    // LocalStorageFootprintCategorySummary. The first of the two closing flags is true for the
    // rows whose size is an estimate taken from the shared database. The second is true only for
    // history, clipboard and audio, the three that perform can clear, and only while their count
    // or byte total is above 0.
    summary.categories = {
        {ID::sqliteDatabase, QStringLiteral("SQLite database"), atLeastZero(databaseBytes),
         std::nullopt,
         databaseBytes != 0 ? QStringLiteral("DB + WAL + SHM artifacts")
                            : QStringLiteral("Database artifacts not present"),
         QStringLiteral("Shows aggregate database bytes only."),
         abbreviatedPath(databasePath, home), false, false},
        {ID::transcriptionHistory, QStringLiteral("Transcription history"), sharedDatabaseBytes(),
         shownHistoryCount,
         QStringLiteral("Estimated shared-database footprint; row clears do not promise reclaimed "
                        "disk bytes."),
         QStringLiteral("Transcript text and app context are never displayed."), std::nullopt, true,
         shownHistoryCount.value_or(0) > 0},
        {ID::models, QStringLiteral("Models"), atLeastZero(modelBytes),
         atLeastZero(context.downloadedModelCount),
         context.downloadedModelCount != 0 ? QStringLiteral("Downloaded model files")
                                           : QStringLiteral("No downloaded models"),
         QStringLiteral("Model file paths are hidden."), std::nullopt, false, false},
        {ID::clipboardHistory, QStringLiteral("Clipboard history"), std::nullopt,
         atLeastZero(context.clipboardEntryCount),
         (context.isClipboardHistoryEnabled ? QStringLiteral("Enabled")
                                            : QStringLiteral("Disabled")) +
             QStringLiteral(" · retention: ") + context.clipboardRetentionPolicyDescription,
         QStringLiteral("Clipboard body text is never displayed."), std::nullopt, false,
         context.clipboardEntryCount > 0},
        {ID::sessionRecordings, QStringLiteral("Sessions and meetings"), sharedDatabaseBytes(),
         atLeastZero(context.sessionRecordingCount),
         QStringLiteral("Estimated shared-database footprint; bulk delete is not exposed here."),
         QStringLiteral("Transcripts, summaries, segments, and speaker text are hidden."),
         std::nullopt, true, false},
        {ID::agentWorkspaces, QStringLiteral("Agent workspaces"), atLeastZero(workspaceBytes),
         atLeastZero(context.agentSessionCount),
         workspaceBytes != 0 ? QStringLiteral("Owned workspace root only")
                             : QStringLiteral("No owned workspace storage found"),
         QStringLiteral(
             "Workspace paths, logs, artifacts, messages, and transcript files are hidden."),
         std::nullopt, false, false},
        {ID::retainedAudio, QStringLiteral("Retained audio"), atLeastZero(audioBytes), std::nullopt,
         audioRetentionDetail(context), QStringLiteral("Audio filenames are hidden."), std::nullopt,
         false, audioBytes > 0},
        {ID::recovery, QStringLiteral("Recovery notice"), std::nullopt, std::nullopt,
         context.recoveryWarningMessage
             ? QStringLiteral("Automatic recovery already ran; review affected settings.")
             : QStringLiteral("No local recovery warning"),
         QStringLiteral("No manual repair or reset is exposed from this notice."), std::nullopt,
         false, false},
    };
    // The database bytes count once, although three categories show them.
    summary.totalByteCount = atLeastZero(databaseBytes + modelBytes + audioBytes + workspaceBytes);
    summary.appSupportURL = root;
    summary.appSupportDisplayPath = abbreviatedPath(root, home);
    summary.recoveryWarningMessage = context.recoveryWarningMessage;
    return summary;
}

DefaultLocalStorageFootprintService::RetainedAudioClearing
DefaultLocalStorageFootprintService::clearRetainedAudioDirectories()
{
    RetainedAudioClearing clearing;
    const std::optional<QString> channel = channelDirectory();
    // Without a channel folder nothing is removed and the result stays complete, so perform
    // reports success with 0 bytes cleared.
    if (!channel) {
        return clearing;
    }
    for (const QString& folder : audioDirectories()) {
        // isDir follows links, so a link in place of an audio folder would pass that test alone.
        // The containment test then skips a folder that does not lie in the channel folder, before
        // anything in it is listed or deleted.
        if (!QFileInfo(folder).isDir() || !isContained(folder, *channel)) {
            continue;
        }
        const qint64 before = directoryByteCount(folder);
        const QStringList folderComponents = canonicalPathComponents(folder);
        // Hidden brings in dot files, and System brings in broken links and special files, which
        // would otherwise stay behind unnoticed. The "." and ".." entries are left out so that the
        // loop sees only real children.
        const QFileInfoList children = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& child : children) {
            bool removed = false;
            if (child.isSymLink()) {
                // The link itself lies in the folder and goes; whatever it points at, inside
                // or outside, is never followed.
                removed = ::unlink(QFile::encodeName(child.filePath()).constData()) == 0;
            } else {
                const QStringList childComponents = canonicalPathComponents(child.filePath());
                // The child must have more components than the folder and begin with all of the
                // folder's. For a folder a/b, the child a/b/c passes, but a/bc/d fails at the
                // second component, although a plain text prefix test would accept it. A child
                // equal to the folder fails on size. Skipped children do not make the clearing
                // incomplete.
                if (childComponents.size() <= folderComponents.size() ||
                    childComponents.mid(0, folderComponents.size()) != folderComponents) {
                    continue; // not inside the folder after all: not ours to touch
                }
                // Links further down are removed as links, never followed.
                removed = child.isDir() ? QDir(child.filePath()).removeRecursively()
                                        : QFile::remove(child.filePath());
            }
            // One failure does not stop the loop: the remaining children and folders are still
            // cleared, and complete stays false to the end.
            if (!removed) {
                clearing.complete = false;
            }
        }
        // Measuring the folder again credits only what really went, even when a subfolder was
        // removed in part: 500 bytes before and 120 after add 380. The floor of 0 covers a folder
        // that grew in the meantime, which would otherwise lower the sum from the other folders.
        clearing.removedBytes += std::max<qint64>(before - directoryByteCount(folder), 0);
    }
    return clearing;
}

LocalStorageFootprintActionResult
DefaultLocalStorageFootprintService::perform(LocalStorageFootprintAction action,
                                             const LocalStorageFootprintContext& context)
{
    LocalStorageFootprintActionResult result;
    // A copy, because the clipboard count comes from the caller and not from disk. After a
    // successful clear it must be set to 0 here, or the new summary would repeat the old count.
    // The history count needs no such step, since loadSummary reads it from the database again.
    LocalStorageFootprintContext summaryContext = context;
    switch (action) {
    case LocalStorageFootprintAction::clearTranscriptionHistory:
        result.succeeded = localStorageWriter_.clearTranscriptionHistoryRecords();
        result.message =
            result.succeeded
                ? QStringLiteral(
                      "Transcription history records were cleared. Database file size may not "
                      "shrink until SQLite maintenance runs.")
                : QStringLiteral("Transcription history could not be cleared. Try again.");
        break;
    case LocalStorageFootprintAction::clearClipboardHistory:
        result.succeeded = clearClipboardHistory_();
        if (result.succeeded) {
            summaryContext.clipboardEntryCount = 0;
            result.message = QStringLiteral(
                "Clipboard history entries were cleared. Clipboard settings and sequential "
                "paste shortcut were preserved.");
        } else {
            result.message = QStringLiteral("Clipboard history could not be cleared. Try again.");
        }
        break;
    case LocalStorageFootprintAction::clearRetainedAudio: {
        const RetainedAudioClearing clearing = clearRetainedAudioDirectories();
        result.succeeded = clearing.complete;
        const QString cleared =
            QStringLiteral("Cleared ") + formattedFileByteCount(clearing.removedBytes) +
            QStringLiteral(" of retained audio. Retention settings were preserved.");
        // A partial clearing counts as failed, yet the message still names the bytes that were
        // freed.
        result.message =
            clearing.complete
                ? cleared
                : QStringLiteral("Some retained audio could not be removed. ") + cleared;
        break;
    }
    case LocalStorageFootprintAction::openAppSupportFolder:
        // Opens nothing and changes nothing: this case only returns a hint, and succeeded keeps
        // its default value.
        result.message = QStringLiteral("Open Data Folder from the Storage settings controls.");
        break;
    }
    // Must come after the action, so that the sizes and the history count reflect what was
    // cleared.
    result.summary = loadSummary(summaryContext);
    return result;
}

} // namespace rezuror
