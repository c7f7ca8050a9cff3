/*
 * Checks that a store keeps one Markdown draft of notes per session on disk and reads it back. The
 * fixture gives it a temporary base folder and a clock the test can move, so a saved file can be
 * compared byte for byte. Tests save through the store, then look at the result twice: directly on
 * disk for header, permissions and file names, and through the store for the notes it parses out.
 * Separate cases feed the parser text without a file, list the sessions that have drafts, use the
 * default location and force a write to fail.
 */
#include "meetings/FileSystemSessionNotesDraftStore.h"
#include "platform/foundation/Uuid.h"
#include "support/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace rezuror {
namespace {

// Gives an empty array when the file can't be opened, so a missing draft shows up as a failed
// comparison and not as a crash.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class NotesDraftStore : public testing::Test {
protected:
    QTemporaryDir base;
    // The 640 milliseconds show that saved_at is cut to whole seconds, not rounded: 14:05:09.640
    // is written as 14:05:09Z.
    QDateTime clock = QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9, 640), Qt::UTC);
    // The lambda reads the member at the time of the call, so a test that changes clock changes
    // the next save. base and clock must stay declared above store, because members are
    // initialized in that order.
    FileSystemSessionNotesDraftStore store{base.path(), [this] { return clock; }};
    const QUuid session = *platform::parseUuid(QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
    QString folder() const { return QDir(base.path()).filePath(QStringLiteral("rezuror/session-drafts")); }
    // Builds the expected path without asking the store, so a change in folder, letter case or
    // suffix fails the tests.
    QString draftPath(const QUuid& id) const
    {
        return QDir(folder()).filePath(platform::upperUuidString(id) + QStringLiteral(".md"));
    }
};

TEST_F(NotesDraftStore, WritesTheHeaderAndTheUntrimmedNotesPrivately)
{
    ASSERT_TRUE(store.saveDraft(session, QStringLiteral("  first line\nsecond line\n")));
    EXPECT_EQ(readAll(draftPath(session)),
              QByteArray("---\nrezuror_session_draft: true\nsession_id: 0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n"
                         "saved_at: 2024-03-07T14:05:09Z\n---\n  first line\nsecond line\n"));
    EXPECT_EQ(store.loadDraft(session), QStringLiteral("  first line\nsecond line"))
        << "leading spaces stay, the trailing line break goes";
    // The mask 0777 drops the file type bits of st_mode and leaves the permissions: owner only,
    // with the search bit added for the folder.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(draftPath(session)).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(QFileInfo::exists(QDir(folder()).filePath(QStringLiteral(".0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.md.tmp"))))
        << "the temporary file is renamed into place";

    // 61 seconds carry into the minute: 14:05:09 becomes 14:06:10, which proves that the second
    // save rewrote the header too.
    clock = clock.addSecs(61);
    ASSERT_TRUE(store.saveDraft(session, QStringLiteral("\n\nreplaced\n---\nstill notes\n\n")));
    const QByteArray second = readAll(draftPath(session));
    EXPECT_TRUE(second.contains("saved_at: 2024-03-07T14:06:10Z\n")) << second.constData();
    EXPECT_EQ(store.loadDraft(session), QStringLiteral("replaced\n---\nstill notes"))
        << "only the first marker after line 1 closes the header; blank lines at both ends go";
}

TEST_F(NotesDraftStore, BlankNotesRemoveTheDraft)
{
    // No draft exists yet, so this covers blank notes with nothing to remove: the save still
    // succeeds and writes no file.
    ASSERT_TRUE(store.saveDraft(session, QStringLiteral(" \t\n ")));
    EXPECT_FALSE(QFileInfo::exists(draftPath(session)));
    ASSERT_TRUE(store.saveDraft(session, QStringLiteral("kept")));
    ASSERT_TRUE(QFileInfo::exists(draftPath(session)));
    ASSERT_TRUE(store.saveDraft(session, QStringLiteral("\n\n")));
    EXPECT_FALSE(QFileInfo::exists(draftPath(session)));
    EXPECT_EQ(store.loadDraft(session), std::nullopt);
}

TEST_F(NotesDraftStore, NothingSavedYet)
{
    // Nothing to load gives nullopt, while clearing a draft that isn't there counts as success.
    EXPECT_EQ(store.loadDraft(session), std::nullopt);
    EXPECT_TRUE(store.clearDraft(session));
    EXPECT_TRUE(store.orphanedDraftSessionIDs().empty());
    EXPECT_FALSE(QFileInfo::exists(folder())) << "loading and clearing create no folder";
}

struct ParseCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    QString text;
    QString notes;
};

class DraftText : public testing::TestWithParam<ParseCase> {};

TEST_P(DraftText, ParsesTheNotes)
{
    EXPECT_EQ(FileSystemSessionNotesDraftStore::parseNotes(GetParam().text), GetParam().notes);
}

// Text without a complete header comes back whole, line breaks included. Once a header is closed,
// the empty lines around the notes go, "\r\n" among them, but the tab before "notes" and the space
// after it stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, DraftText,
    testing::Values(ParseCase{"PlainTextUnchanged", QStringLiteral("\njust notes\n"), QStringLiteral("\njust notes\n")},
                    ParseCase{"UnclosedHeaderUnchanged", QStringLiteral("---\nsession_id: x\nnotes"),
                              QStringLiteral("---\nsession_id: x\nnotes")},
                    ParseCase{"MarkerWithCarriageReturnDoesNotClose", QStringLiteral("---\nx\n---\r\nnotes"),
                              QStringLiteral("---\nx\n---\r\nnotes")},
                    ParseCase{"FirstLineNotExactlyMarker", QStringLiteral("--- \n---\nnotes"),
                              QStringLiteral("--- \n---\nnotes")},
                    ParseCase{"HeaderLinesIgnored", QStringLiteral("---\nanything: at all\n---\n\r\n\tnotes \n"),
                              QStringLiteral("\tnotes ")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotesDraftStore, ListsOnlyDraftsNamedByASessionSortedByTheirText)
{
    const QUuid later = *platform::parseUuid(QStringLiteral("FFFFFFFF-0000-4000-8000-000000000001"));
    const QUuid earlier = *platform::parseUuid(QStringLiteral("00000000-0000-4000-8000-000000000002"));
    // The later ID is saved first, so the expected order can't come from the order of saving.
    ASSERT_TRUE(store.saveDraft(later, QStringLiteral("b")));
    ASSERT_TRUE(store.saveDraft(earlier, QStringLiteral("a")));
    // These files must not be listed: a wrong suffix, a name that is no UUID, a suffix in
    // capitals, and a hidden temporary file.
    for (const QString& name : {QStringLiteral("notes.txt"), QStringLiteral("x.md"),
                               platform::newUpperUuidString() + QStringLiteral(".MD"),
                               QStringLiteral(".") + platform::newUpperUuidString() + QStringLiteral(".md.tmp")}) {
        QFile file(QDir(folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(store.orphanedDraftSessionIDs(), (std::vector<QUuid>{earlier, later}));
}

TEST(NotesDraftStoreLocation, DefaultsToTheApplicationSupportRootWhateverTheChannel)
{
    // Must come before the store, so that the temporary home is in place while the store works and
    // is torn down after it.
    test::TemporaryHome home;
    FileSystemSessionNotesDraftStore store;
    const QUuid session = QUuid::createUuid();
    ASSERT_TRUE(store.saveDraft(session, QStringLiteral("notes")));
    EXPECT_TRUE(QFileInfo::exists(QDir(home.dataHome())
                                      .filePath(QStringLiteral("rezuror/session-drafts/") +
                                                platform::upperUuidString(session) + QStringLiteral(".md"))));
}

TEST_F(NotesDraftStore, ASaveThatCannotWriteFailsAndLeavesTheOldDraft)
{
    ASSERT_TRUE(store.saveDraft(session, QStringLiteral("old")));
    // A folder in the temporary file's place makes the write fail.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral(".0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.md.tmp")));
    // The new text goes to the temporary name first, so the failure comes before the old draft is
    // touched. Unlike withdrawn permissions, a folder in that place also stops a process that runs
    // as root.
    const auto saved = store.saveDraft(session, QStringLiteral("new"));
    ASSERT_FALSE(saved);
    EXPECT_FALSE(saved.error().isEmpty());
    EXPECT_EQ(store.loadDraft(session), QStringLiteral("old"));
}

} // namespace
} // namespace rezuror
