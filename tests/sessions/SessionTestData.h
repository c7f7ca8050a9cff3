/*
 * Builds fixed session data and reads files back, so that tests can compare exact bytes and
 * timestamps. The segment, transcript and record builders derive their times from one constant UTC
 * start, which keeps offsets and absolute times in agreement. Ids are random for segments and
 * speakers but passed in by the caller for transcripts and records, so that a test can expect the
 * session id in paths and JSON. The file helpers turn a missing file into empty content instead of
 * failing.
 */
#pragma once

#include "meetings/SessionSpeaker.h"
#include "meetings/SessionTranscript.h"
#include "meetings/TranscriptSegment.h"
#include "sessions/SessionRecordingSummaryRecord.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <ostream>
#include <vector>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace rezuror::test {

inline QDateTime sessionStart()
{
    return QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0), QTimeZone::utc());
}

inline TranscriptSegment segment(int index, double offset, std::optional<QString> speaker,
                                 QString text,
                                 TranscriptAudioSource source = TranscriptAudioSource::system)
{
    TranscriptSegment s;
    s.id = QUuid::createUuid();
    s.index = index;
    s.offsetSeconds = offset;
    // The cast cuts fractions of a millisecond towards zero. Negative offsets work too: -2 gives
    // 09:59:58, two seconds before the session starts.
    s.timestamp = sessionStart().addMSecs(static_cast<qint64>(offset * 1000));
    s.source = source;
    s.speakerID = std::move(speaker);
    s.speakerConfidence = 0.9;
    s.text = std::move(text);
    return s;
}

inline SessionSpeaker speaker(QString key, std::optional<QString> name = std::nullopt,
                              double first = 0, double last = 0, int count = 0)
{
    SessionSpeaker s;
    s.id = QUuid::createUuid();
    s.speakerID = std::move(key);
    s.displayName = std::move(name);
    s.firstSeenOffsetSeconds = first;
    s.lastSeenOffsetSeconds = last;
    s.segmentCount = count;
    return s;
}

inline SessionTranscript transcript(QUuid id, std::vector<TranscriptSegment> segments,
                                    std::vector<SessionSpeaker> speakers = {},
                                    double durationSeconds = 60)
{
    // The end is derived from the duration with milliseconds kept: 4000.5 seconds ends at
    // 11:06:40.500.
    return SessionTranscript(id, sessionStart(),
                             sessionStart().addMSecs(static_cast<qint64>(durationSeconds * 1000)),
                             std::move(segments), std::move(speakers), std::nullopt);
}

inline SessionRecordingSummaryRecord record(QUuid id,
                                            QString fullTranscript = QStringLiteral("hello"),
                                            std::optional<QString> title = std::nullopt)
{
    return SessionRecordingSummaryRecord::make(
        id, sessionStart(), sessionStart().addSecs(60), 60, 0, 0, std::move(title),
        std::move(fullTranscript), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
        QStringLiteral("manual"), sessionStart().addSecs(61));
}

// Writes a script the tests run as a stand-in for the user's agent.
inline void writeExecutable(const QString& path, const char* content)
{
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write(content);
    script.close();
    // The file is closed first because Linux refuses to execute a file that is still open for
    // writing. Read permission matters as well, since the script's interpreter opens the file
    // itself.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

inline QByteArray fileBytes(const QString& path)
{
    // A missing file and an empty one both give an empty array, so a test that must tell them
    // apart has to check existence itself.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The JSON object a workspace file holds (empty when it holds none).
inline QJsonObject jsonObject(const QString& path)
{
    return QJsonDocument::fromJson(fileBytes(path)).object();
}

// Every entry below the folder, relative and sorted; folders end with "/".
inline QStringList folderTree(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.append(QDir(folder).relativeFilePath(path) +
                       (QFileInfo(path).isDir() ? QStringLiteral("/") : QString()));
    }
    // QDirIterator promises no order, so sorting makes the result comparable. The slash is already
    // part of the folder names at this point.
    entries.sort();
    return entries;
}

} // namespace rezuror::test
