// The Models settings pane and its "Local Models" sheet over the real controller: the
// derivation rules as tables, then the key's save, test and removal, the provider picker, the
// model dropdown and the sheet's delete against the real model folder.
#include "ui/featurepanes/ModelDownloadSettingsView.h"
#include "ui/featurepanes/ModelSettingsPane.h"

#include "FeaturePaneFixture.h"
#include "cloud/CloudSTTModel.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "support/TestWhisperModel.h"
#include "ui/models/ModelSelectionDropdownController.h"
#include "ui/models/ModelSelectionListView.h"
#include "ui/models/ModelSelectionRowView.h"

#include <QAccessible>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace rezuror {
namespace {

using Sheet = ModelDownloadSettingsView;
using Selection = TranscriptionModelSelection;

// One row of the usage-tag table. The two selections are the inputs, and a null tag means the
// sheet shows no usage text at all. The name becomes the test's suffix through the lambda at the
// instantiation, so it must be unique there and hold nothing but letters, digits and underscores.
struct UsageCase {
    const char* name;
    Selection dictation;
    Selection meeting;
    std::optional<QString> tag;
};

class UsageTagTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageTagTest, NamesTheModesWhoseOfflineSelectionIsTheModel)
{
    // The id asked about is the same in all rows; what varies is which mode has selected it. A
    // null tag therefore means neither mode uses whisper-tiny-en offline, not that nothing is
    // selected.
    EXPECT_EQ(Sheet::usageTag(QStringLiteral("whisper-tiny-en"), GetParam().dictation,
                              GetParam().meeting),
              GetParam().tag);
}

// These three cover what a mode can hold with respect to the id under test: the same offline
// model, a different offline model, or a cloud model.
const Selection tiny = Selection::offline(QStringLiteral("whisper-tiny-en"));
const Selection base = Selection::offline(QStringLiteral("whisper-base-en"));
const Selection nova = Selection::cloud(CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3);

// Dictation comes first in the combined tag whichever mode is looked at. The row with "
// whisper-tiny-en\n" fixes that whitespace around a stored id does not stop it matching. A cloud
// selection in both modes gives no tag rather than an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageTagTest,
    testing::Values(
        UsageCase{"Both", tiny, tiny, QStringLiteral("Used by Dictation and Meeting")},
        UsageCase{"DictationOnly", tiny, base, QStringLiteral("Used by Dictation")},
        UsageCase{"MeetingOnly", nova, tiny, QStringLiteral("Used by Meeting")},
        UsageCase{"Neither", base, nova, std::nullopt},
        UsageCase{"SpacesAroundTheIdStillMatch",
                  Selection::offline(QStringLiteral("  whisper-tiny-en\n")), nova,
                  QStringLiteral("Used by Dictation")},
        UsageCase{"CloudNeverMatches", nova, nova, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalModelSheetTextTest, DetailsBadgesAndActions)
{
    // The initialiser gives speed ("Fastest") before quality ("Good"), while the details line
    // prints size, quality, speed and adds the word "quality" itself. Swapping the two strings
    // here would still compile, and the expectation below is what catches it.
    const DictationModelOption smallest{QStringLiteral("whisper-tiny-en"), QStringLiteral("Tiny"),
                                        QStringLiteral("~75 MB"), QStringLiteral("Fastest"),
                                        QStringLiteral("Good"), std::nullopt};
    EXPECT_EQ(Sheet::detailsLine(smallest), QStringLiteral("~75 MB · Good quality · Fastest"));

    EXPECT_EQ(Sheet::healthBadge(DownloadedModelHealth::corrupt), QStringLiteral("Corrupt"));
    EXPECT_EQ(Sheet::healthBadge(DownloadedModelHealth::needsRedownload),
              QStringLiteral("Needs re-download"));
    // A healthy download and a model with no known health both give no badge, so a missing badge
    // does not by itself tell that the model is downloaded.
    EXPECT_EQ(Sheet::healthBadge(DownloadedModelHealth::downloaded), std::nullopt);
    EXPECT_EQ(Sheet::healthBadge(std::nullopt), std::nullopt);

    // The same state is built up step by step to prove which fact wins. With nothing known the
    // title is Download, a record turns it into Re-download, and an error on the same id then
    // gives Retry although the record is still there. Reordering the steps would lose the proof
    // that the error outranks the record.
    ModelDownloadState state;
    state.availableModels = {smallest};
    EXPECT_EQ(Sheet::availableActionTitle(state, smallest.id), QStringLiteral("Download"));
    state.downloadedModelRecords[smallest.id] = DownloadedModelRecord{smallest.id, "/x", 10, {}, 1};
    EXPECT_EQ(Sheet::availableActionTitle(state, smallest.id), QStringLiteral("Re-download"));
    state.lastErrorModelID = smallest.id;
    EXPECT_EQ(Sheet::availableActionTitle(state, smallest.id), QStringLiteral("Retry"));
}

TEST(LocalModelSheetTextTest, StorageAndMemoryFigures)
{
    // Storage is summed over the records and printed in decimal megabytes: 1,000,000 + 500,000 =
    // 1,500,000 bytes, which is 1.5 MB. The sizes come from the records themselves.
    EXPECT_EQ(Sheet::storageDescription({DownloadedModelRecord{"a", "/a", 1'000'000, {}, 1},
                                         DownloadedModelRecord{"b", "/b", 500'000, {}, 1}}),
              QStringLiteral("1.5 MB"));
    // An unknown figure keeps the line and its target and replaces just the number with
    // "Unavailable".
    EXPECT_EQ(Sheet::idleMemoryLine(std::nullopt),
              QStringLiteral("Idle memory (model excluded): Unavailable / target 100 MB"));
    EXPECT_EQ(Sheet::peakMemoryLine(std::nullopt),
              QStringLiteral("Peak transcription memory: Unavailable / target 3 GB"));
    // Memory is counted in binary megabytes, unlike storage: 52,428,800 / 1,048,576 = 50. Divided
    // by 1,000,000 it would come to 52.4, so sharing one formatter between the two kinds of figure
    // would break one of these tests.
    EXPECT_EQ(Sheet::idleMemoryLine(52'428'800),
              QStringLiteral("Idle memory (model excluded): 50 MB / target 100 MB"));
}

// A single expected value serves both buttons, because saving and testing follow the same rule. If
// the two rules ever part, this row needs a second flag.
struct KeyRuleCase {
    const char* name;
    QString typed;
    ProviderAPIKeyStatus status;
    bool enabled;
};

class KeyButtonRuleTest : public testing::TestWithParam<KeyRuleCase> {};

TEST_P(KeyButtonRuleTest, SaveAndTestNeedATypedKeyAndNoRunningTest)
{
    EXPECT_EQ(ModelSettingsPane::canSaveCloudAPIKey(GetParam().typed, GetParam().status),
              GetParam().enabled);
    EXPECT_EQ(ModelSettingsPane::canTestCloudConnection(GetParam().typed, GetParam().status),
              GetParam().enabled);
}

// Whitespace counts as no key, even tabs and line breaks, but a key with spaces around it is
// accepted as typed. An earlier failure does not block another try, whereas a running test does,
// even with a key in the field.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyButtonRuleTest,
    testing::Values(
        KeyRuleCase{"Empty", QString(), ProviderAPIKeyStatus::idle(), false},
        KeyRuleCase{"SpacesOnly", QStringLiteral("  \n\t"), ProviderAPIKeyStatus::idle(), false},
        KeyRuleCase{"Typed", QStringLiteral(" dg-key "), ProviderAPIKeyStatus::idle(), true},
        KeyRuleCase{"TypedAfterAFailure", QStringLiteral("k"),
                    ProviderAPIKeyStatus::failure(QStringLiteral("no")), true},
        KeyRuleCase{"WhileTesting", QStringLiteral("k"), ProviderAPIKeyStatus::testing(), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModelPaneTextTest, AvailableModelsAndStatusAndActiveFacts)
{
    EXPECT_EQ(ModelSettingsPane::availableModelsText(CloudSTTProvider::deepgram),
              QStringLiteral("Available models: Nova 3, Nova 2"));
    EXPECT_EQ(ModelSettingsPane::availableModelsText(CloudSTTProvider::groq),
              QStringLiteral("Available models: Whisper Large V3 Turbo"));
    EXPECT_EQ(ModelSettingsPane::keyStatusText(ProviderAPIKeyStatus::testing()),
              QStringLiteral("Testing connection…"));
    // Idle gives no text at all, so the pane has no status to show, and a failure passes its own
    // message through unchanged.
    EXPECT_EQ(ModelSettingsPane::keyStatusText(ProviderAPIKeyStatus::idle()), std::nullopt);
    EXPECT_EQ(ModelSettingsPane::keyStatusText(ProviderAPIKeyStatus::failure(QStringLiteral("x"))),
              QStringLiteral("x"));
    // The size is decimal and rounded to one place: 77,691,713 bytes is 77.69 million, shown as
    // 77.7 MB. The flag picks the second fact.
    EXPECT_EQ(ModelSettingsPane::activeModelFacts(77'691'713, true),
              (QStringList{QStringLiteral("77.7 MB"), QStringLiteral("Preloaded in memory")}));
    // An unknown size drops its entry instead of leaving a placeholder, so the list has one
    // element here and two above. Code that reads the facts must not rely on a fixed position.
    EXPECT_EQ(ModelSettingsPane::activeModelFacts(std::nullopt, false),
              (QStringList{QStringLiteral("Will load on next dictation")}));
}

// Builds the real pane over the fixture's controller and finds its parts as a user or screen
// reader would, by visible text and accessible name. Renaming a control in the pane therefore
// breaks these tests even when its behaviour is unchanged.
class ModelSettingsPaneTest : public test::FeaturePaneFixture {
protected:
    // Creates the controller and then the pane, so whatever must be on disk when they start has to
    // be written before this call, as the sheet test does with its model records. The returned
    // reference is to the widget the fixture owns and lasts as long as that widget.
    ModelSettingsPane& makePane()
    {
        makeController();
        // The pane is constructed from the dereferenced controller, so the controller has to exist
        // by now.
        widget = std::make_unique<ModelSettingsPane>(*controller);
        widget->resize(700, 900);
        widget->show();
        // The fixture keeps the pane under a more general widget type; the cast holds because the
        // line above has just stored a ModelSettingsPane there.
        return static_cast<ModelSettingsPane&>(*widget);
    }
    // Takes the first line edit found in the pane, with no check of its name. A second one added
    // to the pane could be returned instead, and the key tests would then type into the wrong
    // field.
    QLineEdit* keyField() const { return widget->findChild<QLineEdit*>(); }
    // Matches the accessible name exactly, including case, and returns null when no box has it, so
    // callers assert on the result before using it.
    QComboBox* combo(const QString& name) const
    {
        for (QComboBox* box : widget->findChildren<QComboBox*>())
            if (box->accessibleName() == name)
                return box;
        return nullptr;
    }
};

// A screen reader on this desktop reads a combo box's current entry as its name and learns
// what the box is for from its label: each picker's title labels it.
TEST_F(ModelSettingsPaneTest, EachPickerIsLabelledByItsTitleForScreenReaders)
{
    makePane();
    // The accessible name and the visible title are listed separately because they can differ:
    // "Spoken language" is the name and "Spoken Language" the title.
    const std::pair<QString, QString> pickers[] = {
        {QStringLiteral("Provider"), QStringLiteral("Provider")},
        {QStringLiteral("Spoken language"), QStringLiteral("Spoken Language")},
    };
    for (const auto& [name, title] : pickers) {
        SCOPED_TRACE(name.toStdString());
        QComboBox* picker = combo(name);
        ASSERT_NE(picker, nullptr);
        // Qt owns and caches this interface, so it must not be deleted here.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(picker);
        ASSERT_NE(accessible, nullptr);
        QStringList labels;
        for (const auto& [label, relation] : accessible->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        // The whole list is compared, so a missing label fails and so does a second label on the
        // same picker.
        EXPECT_EQ(labels, QStringList{title});
    }
}

TEST_F(ModelSettingsPaneTest, AFreshHomeHasNoModelAndTheKeyButtonsWaitForAKey)
{
    makePane();
    // The message is counted and not just looked for, because an empty home shows it in two
    // places. A check for mere presence would still pass if one of them were lost.
    EXPECT_EQ(shownTexts().count(QStringLiteral(
                  "No models available. Download an offline model or add a cloud API key.")),
              2);
    EXPECT_TRUE(shows(QStringLiteral("No model downloaded")));
    ASSERT_NE(control(QStringLiteral("Manage")), nullptr);
    EXPECT_EQ(keyField()->placeholderText(), QStringLiteral("Enter Deepgram API key"));
    // Password echo changes what is drawn, not what text() returns, which is why the tests can
    // still compare the field's contents.
    EXPECT_EQ(keyField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(control(QStringLiteral("Save Key"))->isEnabled());
    EXPECT_FALSE(control(QStringLiteral("Test Connection"))->isEnabled());
    // setText emits textChanged but not textEdited, so the buttons follow these changes only if
    // the pane listens to the former. Three spaces must leave Save Key disabled, and the real key
    // right after must enable it.
    keyField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(control(QStringLiteral("Save Key"))->isEnabled());
    keyField()->setText(QStringLiteral("dg-key"));
    EXPECT_TRUE(control(QStringLiteral("Save Key"))->isEnabled());
    EXPECT_TRUE(control(QStringLiteral("Test Connection"))->isEnabled());
    EXPECT_TRUE(shows(QStringLiteral("Available models: Nova 3, Nova 2")));
}

TEST_F(ModelSettingsPaneTest, ASavedKeyShowsItsRowAndItsRemovalAsksFirstAndBringsTheFieldBack)
{
    makePane();
    keyField()->setText(QStringLiteral("  dg-secret-key \n"));
    control(QStringLiteral("Save Key"))->click();
    // The keyring is called off the window's thread: until its answer comes back here, the
    // pane says the save is under way and keeps what was typed.
    EXPECT_EQ(controller->providerAPIKeyStatus(), ProviderAPIKeyStatus::saving());
    EXPECT_TRUE(shows(ProviderAPIKeyStatus::savingText));
    EXPECT_FALSE(control(QStringLiteral("Save Key"))->isEnabled());
    EXPECT_EQ(keyField()->text(), QStringLiteral("  dg-secret-key \n"));
    // Lets the keyring's answer be delivered to this thread. The checks above must stay before
    // this call and those below after it, since it moves the pane from the saving state to the
    // saved one.
    settle();
    EXPECT_TRUE(controller->hasProviderAPIKey());
    EXPECT_TRUE(keyField()->text().isEmpty());
    EXPECT_TRUE(shows(QStringLiteral("Saved key: Available")));
    // isVisibleTo asks whether the field would show if the pane did, so the answer does not depend
    // on the state of the window itself.
    EXPECT_FALSE(keyField()->isVisibleTo(widget.get()));
    // The save's message went with the emptied field: the row says it all.
    EXPECT_EQ(controller->providerAPIKeyStatus(), ProviderAPIKeyStatus::idle());
    // A key for Deepgram offers its models in the dropdown's list.
    EXPECT_FALSE(shows(QStringLiteral(
        "No models available. Download an offline model or add a cloud API key.")));

    control(QStringLiteral("Remove Key"))->click();
    auto* pane = static_cast<ModelSettingsPane*>(widget.get());
    // The click has returned with the box still open, so the pane does not block on it. Running
    // the box with exec() instead would hold the test inside the click with nobody to answer.
    QMessageBox* confirmation = pane->removeKeyConfirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->text(), QStringLiteral("Remove API Key?"));
    EXPECT_EQ(confirmation->informativeText(),
              QStringLiteral("This will delete the saved Deepgram API key from your keyring."));
    EXPECT_TRUE(controller->hasProviderAPIKey()) << "nothing is removed before the answer";
    // The button is looked up by its text because Remove is the pane's own wording. The pointer
    // stays null if the text changes, and the assertion after the loop stops the test before it is
    // used.
    QAbstractButton* remove = nullptr;
    for (QAbstractButton* button : confirmation->buttons())
        if (button->text() == QStringLiteral("Remove"))
            remove = button;
    ASSERT_NE(remove, nullptr);
    remove->click();
    // The controller reports the key as gone and the field is back as soon as the button is
    // pressed, before the worker's result is known. Only the success status has to be waited for.
    EXPECT_FALSE(controller->hasProviderAPIKey());
    EXPECT_TRUE(keyField()->isVisibleTo(widget.get()));
    // The keyring item goes on a worker; the status follows it.
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->providerAPIKeyStatus().kind == ProviderAPIKeyStatus::Kind::success;
    }));
    // The expected text is taken from the controller, so this checks that the pane shows the
    // current message without fixing its wording.
    EXPECT_TRUE(shows(controller->providerAPIKeyStatus().message));
    EXPECT_EQ(controller->providerAPIKeyStatus().kind, ProviderAPIKeyStatus::Kind::success);
}

TEST_F(ModelSettingsPaneTest, AnotherProviderEmptiesTheFieldAndClearsTheStatus)
{
    makePane();
    keyField()->setText(QStringLiteral(" \t"));
    // Save Key is disabled for a field of whitespace, so the controller is called directly to
    // reach its own check. The failure is set before the call returns, which is why no settling is
    // needed before the assertion.
    controller->saveProviderAPIKey(keyField()->text());
    ASSERT_EQ(controller->providerAPIKeyStatus().kind, ProviderAPIKeyStatus::Kind::failure);
    EXPECT_TRUE(shows(QStringLiteral("Enter an API key before saving.")));
    // Typing after a failure clears the red message.
    keyField()->setText(QStringLiteral("typed"));
    EXPECT_EQ(controller->providerAPIKeyStatus(), ProviderAPIKeyStatus::idle());
    EXPECT_FALSE(shows(QStringLiteral("Enter an API key before saving.")));

    QComboBox* provider = combo(QStringLiteral("Provider"));
    ASSERT_NE(provider, nullptr);
    const int groq = provider->findText(QStringLiteral("Groq"));
    // setCurrentIndex moves the box but does not emit activated, which Qt reserves for a choice
    // made by the user. Both lines are needed to imitate a pick: the first changes what the box
    // shows, the second tells the pane.
    provider->setCurrentIndex(groq);
    emit provider->activated(groq);
    EXPECT_EQ(controller->cloudSTTProvider(), CloudSTTProvider::groq);
    EXPECT_TRUE(keyField()->text().isEmpty());
    EXPECT_EQ(keyField()->placeholderText(), QStringLiteral("Enter Groq API key"));
    EXPECT_TRUE(shows(QStringLiteral("Available models: Whisper Large V3 Turbo")));
    // The choice is stored under the lowercase identifier "groq", not the "Groq" shown in the
    // picker, so the label can change without touching saved settings.
    EXPECT_EQ(defaults.object(QStringLiteral("dictation.cloud.stt.provider"))->toString(),
              QStringLiteral("groq"));
}

TEST_F(ModelSettingsPaneTest, TheDictationDropdownListsTheOfferedModelsAndChoosesOne)
{
    ModelSettingsPane& pane = makePane();
    // The provider is set before the key is typed because the saved key belongs to the current
    // provider, and because a change of provider through the picker empties the field.
    controller->setCloudSTTProvider(CloudSTTProvider::groq);
    keyField()->setText(QStringLiteral("gq-key"));
    control(QStringLiteral("Save Key"))->click();
    settle();
    ASSERT_TRUE(controller->hasProviderAPIKey());

    const Selection groq =
        Selection::cloud(CloudSTTProvider::groq, CloudSTTModel::groqWhisperLargeV3Turbo);
    // The button's accessible name is its title followed by the model currently selected. It is
    // built from the controller here, as no model has been chosen yet, and the same button answers
    // to a different name after the choice below.
    QAbstractButton* dictation =
        control(QStringLiteral("Dictation Model: ") +
                controller->displayNameFor(controller->dictationModelSelection()));
    ASSERT_NE(dictation, nullptr);
    // Both pickers show the same model; their names still tell them apart.
    const QAbstractButton* sameModelForMeetings =
        control(QStringLiteral("Meeting/Note Model: ") +
                controller->displayNameFor(controller->meetingModelSelection()));
    ASSERT_NE(sameModelForMeetings, nullptr);
    EXPECT_NE(sameModelForMeetings, dictation);
    dictation->click();
    ModelSelectionDropdownController* dropdown = pane.dropdownController();
    ASSERT_TRUE(dropdown->isOpen());
    const auto rows = dropdown->listView()->findChildren<ModelSelectionRowView*>();
    // One row is expected because the home has no offline model and Groq offers a single one,
    // Whisper Large V3 Turbo. A model added for Groq changes this count.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front()->option(), groq);
    // One click on a row both closes the list and stores the selection, with no separate
    // confirmation.
    rows.front()->click();
    EXPECT_FALSE(dropdown->isOpen());
    EXPECT_EQ(controller->dictationModelSelection(), groq);
    EXPECT_NE(control(QStringLiteral("Dictation Model: Whisper Large V3 Turbo - Groq")), nullptr)
        << shownTexts().join(", ").toStdString();

    // The meeting button opens its own dropdown in place of the first.
    dictation->click();
    ASSERT_TRUE(dropdown->isOpen());
    // Kept for comparing identity after the second dropdown opens. It must not be dereferenced
    // then, as nothing here keeps the first panel alive.
    QWidget* firstPanel = dropdown->listPanel();
    QAbstractButton* meeting = nullptr;
    // The description carries the bare title while the name also carries the selected model, so
    // searching by description finds the button whatever is selected.
    for (QAbstractButton* button : widget->findChildren<QAbstractButton*>())
        if (button->accessibleDescription() == QStringLiteral("Meeting/Note Model"))
            meeting = button;
    ASSERT_NE(meeting, nullptr);
    meeting->click();
    ASSERT_TRUE(dropdown->isOpen());
    EXPECT_NE(dropdown->listPanel(), firstPanel);
    // The list opens 4 pixels below its button. For a button 32 high at global y 300, the point at
    // its height maps to 332 and the panel's top must be at 336. Comparing in global coordinates
    // is needed because the two widgets need not share a parent.
    EXPECT_EQ(dropdown->listPanel()->mapToGlobal(QPoint(0, 0)).y(),
              meeting->mapToGlobal(QPoint(0, meeting->height())).y() + 4);
}

TEST_F(ModelSettingsPaneTest, TheSheetListsADownloadedModelWithItsUsesAndDeletesIt)
{
    const QString id = QStringLiteral("whisper-tiny-en");
    // A real model file, registered as a finished download would be; and a damaged one.
    const QString downloadedFile = QDir(home.tempDir()).filePath(QStringLiteral("tiny.bin"));
    ASSERT_TRUE(test::writeTestWhisperModel(downloadedFile).has_value());
    // This store works on the fixture's application support folder, and its records are written
    // before makePane(), so the controller finds them there when it is built.
    AppSupportDownloadedModelStore store(applicationSupport());
    const auto record = store.markModelDownloaded(
        id, DownloadedModelArtifact{QUrl::fromLocalFile(downloadedFile), std::nullopt,
                                    QFileInfo(downloadedFile).size()});
    ASSERT_TRUE(record.has_value());
    // The path is asked of the store instead of reusing downloadedFile, since this is the file
    // whose survival and deletion are checked further down.
    const auto file = store.modelFilePath(*record);
    ASSERT_TRUE(file.has_value());
    // With no artifact the store still returns a record, but there is no model file behind it.
    // That is what makes this model damaged: it is known to the store, yet the sheet offers to
    // fetch it again.
    const auto damaged = store.markModelDownloaded(QStringLiteral("whisper-base-en"), std::nullopt);
    ASSERT_TRUE(damaged.has_value());
    ModelSettingsPane& pane = makePane();
    // Both modes get the same offline model so that the sheet has to show the combined usage text.
    controller->setDictationModelSelection(Selection::offline(id));
    controller->setMeetingModelSelection(Selection::offline(id));
    EXPECT_TRUE(shows(QStringLiteral("Whisper Tiny (English)")))
        << shownTexts().join(", ").toStdString() << " downloaded: "
        << controller->modelDownloadState().downloadedModelIDs.size() << " records: "
        << controller->modelDownloadState().downloadedModelRecords.size() << " " << file->toStdString();
    EXPECT_FALSE(shows(QStringLiteral("No model downloaded")));

    control(QStringLiteral("Manage"))->click();
    ASSERT_TRUE(pane.isModelPickerPresented());
    ModelDownloadSettingsView* sheet = pane.modelSheetView();
    // Searches the sheet alone, so equal text elsewhere in the pane cannot satisfy a check. Hidden
    // labels are skipped, which lets the collapsed Advanced section count as not shown even if its
    // labels exist.
    const auto sheetShows = [sheet](const QString& text) {
        for (const QLabel* label : sheet->findChildren<QLabel*>())
            if (label->isVisibleTo(sheet) && label->text() == text)
                return true;
        return false;
    };
    // Finds a button by its full accessible name, which includes the model's name and so tells the
    // rows apart. Null means absent or hidden, and some checks below expect exactly that.
    const auto sheetControl = [sheet](const QString& name) -> QAbstractButton* {
        for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>())
            if (button->accessibleName() == name && button->isVisibleTo(sheet))
                return button;
        return nullptr;
    };
    EXPECT_TRUE(sheetShows(QStringLiteral("DOWNLOADED")));
    EXPECT_TRUE(sheetShows(QStringLiteral("AVAILABLE")));
    EXPECT_TRUE(sheetShows(QStringLiteral("Used by Dictation and Meeting")));
    // The damaged model is among the available ones, to delete or fetch again.
    EXPECT_NE(sheetControl(QStringLiteral("Re-download Whisper Base (English)")), nullptr);
    EXPECT_NE(sheetControl(QStringLiteral("Delete Whisper Base (English)")), nullptr);
    EXPECT_NE(sheetControl(QStringLiteral("Download Whisper Small (English)")), nullptr);
    // A model with a healthy download is not offered for download. The same lookup must succeed
    // after the deletion at the end, when the model has moved to the available list.
    EXPECT_EQ(sheetControl(QStringLiteral("Download Whisper Tiny (English)")), nullptr);
    EXPECT_FALSE(sheet->isAdvancedExpanded());
    EXPECT_FALSE(sheetShows(QStringLiteral("Unload model when idle")));

    sheetControl(QStringLiteral("Advanced"))->click();
    test::FeaturePaneFixture::settle();
    EXPECT_TRUE(sheet->isAdvancedExpanded());
    EXPECT_TRUE(sheetShows(QStringLiteral("Inference backend: CPU")));
    // The figure covers the damaged model's record as well as the healthy one. It is computed with
    // the sheet's own function, so this line checks which records are summed and the table test
    // above checks the format.
    EXPECT_TRUE(sheetShows(QStringLiteral("Storage used: ") +
                           Sheet::storageDescription({*record, *damaged})));
    QAbstractButton* unload = sheetControl(QStringLiteral("Unload model when idle"));
    ASSERT_NE(unload, nullptr);
    unload->click();
    // The switch must reach the controller and the stored setting both; checking one alone would
    // miss a choice that is lost at the next start.
    EXPECT_TRUE(controller->unloadModelWhenIdle());
    EXPECT_EQ(defaults.object(QStringLiteral("dictation.model.warmup.unload.when.idle"))->toBool(),
              true);

    // Deleting asks first; Cancel keeps the model.
    // No title: Cancel.
    const auto answer = [sheet](const QString& title) {
        // Fetched at the time of the answer, since the box exists only after a Delete button has
        // been pressed. A failed ASSERT in this lambda leaves the lambda and not the test, and it
        // requires the return type to stay void, which is why the returns below hand back click()
        // itself.
        QMessageBox* confirmation = sheet->deleteConfirmation();
        ASSERT_NE(confirmation, nullptr);
        EXPECT_EQ(confirmation->text(), QStringLiteral("Delete Whisper Tiny (English)?"));
        // Cancel is one of the message box's standard buttons and can be asked for directly, while
        // Delete is found by its text in the loop below.
        if (title.isEmpty())
            return confirmation->button(QMessageBox::Cancel)->click();
        for (QAbstractButton* button : confirmation->buttons())
            if (button->text() == title)
                return button->click();
        ADD_FAILURE() << "no " << title.toStdString() << " in the confirmation";
    };
    sheetControl(QStringLiteral("Delete Whisper Tiny (English)"))->click();
    answer({});
    test::FeaturePaneFixture::settle();
    EXPECT_TRUE(QFileInfo::exists(*file));
    EXPECT_TRUE(sheetShows(QStringLiteral("DOWNLOADED")));

    // The rows that stay are the same widgets, refilled; the one that leaves its list goes
    // once the event is over.
    QPointer<QAbstractButton> otherRow =
        sheetControl(QStringLiteral("Delete Whisper Base (English)"));
    // QPointer turns null when its object is destroyed, so it can tell a deleted row from a kept
    // one. A plain pointer would be left dangling and could not be tested.
    QPointer<QAbstractButton> leavingRow =
        sheetControl(QStringLiteral("Delete Whisper Tiny (English)"));
    ASSERT_FALSE(otherRow.isNull());
    ASSERT_FALSE(leavingRow.isNull());
    leavingRow->click();
    answer(QStringLiteral("Delete"));
    test::FeaturePaneFixture::settle();
    // The file itself must be gone, not just its row. The selections still named this model when
    // it was deleted, and the pane is expected to fall back to "No model downloaded".
    EXPECT_FALSE(QFileInfo::exists(*file));
    EXPECT_FALSE(sheetShows(QStringLiteral("DOWNLOADED")));
    EXPECT_NE(sheetControl(QStringLiteral("Download Whisper Tiny (English)")), nullptr);
    EXPECT_TRUE(shows(QStringLiteral("No model downloaded")));
    // Comparing addresses shows that the remaining row kept its widget through the refresh. A
    // rebuilt row would have the same name but be a different button, and would lose focus for
    // someone using the keyboard.
    EXPECT_EQ(sheetControl(QStringLiteral("Delete Whisper Base (English)")), otherRow.data());
    // Objects released with deleteLater are destroyed when control returns to the event loop,
    // which a test body does not do by itself. Sending the pending DeferredDelete events makes the
    // row's destruction observable here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(leavingRow.isNull());
    EXPECT_FALSE(otherRow.isNull());

    sheetControl(QStringLiteral("Close local models"))->click();
    // The sheet may take some event processing to go away, so its closing is polled for instead of
    // being checked right after the click.
    EXPECT_TRUE(test::waitUntil([&] { return !pane.isModelPickerPresented(); }));
}

} // namespace
} // namespace rezuror
