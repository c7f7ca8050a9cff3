/*
 * Keeps a log of JSON lines for each recording session and rebuilds sessions from the logs left on
 * disk. A session's file is created with its header line, grows by one line per segment and is
 * deleted at the end; whatever remains is read back as unfinished. No file stays open between
 * calls, so each call derives the path anew from the session id. Appending never creates a file,
 * so it depends on an earlier successful start.
 */
#include "meetings/MeetingSessionJournal.h"

#include "meetings/SessionRecordCoding.h"
#include "platform/foundation/PrivateFiles.h"
#include "platform/foundation/StandardLocations.h"
#include "platform/foundation/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace rezuror {

using namespace SessionRecordCoding;

namespace {

const QString journalSuffix = QStringLiteral(".jsonl");

QString systemFailure(const QString& action, const QString& path)
{
    return QStringLiteral("%1 %2: %3")
        .arg(action, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Writes the bytes at the end of the file in as few writes as it takes. A short write (the
// disk filled) is undone, so the file never ends in half a line that a later line would
// run into.
std::expected<void, QString> appendBytes(const QString& path, const QByteArray& bytes, bool create)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW refuses a symbolic link as the file itself, and O_EXCL refuses a name that
    // already exists. Without O_CREAT a missing journal is an error, not a new file lacking its
    // header.
    const int flags =
        O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0);
    const int fd = ::open(native.constData(), flags, 0600);
    if (fd < 0)
        return std::unexpected(systemFailure(
            create ? QStringLiteral("Cannot create") : QStringLiteral("Cannot open"), path));
    // A failed write is cut back to this length: if a 300-byte file takes only 50 of 120 new
    // bytes, it is truncated to 300 again. This counts on one writer at a time.
    const off_t before = ::lseek(fd, 0, SEEK_END);
    if (!platform::writeWhole(fd, bytes)) {
        // The message is built before ftruncate and close, which could change errno.
        const QString failure = systemFailure(QStringLiteral("Cannot write"), path);
        if (before >= 0)
            (void)::ftruncate(fd, before);
        ::close(fd);
        return std::unexpected(failure);
    }
    ::close(fd);
    return {};
}

// Compact JSON holds no raw line break, because those inside strings are escaped, so one object is
// exactly one line for the reader.
QByteArray line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

MeetingSessionJournal::MeetingSessionJournal(std::optional<QString> appSupportDirectory)
    : appSupportDirectory_(std::move(appSupportDirectory))
{
}

std::optional<QString> MeetingSessionJournal::directory() const
{
    const std::optional<QString> base =
        appSupportDirectory_ ? appSupportDirectory_
                             : platform::StandardLocations::applicationSupportDirectory();
    // An empty base folder that was passed in counts as none; it does not fall back to the
    // standard location.
    if (!base || base->isEmpty())
        return std::nullopt;
    return QDir(*base).filePath(QStringLiteral("rezuror/meeting-journals"));
}

std::optional<QString> MeetingSessionJournal::pathOf(const QUuid& sessionID) const
{
    const auto folder = directory();
    if (!folder)
        return std::nullopt;
    return QDir(*folder).filePath(platform::upperUuidString(sessionID) + journalSuffix);
}

std::expected<void, QString> MeetingSessionJournal::begin(const Header& header)
{
    const auto folder = directory();
    const auto path = pathOf(header.sessionID);
    if (!folder || !path)
        return std::unexpected(QStringLiteral("No Application Support folder is known."));
    if (auto made = platform::ensurePrivateDirectory(*folder); !made)
        return made;
    QJsonObject first;
    first.insert(QStringLiteral("sessionID"), encodeUuid(header.sessionID));
    first.insert(QStringLiteral("startedAt"), encodeDate(header.startedAt));
    first.insert(QStringLiteral("source"), header.source);
    first.insert(QStringLiteral("capturesMicrophone"), header.capturesMicrophone);
    // A journal of the same id can only be one an earlier start left; this one replaces it.
    (void)platform::removeFileEntry(*path);
    auto written = appendBytes(*path, line(first), true);
    // Removing what a failed start left makes later appends fail at opening instead of extending a
    // journal with a broken header.
    if (!written)
        (void)platform::removeFileEntry(*path);
    return written;
}

std::expected<void, QString>
MeetingSessionJournal::append(const QUuid& sessionID,
                              const std::vector<TranscriptSegment>& segments)
{
    const auto path = pathOf(sessionID);
    if (!path)
        return std::unexpected(QStringLiteral("No Application Support folder is known."));
    if (segments.empty())
        return {};
    // The batch goes out as one buffer, so undoing a failed write covers all its segments.
    QByteArray bytes;
    for (const TranscriptSegment& segment : segments) {
        QJsonObject entry;
        entry.insert(QStringLiteral("segment"), segment.toJson());
        bytes += line(entry);
    }
    return appendBytes(*path, bytes, false);
}

// A failed delete is not reported; the session then still turns up among the unfinished ones.
void MeetingSessionJournal::remove(const QUuid& sessionID)
{
    if (const auto path = pathOf(sessionID))
        (void)platform::removeFileEntry(*path);
}

std::vector<MeetingSessionJournal::UnfinishedSession>
MeetingSessionJournal::unfinishedSessions() const
{
    std::vector<UnfinishedSession> sessions;
    const auto folder = directory();
    if (!folder)
        return sessions;
    const QDir dir(*folder);
    for (const QFileInfo& info :
         dir.entryInfoList({QStringLiteral("*") + journalSuffix}, QDir::Files, QDir::Name)) {
        // QDir::Files also lists links to files; appending refuses links, so reading passes over
        // them too.
        if (info.isSymLink())
            continue;
        const auto nameID = platform::parseUuid(info.completeBaseName());
        QFile file(info.filePath());
        if (!nameID || !file.open(QIODevice::ReadOnly))
            continue;
        // Splitting gives at least one piece even for an empty file, so front() is valid.
        const QList<QByteArray> lines = file.readAll().split('\n');
        const QJsonObject first = QJsonDocument::fromJson(lines.front()).object();
        UnfinishedSession session;
        const auto id = decodeUuid(first.value(QStringLiteral("sessionID")));
        const auto startedAt = decodeDate(first.value(QStringLiteral("startedAt")));
        // The header counts only when its id matches the file name and its start can be read. A
        // missing source or microphone flag merely takes its default.
        session.headerWasRead = id && *id == *nameID && startedAt;
        session.header.sessionID = *nameID;
        if (session.headerWasRead) {
            session.header.startedAt = *startedAt;
            session.header.source = decodeString(first.value(QStringLiteral("source")))
                                        .value_or(QStringLiteral("manual"));
            session.header.capturesMicrophone =
                decodeBool(first.value(QStringLiteral("capturesMicrophone"))).value_or(true);
        }
        session.lastWrittenAt = info.lastModified().toUTC();
        // A session's segment can be written twice (a retried append, a kill between two
        // writes); the store keeps each id once, so the later line stands for it.
        std::map<QUuid, std::size_t> positionOf;
        // When the header was not read, the first line is tried as a segment as well.
        for (qsizetype i = session.headerWasRead ? 1 : 0; i < lines.size(); ++i) {
            // A line cut short by the end of the program does not parse and is skipped.
            const QJsonObject entry = QJsonDocument::fromJson(lines[i]).object();
            auto segment = TranscriptSegment::fromJson(entry.value(QStringLiteral("segment")));
            if (!segment)
                continue;
            // Ids A, B, A give two segments: the second A replaces the one at position 0, so the
            // order stays that of first appearance.
            if (const auto seen = positionOf.find(segment->id); seen != positionOf.end()) {
                session.segments[seen->second] = std::move(*segment);
            } else {
                positionOf.emplace(segment->id, session.segments.size());
                session.segments.push_back(std::move(*segment));
            }
        }
        if (!session.headerWasRead) {
            // The session began when its first segment's audio did, or, with no segment to
            // tell, when its journal was made.
            QDateTime began =
                info.birthTime().isValid() ? info.birthTime().toUTC() : session.lastWrittenAt;
            // A segment stamped 10:00:30 with an offset of 12.5 seconds puts the start at
            // 10:00:17.5; the earliest such time wins, or the file's own time if that is earlier.
            for (const TranscriptSegment& segment : session.segments)
                began = std::min(began, segment.timestamp.addMSecs(
                                            -std::llround(segment.offsetSeconds * 1000.0)));
            session.header.startedAt = began;
        }
        sessions.push_back(std::move(session));
    }
    // Sorting waits until every start is known, including the estimated ones; sessions with equal
    // starts come in no guaranteed order.
    std::sort(sessions.begin(), sessions.end(),
              [](const UnfinishedSession& a, const UnfinishedSession& b) {
                  return a.header.startedAt < b.header.startedAt;
              });
    return sessions;
}

} // namespace rezuror
