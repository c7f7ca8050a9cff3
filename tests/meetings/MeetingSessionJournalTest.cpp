// The journal a recording meeting keeps on disk, as the next start reads it back after a crash.
#include "meetings/MeetingSessionJournal.h"
#include "support/SmallFileSystem.h"

#include "platform/foundation/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// Even indexes speak as the microphone user, odd ones as the system side, in steps of 8 seconds:
// index 1 gives offset 8.0 and timestamp 1'700'000'008. Timestamp minus offset is thus
// 1'700'000'000 whatever the index, the same instant as startedAt in header(), and the
// damaged-journal test relies on that.
TranscriptSegment journalSegment(int index, const QString& text)
{
    TranscriptSegment s;
    s.id = QUuid::createUuid();
    s.index = index;
    s.timestamp = QDateTime::fromSecsSinceEpoch(1'700'000'000 + index * 8, Qt::UTC);
    s.offsetSeconds = index * 8.0;
    s.source = index % 2 ? TranscriptAudioSource::system : TranscriptAudioSource::microphone;
    s.speakerID = index % 2 ? QStringLiteral("unknown_system") : QStringLiteral("you");
    s.text = text;
    return s;
}

// Makes a new session id on each call, so two headers differ even when all their other fields are
// equal.
MeetingSessionJournal::Header header(const QString& source = QStringLiteral("auto_zoom"))
{
    MeetingSessionJournal::Header h;
    h.sessionID = QUuid::createUuid();
    h.startedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    h.source = source;
    h.capturesMicrophone = false;
    return h;
}

TEST(MeetingSessionJournalTest, AJournalReadsBackWithEverySegmentUntilItIsRemoved)
{
    QTemporaryDir base;
    MeetingSessionJournal journal(base.path());
    const auto h = header();
    ASSERT_TRUE(journal.begin(h).has_value());
    const std::vector<TranscriptSegment> first{journalSegment(0, QStringLiteral("Hello there.")),
                                               journalSegment(1, QStringLiteral("Hi, welcome."))};
    const std::vector<TranscriptSegment> second{journalSegment(2, QStringLiteral("Let's begin."))};
    ASSERT_TRUE(journal.append(h.sessionID, first).has_value());
    // A second batch, to show that the reader joins batches in the order they were written.
    ASSERT_TRUE(journal.append(h.sessionID, second).has_value());

    const auto unfinished = journal.unfinishedSessions();
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(unfinished[0].header, h);
    std::vector<TranscriptSegment> all = first;
    all.insert(all.end(), second.begin(), second.end());
    EXPECT_EQ(unfinished[0].segments, all);
    const QString path =
        QDir(*journal.directory()).filePath(platform::upperUuidString(h.sessionID) + ".jsonl");
    // In Qt's permission flags the group and other bits are the last two hex digits, so the
    // hexadecimal mask 0x0077 must come out empty.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0) << "the journal holds what was said: 0600";
    EXPECT_EQ(QFileInfo(*journal.directory()).permissions() & 0x0077, 0);

    journal.remove(h.sessionID);
    EXPECT_TRUE(journal.unfinishedSessions().empty());
    // Must fail rather than create a new file, which would start without a header and come back as
    // an unfinished session.
    EXPECT_FALSE(journal.append(h.sessionID, second).has_value())
        << "a removed journal is not made again";
    EXPECT_TRUE(journal.unfinishedSessions().empty());
}

// What a crash can leave: a last line cut in the middle, and files that are no journal.
TEST(MeetingSessionJournalTest, ALastLineCutShortByACrashIsLeftOutAndTheRestReads)
{
    QTemporaryDir base;
    MeetingSessionJournal journal(base.path());
    const auto h = header();
    ASSERT_TRUE(journal.begin(h).has_value());
    ASSERT_TRUE(
        journal.append(h.sessionID, {journalSegment(0, QStringLiteral("Kept."))}).has_value());
    const QString path =
        QDir(*journal.directory()).filePath(platform::upperUuidString(h.sessionID) + ".jsonl");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Ends inside the id string with no closing brackets and no newline, as a write stopped
    // halfway would.
    file.write(R"({"segment":{"id":"0E1B8D2C-3C7E-4A53-9B7B-1D2E3F4)");
    file.close();
    // Has the right extension and valid JSON, but its name is no session id. The name is what
    // counts: the next test shows that a file named by an id yields a session even when it is
    // empty.
    QFile foreign(QDir(*journal.directory()).filePath("not-a-journal.jsonl"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("{}\n");
    foreign.close();

    const auto unfinished = journal.unfinishedSessions();
    ASSERT_EQ(unfinished.size(), 1u);
    ASSERT_EQ(unfinished[0].segments.size(), 1u);
    EXPECT_EQ(unfinished[0].segments[0].text, QStringLiteral("Kept."));
}

// Journals a kill or a damaged disk left in a shape the program never writes whole: each still
// gives its session, named by the file, with every segment that can be read, each once.
TEST(MeetingSessionJournalTest, ADamagedJournalStillGivesItsSessionAndTheSegmentsThatRead)
{
    const QByteArray brokenFirstLine = R"({"sessionID":"0E1B8D2C-3C7E-4A5)";
    const TranscriptSegment hello = journalSegment(0, QStringLiteral("Hello there."));
    // Same id as hello with another speaker, so the two lines are one segment in two versions.
    TranscriptSegment helloAgain = hello;
    helloAgain.speakerID = QStringLiteral("speaker_1");
    const TranscriptSegment welcome = journalSegment(1, QStringLiteral("Hi, welcome."));
    const auto segmentLine = [](const TranscriptSegment& segment) {
        return QJsonDocument(QJsonObject{{QStringLiteral("segment"), segment.toJson()}})
                   .toJson(QJsonDocument::Compact) +
               '\n';
    };
    // The start time is fixed text for 1'700'000'000 seconds after the epoch, so it fits just the
    // headers made by header().
    const auto headerLine = [](const MeetingSessionJournal::Header& h) {
        return QJsonDocument(
                   QJsonObject{
                       {QStringLiteral("sessionID"), platform::upperUuidString(h.sessionID)},
                       {QStringLiteral("startedAt"), QStringLiteral("2023-11-14T22:13:20Z")},
                       {QStringLiteral("source"), h.source},
                       {QStringLiteral("capturesMicrophone"), h.capturesMicrophone}})
                   .toJson(QJsonDocument::Compact) +
               '\n';
    };
    const auto h = header();
    struct Case {
        const char* name;
        QByteArray content;
        bool headerWasRead;
        std::vector<TranscriptSegment> segments;
    };
    // For a repeated id the later line wins, yet the segment still comes first: hello, welcome,
    // helloAgain reads back as helloAgain, welcome. A header line counts just when its session id
    // equals the one in the file name; otherwise headerWasRead is false and the readable segments
    // are still returned.
    const Case cases[] = {
        {"a segment written twice, the second time relabelled",
         headerLine(h) + segmentLine(hello) + segmentLine(welcome) + segmentLine(helloAgain),
         true,
         {helloAgain, welcome}},
        {"a first line cut short",
         brokenFirstLine + '\n' + segmentLine(hello) + segmentLine(welcome),
         false,
         {hello, welcome}},
        {"a first line of another session",
         headerLine(header()) + segmentLine(welcome),
         false,
         {welcome}},
        {"nothing that reads", brokenFirstLine + "\n{\"segment\":{\"id\n", false, {}},
        {"an empty file", QByteArray(), false, {}},
    };
    for (const Case& row : cases) {
        QTemporaryDir base;
        MeetingSessionJournal journal(base.path());
        // begin() is not called, as it would write a header of its own, so the directory has to be
        // made by hand.
        ASSERT_TRUE(QDir().mkpath(*journal.directory()));
        QFile file(
            QDir(*journal.directory())
                .filePath(platform::upperUuidString(h.sessionID) + QStringLiteral(".jsonl")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.content);
        file.close();
        // Taken once the file is closed, as the reference time for the rows that have neither a
        // header nor a segment.
        const QDateTime written = QFileInfo(file).lastModified().toUTC();

        const auto unfinished = journal.unfinishedSessions();
        ASSERT_EQ(unfinished.size(), 1u) << row.name;
        const auto& session = unfinished[0];
        EXPECT_EQ(session.header.sessionID, h.sessionID) << row.name;
        EXPECT_EQ(session.headerWasRead, row.headerWasRead) << row.name;
        EXPECT_EQ(session.segments, row.segments) << row.name;
        // The start time has three sources. A header that reads is taken whole. Without one, the
        // first segment's timestamp minus its offset is used: welcome gives 1'700'000'008 - 8 =
        // 1'700'000'000, equal to the value worked out from hello. With no segment either, the
        // start must lie within the minute up to the file's last write.
        if (row.headerWasRead) {
            EXPECT_EQ(session.header, h) << row.name;
        } else if (!row.segments.empty()) {
            // The first segment's audio began at the session's start.
            EXPECT_EQ(session.header.startedAt,
                      hello.timestamp.addSecs(-qint64(hello.offsetSeconds)))
                << row.name;
            // Also holds for the row with another session's header, whose source was auto_zoom: a
            // refused header does not pass its source on.
            EXPECT_EQ(session.header.source, QStringLiteral("manual")) << row.name;
        } else {
            EXPECT_TRUE(session.header.startedAt.isValid()) << row.name;
            EXPECT_LE(session.header.startedAt, written) << row.name;
            EXPECT_GT(session.header.startedAt, written.addSecs(-60)) << row.name;
        }
    }
}

// A full disk refuses a line whole: the journal never ends in half a line that the next line
// would run into, and appends work again once there is room.
TEST(MeetingSessionJournalTest, OnAFullDiskALineIsRefusedWholeAndTheNextFitsAgain)
{
    test::SmallFileSystem disk;
    REZUROR_MOUNT_SMALL_FILE_SYSTEM(disk);
    MeetingSessionJournal journal(disk.path());
    const auto h = header();
    ASSERT_TRUE(journal.begin(h).has_value());
    ASSERT_TRUE(
        journal.append(h.sessionID, {journalSegment(0, QStringLiteral("Before."))}).has_value());
    ASSERT_TRUE(disk.fill().has_value());
    // Makes a line of over 4000 bytes, because a short one might still fit in space the file
    // already holds.
    const QString large(4000, QLatin1Char('w'));
    EXPECT_FALSE(journal.append(h.sessionID, {journalSegment(1, large)}).has_value());
    disk.makeRoom();
    ASSERT_TRUE(
        journal.append(h.sessionID, {journalSegment(2, QStringLiteral("After."))}).has_value());

    const auto unfinished = journal.unfinishedSessions();
    ASSERT_EQ(unfinished.size(), 1u);
    // Segments 0 and 2 remain. Had part of the refused line stayed behind, the next line would
    // have been joined to it and lost, leaving one segment instead of two.
    ASSERT_EQ(unfinished[0].segments.size(), 2u);
    EXPECT_EQ(unfinished[0].segments[0].text, QStringLiteral("Before."));
    EXPECT_EQ(unfinished[0].segments[1].text, QStringLiteral("After."));
}

} // namespace
} // namespace rezuror
