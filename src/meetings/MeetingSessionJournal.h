#pragma once

#include "meetings/TranscriptSegment.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>
#include <vector>

namespace rezuror {

// What a meeting that is still recording has produced, kept on disk as it comes, so that a
// crash, a kill or a quit that could not finish the meeting loses none of it. One file per
// session, "<base>/rezuror/meeting-journals/<UUID>.jsonl": a first line with the session's
// start, source tag and what it captures, then one line per transcribed segment. Lines are
// appended whole; a last line cut short by a crash is ignored when read. The file goes once
// the session is stored. Folders are 0700, files 0600.
class MeetingSessionJournal {
public:
    struct Header {
        QUuid sessionID;
        QDateTime startedAt;
        QString source = QStringLiteral("manual");
        bool capturesMicrophone = true;

        bool operator==(const Header&) const = default;
    };

    // A session whose journal is still there: it never reached the session store.
    struct UnfinishedSession {
        Header header;
        std::vector<TranscriptSegment> segments; // each id once, the last line of it kept
        QDateTime lastWrittenAt;                 // when the journal was last written to
        // False when the first line could not be read: the header is made from the file's
        // name and times, and from the segments that could be read.
        bool headerWasRead = true;

        bool operator==(const UnfinishedSession&) const = default;
    };

    // No base folder: the Application Support root ($XDG_DATA_HOME).
    explicit MeetingSessionJournal(std::optional<QString> appSupportDirectory = std::nullopt);

    std::expected<void, QString> begin(const Header& header);
    // Appends to the session's journal; a session without one (its start could not be
    // written) gets none now either.
    std::expected<void, QString> append(const QUuid& sessionID,
                                        const std::vector<TranscriptSegment>& segments);
    void remove(const QUuid& sessionID);
    // Every journal named after a session, oldest start first; one whose first line is
    // damaged still gives its session and the segments that can be read. Files of other
    // names are left alone.
    std::vector<UnfinishedSession> unfinishedSessions() const;
    std::optional<QString> directory() const;

private:
    std::optional<QString> pathOf(const QUuid& sessionID) const;

    const std::optional<QString> appSupportDirectory_;
};

} // namespace rezuror
