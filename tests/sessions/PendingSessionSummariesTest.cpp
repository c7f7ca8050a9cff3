// The marks of summaries that have not landed, on disk where the next start looks for them.
#include "sessions/PendingSessionSummaries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace rezuror {
namespace {

TEST(PendingSessionSummariesTest, AMarkStaysUntilClearedAndOnlySessionNamesCount)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    PendingSessionSummaries pending(base.path());
    EXPECT_TRUE(pending.sessionIDs().empty());
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    ASSERT_TRUE(pending.mark(first).has_value());
    ASSERT_TRUE(pending.mark(second).has_value());
    ASSERT_TRUE(pending.mark(first).has_value()) << "a second mark of the same session is one";
    // The name is not a session ID, so reading the marks must pass over this file.
    QFile stray(QDir(*pending.directory()).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    // What a later run of the program reads.
    std::vector<QUuid> ids = PendingSessionSummaries(base.path()).sessionIDs();
    // Both lists are sorted because the order in which marks are read back is not part of what is
    // checked.
    std::sort(ids.begin(), ids.end());
    std::vector<QUuid> expected{first, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    // In Qt's permission flags 0x0070 covers the group and 0x0007 everyone else, so the folder
    // must be open to its owner only.
    EXPECT_EQ(QFileInfo(*pending.directory()).permissions() & 0x0077, 0);

    pending.clear(first);
    EXPECT_EQ(PendingSessionSummaries(base.path()).sessionIDs(), std::vector<QUuid>{second});
    // Clearing a mark that is already gone must do no harm, so a caller need not check first.
    pending.clear(first);
    pending.clear(second);
    EXPECT_TRUE(PendingSessionSummaries(base.path()).sessionIDs().empty());
}

} // namespace
} // namespace rezuror
