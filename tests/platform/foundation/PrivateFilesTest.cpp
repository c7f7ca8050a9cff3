/*
 * Runs the private folder and file helpers on a real file system and looks at what is left on
 * disk. The helpers return a result that holds either success or an error text, and the tests then
 * check permission bits, contents and folder listings separately. Most cases work in a fresh
 * temporary folder; the full-disk case mounts a small file system that it can fill and free again.
 */
#include "platform/foundation/PrivateFiles.h"
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace rezuror::platform;

namespace {

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask drops
// the file type and the special bits. If the call fails, the zeroed struct gives 0, which matches
// none of the modes expected here.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

} // namespace

TEST(PrivateFiles, CreatesNestedFoldersPrivately)
{
    QTemporaryDir root;
    const QString nested = QDir(root.path()).filePath(QStringLiteral("a/b/c"));
    ASSERT_TRUE(ensurePrivateDirectory(nested).has_value());
    EXPECT_EQ(modeOf(nested), 0700u);
    // The outermost folder is checked too, because parents created on the way must be as private
    // as the last one.
    EXPECT_EQ(modeOf(QDir(root.path()).filePath(QStringLiteral("a"))), 0700u);
}

TEST(PrivateFiles, TightensAnOpenFolderAndRefusesALink)
{
    QTemporaryDir root;
    const QString open = QDir(root.path()).filePath(QStringLiteral("open"));
    // The umask can remove bits from the mode given to mkdir: with 022, 0777 becomes 0755. The
    // chmod after it makes the folder truly open.
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0777), 0);
    ::chmod(QFile::encodeName(open).constData(), 0777);
    ASSERT_TRUE(ensurePrivateDirectory(open).has_value());
    EXPECT_EQ(modeOf(open), 0700u);

    const QString link = QDir(root.path()).filePath(QStringLiteral("link"));
    // The link leads to a real folder that is already 0700, so the refusal can come only from its
    // being a link.
    ASSERT_EQ(::symlink(QFile::encodeName(open).constData(), QFile::encodeName(link).constData()), 0);
    const auto refused = ensurePrivateDirectory(link);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().contains(QStringLiteral("not a folder")));
}

TEST(PrivateFiles, AtomicWriteReplacesWholeFileWithPrivateMode)
{
    QTemporaryDir root;
    const QString path = QDir(root.path()).filePath(QStringLiteral("settings.json"));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray(4096, 'a')).has_value());
    // The second text is shorter than the first, so old bytes left behind it would show in the
    // read below.
    ASSERT_TRUE(writeFileAtomically(path, QByteArrayLiteral("short")).has_value());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArrayLiteral("short"));
    EXPECT_EQ(modeOf(path), 0600u);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(PrivateFiles, AtomicWriteIntoAMissingFolderFailsAndReportsIt)
{
    QTemporaryDir root;
    const auto result = writeFileAtomically(QDir(root.path()).filePath(QStringLiteral("missing/x.json")), "x");
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().isEmpty());
}

TEST(PrivateFiles, ExclusiveCreationNeverReusesAnExistingPathOrLink)
{
    QTemporaryDir root;
    const QString path = QDir(root.path()).filePath(QStringLiteral("recording.caf"));
    ASSERT_TRUE(createExclusiveFile(path).has_value());
    EXPECT_EQ(modeOf(path), 0600u);
    // The file exists now, so the same call that just succeeded must fail.
    EXPECT_FALSE(createExclusiveFile(path).has_value());

    const QString target = QDir(root.path()).filePath(QStringLiteral("victim"));
    const QString planted = QDir(root.path()).filePath(QStringLiteral("planted"));
    // The link's target does not exist. A plain create would follow the link and make that file,
    // so its absence is checked as well as the failure.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(planted).constData()), 0);
    EXPECT_FALSE(createExclusiveFile(planted).has_value());
    EXPECT_FALSE(QFile::exists(target));
}

// A full disk: the write fails, says so, and the old file keeps every byte; nothing of the
// attempt is left beside it. Once there is room again the same write succeeds.
TEST(PrivateFiles, AtomicWriteOnAFullDiskKeepsTheOldFileAndReportsTheFailure)
{
    rezuror::test::SmallFileSystem disk;
    REZUROR_MOUNT_SMALL_FILE_SYSTEM(disk);
    const QString path = QDir(disk.path()).filePath(QStringLiteral("settings.json"));
    const QByteArray old = QByteArray(6000, 'o');
    ASSERT_TRUE(writeFileAtomically(path, old).has_value());
    ASSERT_TRUE(disk.fill().has_value());

    // Two sizes are below the old file's 6000 bytes and one is above, so the old content must
    // survive whether the new data would have fitted in its place or not.
    for (const qsizetype size : {qsizetype(10), qsizetype(5000), qsizetype(20000)}) {
        SCOPED_TRACE(size);
        const auto result = writeFileAtomically(path, QByteArray(size, 'n'));
        ASSERT_FALSE(result.has_value()) << "a write on a full disk reported success";
        EXPECT_TRUE(result.error().contains(QStringLiteral("No space left on device")))
            << result.error().toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), old);
        // Hidden files are listed too, so a leftover whose name starts with a dot would be seen.
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral(".filler"), QStringLiteral("settings.json")}));
    }

    disk.makeRoom();
    ASSERT_TRUE(writeFileAtomically(path, QByteArrayLiteral("new")).has_value());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArrayLiteral("new"));
}
