/*
 * Fills a temporary folder with files of chosen names and modification times, runs the cleanup
 * once and compares the paths it returns with those expected to go. What should survive is then
 * looked for on disk. A file goes if its name marks it as recorded audio and it is older than the
 * given start, unless the optional callback asks to keep it.
 */
#include "audio/StaleRecordingCleanup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

// The assertions leave only this helper when they fail; the calling test is marked as failed but
// runs on.
void writeFile(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("voice");
    ASSERT_TRUE(file.flush()); // a write at close would set the time again
    // Set while the file is still open, which setFileTime requires.
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Only recordings older than the start go; this run's recordings, the instance sockets of
// every channel, downloads and folders stay.
TEST(StaleRecordingCleanup, RemovesOnlyRecordingsOlderThanTheProcess)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDateTime start = QDateTime::currentDateTimeUtc();
    // A full minute, so that coarse file system timestamps cannot blur the comparison with start.
    const QDateTime before = start.addSecs(-60);
    const QDateTime after = start.addSecs(1);
    const auto path = [&](const char* name) {
        return folder.filePath(QLatin1String(name));
    };
    writeFile(path("rezuror-recording-A.caf"), before);
    writeFile(path("rezuror-cloud-B.wav"), before);
    writeFile(path("rezuror-session-cloud-C.wav"), before);
    writeFile(path("rezuror-recording-D.caf"), after);
    writeFile(path("rezuror.instance"), before);
    writeFile(path("rezuror-dev.instance"), before);
    writeFile(path("rezuror-download-E.tmp"), before);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("rezuror-recording-folder")));
    // The link has a recording's name and points to an old file, yet it must stay.
    ASSERT_TRUE(QFile::link(path("rezuror.instance"), path("rezuror-recording-link.caf")));

    const QStringList removed = StaleRecordingCleanup::removeStaleRecordings(folder.path(), start);

    // Listed in sorted order, to match the sorted copy of the result; the order in which the
    // cleanup returns paths is left open.
    QStringList expectedRemoved{path("rezuror-cloud-B.wav"), path("rezuror-recording-A.caf"),
                                path("rezuror-session-cloud-C.wav")};
    QStringList sorted = removed;
    sorted.sort();
    EXPECT_EQ(sorted, expectedRemoved);
    for (const char* kept : {"rezuror-recording-D.caf", "rezuror.instance", "rezuror-dev.instance",
                             "rezuror-download-E.tmp", "rezuror-recording-folder"}) {
        EXPECT_TRUE(QFileInfo::exists(path(kept))) << kept;
    }
    // Looks at the link itself, since exists() would follow it and report on the target.
    EXPECT_TRUE(QFileInfo(path("rezuror-recording-link.caf")).isSymLink());
}

// A killed meeting leaves its microphone chunks and the system audio it was capturing; they
// go like a dictation's recording, except those of a meeting the start recovers.
TEST(StaleRecordingCleanup, RemovesAKilledMeetingsAudioButWhatIsKeptForItsRecovery)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const QDateTime before = start.addSecs(-60);
    const QString recovered = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    const QStringList stale{
        QStringLiteral("rezuror-session-0E1B8D2C-3C7E-4A53-9B7B-1D2E3F405162-chunk-3.caf"),
        QStringLiteral("rezuror-session-0E1B8D2C-3C7E-4A53-9B7B-1D2E3F405162-system-0.caf"),
        QStringLiteral("rezuror-system-audio-9A8B7C6D-0000-4000-8000-000000000001.caf"),
    };
    // As old as the stale files and named like the first of them, so only the callback can save
    // it.
    const QString kept = QStringLiteral("rezuror-session-%1-chunk-7.caf").arg(recovered);
    for (const QString& name : stale + QStringList{kept})
        writeFile(folder.filePath(name), before);

    // The callback gets the file name, and returning true keeps the file. Here it spares whatever
    // carries the recovered meeting's identifier.
    const QStringList removed = StaleRecordingCleanup::removeStaleRecordings(
        folder.path(), start, [&](const QString& name) { return name.contains(recovered); });

    QStringList expected;
    for (const QString& name : stale)
        expected << folder.filePath(name);
    QStringList sorted = removed;
    sorted.sort();
    // Both lists are sorted, so the comparison does not depend on the order of removal.
    expected.sort();
    EXPECT_EQ(sorted, expected);
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(kept)));
}

} // namespace
} // namespace rezuror
