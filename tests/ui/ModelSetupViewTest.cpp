/*
 * Drives ModelSetupView with model download states and checks its rows, buttons and model picker.
 * The fixture holds a ModelDownloadState that the tests edit and pass to setState, and the view's
 * three callbacks record downloads, cancels and selections in the fixture. Nothing feeds those
 * records back into the state, so a click alone changes no model; a test edits the state and calls
 * setState again. Progress may reach the screen late, so tests wait for it, while a change of rows
 * is expected at once.
 */
#include "models/ModelSelectionDropdownController.h"
#include "models/ModelSelectionListView.h"
#include "models/ModelSelectionRowView.h"
#include "models/WhisperModelCatalogProvider.h"
#include "ui/ModelSetupView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace rezuror {
namespace {

// These ids must exist in the catalogue of WhisperModelCatalogProvider: the tests look up rows by
// them, and rowButton gives nullptr where there is no button.
const QString tiny = QStringLiteral("whisper-tiny-en");
const QString base = QStringLiteral("whisper-base-en");
const QString small = QStringLiteral("whisper-small-en");

class ModelSetupViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        state.availableModels = WhisperModelCatalogProvider().availableModels();
        // A fatal failure in SetUp keeps the test body from running, so the tests may count on
        // three models.
        ASSERT_GE(state.availableModels.size(), 3u);
    }

    // Fills the id set, the health map and the record map together, so that they agree about the
    // model.
    void markDownloaded(const QString& id)
    {
        state.downloadedModelIDs.insert(id);
        state.downloadedModelHealthByID[id] = DownloadedModelHealth::downloaded;
        DownloadedModelRecord record;
        record.modelID = id;
        state.downloadedModelRecords[id] = record;
    }

    ModelSetupView makeView()
    {
        // The callbacks capture the fixture, so a view must not outlive it; the views are locals
        // of the test bodies. The order is download, cancel, select.
        return ModelSetupView({[this](const QString& id) { downloads.push_back(id); },
                               [this] { ++cancels; },
                               [this](const QString& id) { selections.push_back(id); }});
    }

    ModelDownloadState state;
    std::vector<QString> downloads;
    std::vector<QString> selections;
    int cancels = 0;
};

TEST_F(ModelSetupViewTest, FirstLaunchOffersEveryCatalogueModelForDownload)
{
    auto view = makeView();
    view.setState(state);
    for (const auto& option : state.availableModels) {
        ASSERT_NE(view.rowButton(option.id), nullptr) << option.id.toStdString();
        EXPECT_EQ(view.rowButton(option.id)->text().toStdString(), "Download");
        // Announced with the model it downloads, not as one of many identical buttons.
        EXPECT_EQ(view.rowButton(option.id)->accessibleName(),
                  QStringLiteral("Download ") + option.displayName);
        EXPECT_EQ(view.rowStatus(option.id)->text().toStdString(), "Not downloaded");
    }
    // Nothing is downloaded, so the picker has no model to offer and stays disabled.
    EXPECT_FALSE(view.pickerButton()->isEnabled());
    view.rowButton(base)->click();
    EXPECT_EQ(downloads, std::vector<QString>{base});
}

TEST_F(ModelSetupViewTest, RunningDownloadShowsItsProgressAndOnlyItCanBeCancelled)
{
    ModelDownloadState::ActiveDownload download;
    download.modelID = tiny;
    download.progress.fractionCompleted = 0.125;
    state.activeDownload = download;
    state.lastErrorMessage = QStringLiteral("Model download failed.");
    auto view = makeView();
    view.setState(state);

    EXPECT_EQ(view.rowStatus(tiny)->text().toStdString(), "Downloading 13%");
    ASSERT_EQ(view.rowButton(tiny)->text().toStdString(), "Cancel");
    // One download at a time.
    EXPECT_FALSE(view.rowButton(base)->isEnabled());
    // The button that starts a download in other states must now cancel: the counter goes up and
    // no download is recorded.
    view.rowButton(tiny)->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(downloads.empty());
    EXPECT_NE(view.findChild<QLabel*>(), nullptr);
    bool showsError = false;
    // The test has no accessor for the error label, so it searches the labels for the text.
    for (QLabel* label : view.findChildren<QLabel*>())
        showsError = showsError || label->text() == QStringLiteral("Model download failed.");
    EXPECT_TRUE(showsError);

    // Progress alone is shown at a steady pace, not necessarily at once.
    state.activeDownload->progress.fractionCompleted.reset();
    view.setState(state);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return view.rowStatus(tiny)->text() == QStringLiteral("Downloading…"); }, 2000));
}

// Every progress report used to make the rows anew, so the Cancel button under the pointer
// was a new widget ten times a second and a click could fall between two of them.
TEST_F(ModelSetupViewTest, ProgressReportsKeepTheRowsAndArePacedToTenASecond)
{
    ModelDownloadState::ActiveDownload download;
    download.modelID = tiny;
    download.progress.fractionCompleted = 0.0;
    state.activeDownload = download;
    auto view = makeView();
    view.setState(state);
    // Two handles to one button: the raw pointer serves the identity check, while the QPointer
    // turns null if the widget is deleted and so tells whether the raw one may still be clicked.
    QPushButton* cancel = view.rowButton(tiny);
    ASSERT_NE(cancel, nullptr);
    QPointer<QPushButton> watched(cancel);

    // A burst of reports, faster than anyone reads.
    QStringList shown;
    // The loop does not return to the event loop between reports, so a postponed update gets no
    // chance to run here; what shows is what setState writes directly.
    for (int percent = 1; percent <= 40; ++percent) {
        state.activeDownload->progress.fractionCompleted = percent / 100.0;
        view.setState(state);
        // Notes a text only when it differs from the last one. Without pacing the forty reports
        // would give forty texts; at most three are allowed.
        if (shown.isEmpty() || shown.last() != view.rowStatus(tiny)->text())
            shown << view.rowStatus(tiny)->text();
    }
    EXPECT_LE(shown.size(), 3) << shown.join(QStringLiteral(", ")).toStdString();
    // The latest report shows once the pace allows.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return view.rowStatus(tiny)->text() == QStringLiteral("Downloading 40%"); }, 2000));
    // Fatal, because the click below goes through the raw pointer.
    ASSERT_FALSE(watched.isNull()) << "the Cancel button was made anew";
    EXPECT_EQ(view.rowButton(tiny), cancel);
    cancel->click();
    EXPECT_EQ(cancels, 1);

    // The end of the download changes the rows: they are made for the new state at once.
    state.activeDownload.reset();
    markDownloaded(tiny);
    view.setState(state);
    // A healthy downloaded model has nothing to fetch, so its row has no button.
    EXPECT_EQ(view.rowButton(tiny), nullptr);
    EXPECT_EQ(view.rowStatus(tiny)->text(), QStringLiteral("Downloaded"));
}

TEST_F(ModelSetupViewTest, StatusTextFollowsHealth)
{
    // Tiny is both downloaded and active, and "Active" has to win over "Downloaded".
    markDownloaded(tiny);
    state.activeModelID = tiny;
    markDownloaded(base);
    // Set by hand because markDownloaded would make the model healthy. It has a record but is not
    // in downloadedModelIDs.
    state.downloadedModelHealthByID[small] = DownloadedModelHealth::corrupt;
    DownloadedModelRecord record;
    record.modelID = small;
    state.downloadedModelRecords[small] = record;

    EXPECT_EQ(ModelSetupView::statusText(state, tiny).toStdString(), "Active");
    EXPECT_EQ(ModelSetupView::statusText(state, base).toStdString(), "Downloaded");
    EXPECT_EQ(ModelSetupView::statusText(state, small).toStdString(),
              "Damaged — download it again");
    state.downloadedModelHealthByID[small] = DownloadedModelHealth::needsRedownload;
    EXPECT_EQ(ModelSetupView::statusText(state, small).toStdString(),
              "File missing — download it again");

    auto view = makeView();
    view.setState(state);
    EXPECT_EQ(view.rowButton(tiny), nullptr);
    // The health is needsRedownload by now, and the row offers the download under another label.
    EXPECT_EQ(view.rowButton(small)->text().toStdString(), "Download Again");
}

TEST_F(ModelSetupViewTest, PickerListsDownloadedModelsAndSelectsOne)
{
    markDownloaded(tiny);
    markDownloaded(base);
    state.activeModelID = tiny;
    auto view = makeView();
    view.resize(800, 600);
    view.show();
    // The picker is opened and clicked with real mouse events, so the window has to be on screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setState(state);
    EXPECT_EQ(view.pickerButton()->text().toStdString(), "Model: Whisper Tiny (English)");
    ASSERT_TRUE(view.pickerButton()->isEnabled());

    view.pickerButton()->click();
    QApplication::processEvents();
    ASSERT_TRUE(view.picker()->isOpen());
    const auto rows = view.picker()->listView()->rows();
    ASSERT_EQ(rows.size(), 2);
    // The first row is the active model, so clicking the second is a real change of selection.
    EXPECT_TRUE(rows[0]->isSelected());
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, rows[1]->rect().center());
    EXPECT_EQ(selections, std::vector<QString>{base});
    EXPECT_FALSE(view.picker()->isOpen());
}

} // namespace
} // namespace rezuror
