/*
 * Keeps one Markdown draft of the notes per session in a private folder, so that unsaved typing
 * outlives a crash. Saving puts a short header before the notes, writes them to a hidden temporary
 * file and renames that over the draft; loading strips the header again. File names carry the
 * session id, which is how the listing finds drafts without opening them. Blank notes count as no
 * draft and remove the file.
 */
#include "meetings/FileSystemSessionNotesDraftStore.h"

#include "platform/foundation/Iso8601.h"
#include "platform/foundation/PrivateFiles.h"
#include "platform/foundation/StandardLocations.h"
#include "platform/foundation/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace rezuror {

namespace {

QString draftFileName(const QUuid& sessionID)
{
    // Always the upper-case form, so saving, loading and clearing arrive at the same name on a
    // case-sensitive file system.
    return platform::upperUuidString(sessionID) + QStringLiteral(".md");
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // LF, VT, FF, CR, NEL and the Unicode line and paragraph separators; spaces and tabs do not
    // count.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Reads errno, so it has to run right after the failed call, before anything else can overwrite
// it.
QString draftSystemFailure(const QString& action, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(action, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Writes the bytes to a new or truncated 0600 file that is not a link, and leaves it open for
// the caller to flush once it is in place.
std::expected<int, QString> writeTemporaryFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray native = QFile::encodeName(path);
    // O_TRUNC lets a temporary file left by an interrupted save be reused; with O_NOFOLLOW the
    // open fails if the name is a symbolic link.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(draftSystemFailure(QStringLiteral("Cannot create"), path));
    if (!platform::writeWhole(fd, bytes)) {
        // Built before close(), which may change errno.
        const QString failure = draftSystemFailure(QStringLiteral("Cannot write"), path);
        ::close(fd);
        return std::unexpected(failure);
    }
    // The descriptor now belongs to the caller, who must close it.
    return fd;
}

} // namespace

// An empty clock is replaced by the current UTC time, so now_ can always be called. Without a
// given folder the standard location is looked up at each use.
FileSystemSessionNotesDraftStore::FileSystemSessionNotesDraftStore(std::optional<QString> appSupportDirectory,
                                                                   Clock now)
    : appSupportDirectory_(std::move(appSupportDirectory)),
      now_(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

std::expected<QString, QString> FileSystemSessionNotesDraftStore::draftsDirectory() const
{
    const std::optional<QString> base =
        appSupportDirectory_ ? appSupportDirectory_ : platform::StandardLocations::applicationSupportDirectory();
    // An empty base is refused because QDir takes an empty path as the current directory, and
    // drafts would land there.
    if (!base || base->isEmpty())
        return std::unexpected(QStringLiteral("No Application Support folder is known."));
    return QDir(*base).filePath(QStringLiteral("rezuror/session-drafts"));
}

QString FileSystemSessionNotesDraftStore::renderPayload(const QUuid& sessionID, const QDateTime& savedAt,
                                                        const QString& notes)
{
    // The notes are appended after arg() has run, so a "%1" typed by the user stays as it is.
    return QStringLiteral("---\nrezuror_session_draft: true\nsession_id: %1\nsaved_at: %2\n---\n")
               .arg(platform::upperUuidString(sessionID), platform::formatIso8601(savedAt)) +
           notes;
}

// Undoes renderPayload(). Text without a complete header comes back unchanged, so a plain Markdown
// file still loads.
QString FileSystemSessionNotesDraftStore::parseNotes(const QString& text)
{
    if (!text.startsWith(QStringLiteral("---")))
        return text;
    const QStringList lines = text.split(u'\n');
    // The whole first line must be the marker: "----" or "---" followed by a carriage return is
    // taken as notes.
    if (lines.front() != QStringLiteral("---"))
        return text;
    qsizetype closing = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i] == QStringLiteral("---")) {
            closing = i;
            break;
        }
    }
    if (closing < 0)
        return text;
    QString notes = lines.mid(closing + 1).join(u'\n');
    qsizetype begin = 0;
    qsizetype end = notes.size();
    // Strips line breaks at both ends but keeps spaces: "\n  a\n\n" becomes "  a". Blank lines
    // around the notes therefore do not survive saving and loading.
    while (begin < end && isLineBreak(notes[begin]))
        ++begin;
    while (end > begin && isLineBreak(notes[end - 1]))
        --end;
    return notes.mid(begin, end - begin);
}

std::optional<QDateTime> FileSystemSessionNotesDraftStore::draftSavedAt(const QUuid& sessionID) const
{
    const auto folder = draftsDirectory();
    if (!folder)
        return std::nullopt;
    const QFileInfo info(QDir(*folder).filePath(draftFileName(sessionID)));
    if (!info.isFile())
        return std::nullopt;
    // Taken from the file's modification time, not from saved_at in the header, so the draft need
    // not be read.
    return info.lastModified().toUTC();
}

std::optional<QString> FileSystemSessionNotesDraftStore::loadDraft(const QUuid& sessionID) const
{
    const auto folder = draftsDirectory();
    if (!folder)
        return std::nullopt;
    QFile file(QDir(*folder).filePath(draftFileName(sessionID)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Stateless makes a sequence cut off at the end of the file an error too, instead of waiting
    // for more bytes.
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // Ill-formed text counts as no draft rather than being shown with replacement characters.
    if (decoder.hasError())
        return std::nullopt;
    return parseNotes(text);
}

std::expected<void, QString> FileSystemSessionNotesDraftStore::saveDraft(const QUuid& sessionID,
                                                                         const QString& notes)
{
    // Emptying the notes must also remove the earlier draft, or the deleted text would come back
    // on the next load.
    if (notes.trimmed().isEmpty())
        return clearDraft(sessionID);
    const auto folder = draftsDirectory();
    if (!folder)
        return std::unexpected(folder.error());
    // Only a save creates the folder; loading and listing leave the disk as it is.
    if (auto made = platform::ensurePrivateDirectory(*folder); !made)
        return made;
    const QDir dir(*folder);
    const QString target = dir.filePath(draftFileName(sessionID));
    // In the same folder as the target, because rename(2) cannot cross file systems; the leading
    // dot hides it from orphanedDraftSessionIDs().
    const QString temporary = dir.filePath(QStringLiteral(".") + draftFileName(sessionID) + QStringLiteral(".tmp"));
    const auto written = writeTemporaryFile(temporary, renderPayload(sessionID, now_(), notes).toUtf8());
    if (!written)
        return std::unexpected(written.error());
    // rename(2) replaces an existing draft in one step, and moves the name of a link rather
    // than writing through it. The data goes to the disk only after that: a draft is there to
    // survive a crash of the program, which the page cache already does, and the rename must
    // not wait behind the disk while the user keeps typing.
    const bool renamed =
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0;
    // The message is made before fsync() and close(), which could replace the errno of the rename.
    const QString renameFailure =
        renamed ? QString() : draftSystemFailure(QStringLiteral("Cannot save"), target);
    (void)::fsync(*written);
    ::close(*written);
    if (!renamed)
        return std::unexpected(renameFailure);
    return {};
}

std::expected<void, QString> FileSystemSessionNotesDraftStore::clearDraft(const QUuid& sessionID)
{
    const auto folder = draftsDirectory();
    // An unknown folder is an error here, while loading and listing treat it as having no drafts.
    if (!folder)
        return std::unexpected(folder.error());
    return platform::removeFileEntry(QDir(*folder).filePath(draftFileName(sessionID)));
}

// Returns every session with a draft file, judged by the name alone; nothing here checks whether a
// session is still running.
std::vector<QUuid> FileSystemSessionNotesDraftStore::orphanedDraftSessionIDs() const
{
    const auto folder = draftsDirectory();
    if (!folder)
        return {};
    // Holds the text form beside each id, so the sort need not format ids again for every
    // comparison.
    std::vector<std::pair<QString, QUuid>> found;
    // QDir skips hidden entries unless asked, so the temporary files are never listed.
    const QFileInfoList entries = QDir(*folder).entryInfoList(QDir::Files | QDir::System, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.endsWith(QStringLiteral(".md"), Qt::CaseSensitive))
            continue;
        // Drops the three characters of ".md"; a file whose remaining name is not a UUID is passed
        // over.
        if (const auto id = platform::parseUuid(name.chopped(3)))
            found.emplace_back(platform::upperUuidString(*id), *id);
    }
    // The entries come unsorted from the directory; ordering them by text gives the same result
    // for the same set of drafts.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QUuid> ids;
    for (const auto& [text, id] : found)
        ids.push_back(id);
    return ids;
}

} // namespace rezuror
