// The Storage settings pane over the controller the composition root builds, in a temporary
// home with a real database: the cards show counts and sizes only, a clear asks first and
// a cancelled dialog keeps everything, a confirmed one empties the table, and the App
// Support path reaches the clipboard.
#include "ui/settings/StorageSettingsPane.h"

#include "storage/ByteCountFormatting.h"
#include "storage/SQLiteLocalStorageStore.h"
#include "support/EventLoopWait.h"
#include "ui/settings/SystemPanesFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>

namespace rezuror {
namespace {

// Tests the storage pane in two layers. The static helpers that word a category's value and pick
// its clear action are checked without a window. The fixture tests then write history rows into
// the real store, show the pane, click its controls and read the store back, so a deletion is
// judged by the table and not by what the pane says. Rows have to be added before the pane is
// shown, because it measures when it comes on screen.
struct CategoryValueCase {
    const char* name;
    std::optional<qint64> bytes;
    // No count and a count of zero differ: nullopt leaves the count out, while 0 is shown as "0
    // items".
    std::optional<qint64> count;
    QString shown;
};

class CategoryValueTest : public testing::TestWithParam<CategoryValueCase> {};

TEST_P(CategoryValueTest, SizeOrUnknownThenTheCount)
{
    LocalStorageFootprintCategorySummary category;
    category.byteCount = GetParam().bytes;
    category.count = GetParam().count;
    EXPECT_EQ(StorageSettingsPane::categoryValue(category), GetParam().shown);
}

// The expected sizes go through formattedFileByteCount() too, so these cases check how size and
// count are joined, not how bytes are formatted. A missing size becomes "Unknown" even when the
// count is known.
INSTANTIATE_TEST_SUITE_P(Values, CategoryValueTest,
                         testing::Values(CategoryValueCase{"NeitherSizeNorCount", std::nullopt,
                                                           std::nullopt, QStringLiteral("Unknown")},
                                         CategoryValueCase{"NoSizeOneItem", std::nullopt, 1,
                                                           QStringLiteral("Unknown · 1 item")},
                                         CategoryValueCase{"SizeAndNoItems", 1500, 0,
                                                           formattedFileByteCount(1500) +
                                                               QStringLiteral(" · 0 items")},
                                         CategoryValueCase{"SizeAlone", 2'350'000'000, std::nullopt,
                                                           formattedFileByteCount(2'350'000'000)}),
                         [](const testing::TestParamInfo<CategoryValueCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(StorageClearActionTest, OnlyThreeCategoriesOfferAClear)
{
    using ID = LocalStorageFootprintCategoryID;
    EXPECT_EQ(StorageSettingsPane::clearAction(ID::transcriptionHistory),
              LocalStorageFootprintAction::clearTranscriptionHistory);
    EXPECT_EQ(StorageSettingsPane::clearAction(ID::clipboardHistory),
              LocalStorageFootprintAction::clearClipboardHistory);
    EXPECT_EQ(StorageSettingsPane::clearAction(ID::retainedAudio),
              LocalStorageFootprintAction::clearRetainedAudio);
    // The remaining categories must give nullopt, so that the pane has no action to offer for the
    // database file, models, session recordings, agent workspaces or recovery data.
    for (ID id :
         {ID::sqliteDatabase, ID::models, ID::sessionRecordings, ID::agentWorkspaces, ID::recovery})
        EXPECT_EQ(StorageSettingsPane::clearAction(id), std::nullopt)
            << toRawValue(id).toStdString();
}

class StorageSettingsPaneTest : public test::SystemPanesFixture {
protected:
    // Returns void because ASSERT_TRUE leaves the function with a plain return. A failed append
    // ends only this helper; the calling test goes on with fewer rows.
    void addHistoryRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            LocalTranscriptionHistoryRecord record;
            record.id = QUuid::createUuid();
            record.timestamp = QDateTime::currentDateTimeUtc();
            // The words "private words" are a marker: the first test searches the pane's labels
            // for them to show that transcripts don't appear there.
            record.rawTranscript = QStringLiteral("private words %1").arg(i);
            record.cleanedTranscript = record.rawTranscript;
            ASSERT_TRUE(services->localStorageStore->appendTranscriptionHistoryRecord(record));
        }
    }
    std::size_t historyRowCount()
    {
        const auto rows = services->localStorageStore->recentTranscriptionHistoryRecords(1000);
        // A function with a return value can't use ASSERT, so a failed read is recorded here and
        // then reported as 0. That keeps an expected count of zero from passing unnoticed on a
        // read error.
        EXPECT_TRUE(rows.has_value());
        return rows ? rows->size() : 0;
    }
    // The cast is unchecked: call this only after show<StorageSettingsPane>().
    StorageSettingsPane& storagePane() { return static_cast<StorageSettingsPane&>(*pane); }
    // Finds a button of the open confirmation by its title, or gives null when no dialog is open
    // or no title matches.
    QAbstractButton* dialogButton(const QString& title)
    {
        QMessageBox* dialog = storagePane().confirmationDialog();
        if (!dialog)
            return nullptr;
        // Button texts may hold an ampersand that marks the shortcut letter, so it is dropped
        // before comparing. text() returns a copy, so the button keeps its own.
        for (QAbstractButton* button : dialog->buttons())
            if (button->text().remove(QLatin1Char('&')) == title)
                return button;
        return nullptr;
    }
};

TEST_F(StorageSettingsPaneTest, ClearingHistoryAsksFirstAndOnlyTheConfirmationDeletes)
{
    makeController();
    addHistoryRows(3);
    show<StorageSettingsPane>(*controller);

    // The pane measures when it comes on screen: the rows are counted, never shown.
    EXPECT_TRUE(test::waitUntil([&] {
        // The count isn't expected right after show(), so the test runs the event loop until it
        // appears.
        return shownTexts().join('\n').contains(QStringLiteral(" · 3 items"));
    })) << shownTexts().join('\n').toStdString();
    EXPECT_FALSE(shownTexts().join('\n').contains(QStringLiteral("private words")));

    QAbstractButton* clear = control(QStringLiteral("Clear Transcription History"));
    ASSERT_NE(clear, nullptr);
    clear->click();
    // These checks run directly after click(), so the click must return while the dialog is still
    // open. A dialog that blocked until answered would hang the test here.
    EXPECT_EQ(storagePane().pendingClearAction(),
              LocalStorageFootprintAction::clearTranscriptionHistory);
    QMessageBox* dialog = storagePane().confirmationDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Clear Transcription History"));
    EXPECT_EQ(dialog->informativeText(),
              QStringLiteral("Deletes transcription history rows only. It does not delete the "
                             "SQLite database file, clipboard history, sessions, models, audio, "
                             "or settings."));
    ASSERT_NE(dialogButton(QStringLiteral("Cancel")), nullptr);
    dialogButton(QStringLiteral("Cancel"))->click();
    EXPECT_EQ(storagePane().pendingClearAction(), std::nullopt);
    // Read from the store, since a cleared pending action alone wouldn't prove that the rows
    // survived.
    EXPECT_EQ(historyRowCount(), 3u);

    // Looks the control up again rather than reusing `clear`, so the test doesn't rely on the pane
    // keeping the same button object after the dialog closes.
    control(QStringLiteral("Clear Transcription History"))->click();
    ASSERT_NE(dialogButton(QStringLiteral("Clear Transcription History")), nullptr);
    dialogButton(QStringLiteral("Clear Transcription History"))->click();
    // No wait here: the rows must be gone by the time the confirming click returns.
    EXPECT_EQ(historyRowCount(), 0u);
    EXPECT_EQ(storagePane().pendingClearAction(), std::nullopt);
    EXPECT_TRUE(showsText(QStringLiteral("Transcription history records were cleared. Database "
                                         "file size may not shrink until SQLite maintenance "
                                         "runs.")))
        << shownTexts().join('\n').toStdString();
    // No row left: the card offers no clear any more.
    EXPECT_EQ(control(QStringLiteral("Clear Transcription History")), nullptr);
}

TEST_F(StorageSettingsPaneTest, EscapeDismissesTheDialogWithoutDeleting)
{
    makeController();
    addHistoryRows(2);
    show<StorageSettingsPane>(*controller);
    // The clear control is offered only once the pane has counted some rows, so the test waits for
    // it before clicking.
    ASSERT_TRUE(test::waitUntil(
        [&] { return control(QStringLiteral("Clear Transcription History")) != nullptr; }));
    control(QStringLiteral("Clear Transcription History"))->click();
    ASSERT_NE(storagePane().confirmationDialog(), nullptr);
    // Closes the dialog without clicking a button, so the pane must drop its pending action on
    // this path as well as on Cancel.
    storagePane().confirmationDialog()->reject();
    EXPECT_EQ(storagePane().pendingClearAction(), std::nullopt);
    EXPECT_EQ(historyRowCount(), 2u);
}

TEST_F(StorageSettingsPaneTest, TheAppSupportPathIsShownAbbreviatedAndCopied)
{
    makeController();
    show<StorageSettingsPane>(*controller);
    const auto& path = controller->localStorageFootprintSummary().appSupportDisplayPath;
    // Must stop the test when empty, because the path is dereferenced from here on.
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->startsWith(QStringLiteral("~/"))) << path->toStdString();
    EXPECT_TRUE(showsText(
        QStringLiteral("Total known footprint: ") +
        formattedFileByteCount(controller->localStorageFootprintSummary().totalByteCount)));
    ASSERT_NE(control(QStringLiteral("Copy Data Folder Path")), nullptr);
    EXPECT_TRUE(control(QStringLiteral("Copy Data Folder Path"))->isEnabled());
    control(QStringLiteral("Copy Data Folder Path"))->click();
    // Compared with the display path, so the clipboard must receive the short form starting with
    // "~/" and not the full home directory.
    EXPECT_TRUE(test::waitUntil([&] { return QGuiApplication::clipboard()->text() == *path; }));
    EXPECT_TRUE(showsText(QStringLiteral("Copied the abbreviated data folder path.")));
    // Without a recovery warning there is no recovery card.
    EXPECT_FALSE(showsText(QStringLiteral("Recovery Notice")));
}

} // namespace
} // namespace rezuror
