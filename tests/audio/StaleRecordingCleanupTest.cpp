#include "audio/StaleRecordingCleanup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

void writeFile(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("voice");
    ASSERT_TRUE(file.flush()); // a write at close would set the time again
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Only recordings older than the start go; this run's recordings, the instance sockets of
// every channel, downloads and folders stay.
TEST(StaleRecordingCleanup, RemovesOnlyRecordingsOlderThanTheProcess)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDateTime start = QDateTime::currentDateTimeUtc();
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
    ASSERT_TRUE(QFile::link(path("rezuror.instance"), path("rezuror-recording-link.caf")));

    const QStringList removed = StaleRecordingCleanup::removeStaleRecordings(folder.path(), start);

    QStringList expectedRemoved{path("rezuror-cloud-B.wav"), path("rezuror-recording-A.caf"),
                                path("rezuror-session-cloud-C.wav")};
    QStringList sorted = removed;
    sorted.sort();
    EXPECT_EQ(sorted, expectedRemoved);
    for (const char* kept : {"rezuror-recording-D.caf", "rezuror.instance", "rezuror-dev.instance",
                             "rezuror-download-E.tmp", "rezuror-recording-folder"}) {
        EXPECT_TRUE(QFileInfo::exists(path(kept))) << kept;
    }
    EXPECT_TRUE(QFileInfo(path("rezuror-recording-link.caf")).isSymLink());
}

} // namespace
} // namespace rezuror
