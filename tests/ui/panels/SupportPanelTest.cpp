// The Support panel over the real controller and its settings document: which readiness
// checks count as open issues, the setup buttons stored through the controller, and the
// sections the panel's recovery controls open.
#include "ui/panels/SupportPanel.h"

#include "PanelTestFixture.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "support/TestWhisperModel.h"

#include "onboarding/OnboardingChecklistProgressStoring.h"
#include <QFile>
#include <QPointer>
#include <QFileInfo>

namespace rezuror {
namespace {

ReadyCheckItem item(const char* id, ReadyCheckLevel level)
{
    return {
        QLatin1String(id), QStringLiteral("title"), QStringLiteral("detail"), level, std::nullopt,
        std::nullopt};
}

TEST(SupportOpenIssuesTest, EveryLevelButReadyInTheControllersOrder)
{
    const std::vector<ReadyCheckItem> items{
        item("a", ReadyCheckLevel::ready), item("b", ReadyCheckLevel::blocked),
        item("c", ReadyCheckLevel::ready), item("d", ReadyCheckLevel::warning),
        item("e", ReadyCheckLevel::blocked)};
    QStringList ids;
    for (const ReadyCheckItem& open : SupportPanel::openIssues(items))
        ids << open.id;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e")}));
    EXPECT_TRUE(SupportPanel::openIssues({item("a", ReadyCheckLevel::ready)}).empty());
    EXPECT_TRUE(SupportPanel::openIssues({}).empty());
}

class SupportPanelTest : public test::PanelTest {
protected:
    SupportPanel& showPanel(bool developer = false)
    {
        return show<SupportPanel>(*controller, developer,
                                  [this](SettingsSection section) { opened.push_back(section); });
    }
    std::vector<SettingsSection> opened;
};

TEST_F(SupportPanelTest, TheChecklistButtonFlipsTheStoredDismissedFlag)
{
    makeController();
    showPanel();
    press(QStringLiteral("Hide Checklist on Home"));
    EXPECT_TRUE(controller->onboardingChecklistProgress().isChecklistDismissed);
    EXPECT_TRUE(UserDefaultsOnboardingChecklistProgressStore(defaults)
                    .loadOnboardingChecklistProgress()
                    .isChecklistDismissed);
    press(QStringLiteral("Show Checklist on Home"));
    EXPECT_FALSE(UserDefaultsOnboardingChecklistProgressStore(defaults)
                     .loadOnboardingChecklistProgress()
                     .isChecklistDismissed);
    EXPECT_TRUE(findButton(QStringLiteral("Hide Checklist on Home")));

    press(QStringLiteral("Hide Checklist on Home"));
    press(QStringLiteral("Reset Checklist"));
    EXPECT_FALSE(controller->onboardingChecklistProgress().isChecklistDismissed);
    EXPECT_TRUE(findButton(QStringLiteral("Hide Checklist on Home")));
}

TEST_F(SupportPanelTest, ReRunPermissionSetupMarksTheWizardNotCompleted)
{
    makeController();
    controller->completePermissionSetupWizard();
    ASSERT_TRUE(controller->permissionSetupWizardProgress().isCompleted);
    showPanel();
    press(QStringLiteral("Re-run Permission Setup"));
    EXPECT_FALSE(controller->permissionSetupWizardProgress().isCompleted);
}

TEST_F(SupportPanelTest, TheSetupVerdictAndTheOpenIssuesAreTheControllers)
{
    makeController();
    showPanel();
    // What the controller learnt of the desktop since it started is drawn first.
    const QStringList texts = shownTexts();
    const SetupCenterPresentation setup = controller->setupCenterPresentation();
    EXPECT_TRUE(texts.contains(setup.title));
    EXPECT_EQ(texts.count(setup.summary), 2);
    EXPECT_TRUE(texts.contains(setup.blockedCount != 0 ? QStringLiteral("Needs attention")
                                                       : QStringLiteral("Ready to use")));
    const std::vector<ReadyCheckItem> open =
        SupportPanel::openIssues(controller->readyCheckItems());
    // A home without a model has at least that issue.
    ASSERT_FALSE(open.empty());
    for (const ReadyCheckItem& issue : open)
        EXPECT_TRUE(texts.contains(issue.title)) << issue.title.toStdString();
    settle();
    EXPECT_EQ(panelWidget->findChildren<QWidget*>(QStringLiteral("listRowDivider")).size(),
              open.size() - 1);
    EXPECT_FALSE(texts.contains(QStringLiteral("No blocking conditions detected")));
    // The missing model's recovery opens the Models section; the controller is not asked.
    press(QStringLiteral("Choose Model"));
    EXPECT_EQ(opened, std::vector<SettingsSection>{SettingsSection::model});
}

// The panel follows every change of the controller's state, a dozen a second while a
// dictation runs. The issue rows are made again only when the open issues change: they were
// made anew on each change, so the fix button under the keyboard's or a screen reader's
// focus went away under it during every dictation.
TEST_F(SupportPanelTest, TheIssueRowsStayWhileTheOpenIssuesDoNotChange)
{
    makeController();
    showPanel();
    settle();
    QPointer<QAbstractButton> fix = findButton(QStringLiteral("Choose Model"));
    ASSERT_TRUE(fix);
    fix->setFocus();
    for (int round = 0; round < 3; ++round) {
        emit controller->menuStateChanged();
        emit controller->statusChanged();
    }
    settle();
    ASSERT_TRUE(fix) << "the row was made again";
    EXPECT_TRUE(fix->isVisibleTo(panelWidget.get()));
    EXPECT_EQ(findButton(QStringLiteral("Choose Model")), fix.data());
}

TEST_F(SupportPanelTest, TheFixesOpenTheirSettingsSections)
{
    makeController();
    showPanel();
    press(QStringLiteral("Open Paste Reliability"));
    press(QStringLiteral("Refresh Microphone Inputs"));
    EXPECT_EQ(opened, (std::vector<SettingsSection>{SettingsSection::pasteReliability,
                                                    SettingsSection::system}));
    EXPECT_FALSE(controller->isMicrophoneLevelTestActive());
    // Nothing records: no stop button.
    EXPECT_FALSE(findButton(controller->stopActionTitle()));
}

TEST_F(SupportPanelTest, DeveloperDiagnosticsAddTheSignalCopyAndTheObservabilitySection)
{
    makeController();
    showPanel(false);
    EXPECT_TRUE(findButton(QStringLiteral("Copy Diagnostics")));
    EXPECT_TRUE(findButton(QStringLiteral("Export Diagnostics\u2026")));
    EXPECT_FALSE(findButton(QStringLiteral("Copy Signal CSV")));
    EXPECT_FALSE(findButton(QStringLiteral("Observability Settings")));
    showPanel(true);
    EXPECT_TRUE(findButton(QStringLiteral("Copy Signal CSV")));
    press(QStringLiteral("Observability Settings"));
    EXPECT_EQ(opened, std::vector<SettingsSection>{SettingsSection::observability});
}

TEST_F(SupportPanelTest, RecoveryLeadsToTheModelSettingsUntilAListedModelIsDownloaded)
{
    makeController();
    EXPECT_TRUE(controller->prefersModelSettingsForRecoveryAction());
    const QString downloaded = QDir(home.tempDir()).filePath(QStringLiteral("model.bin"));
    ASSERT_TRUE(QFile::copy(test::cachedTestWhisperModelPath(), downloaded));
    ASSERT_TRUE(services->downloadedModelStore
                    ->markModelDownloaded(QStringLiteral("whisper-tiny-en"),
                                          DownloadedModelArtifact{QUrl::fromLocalFile(downloaded),
                                                                  std::nullopt,
                                                                  QFileInfo(downloaded).size()})
                    .has_value());
    remakeController();
    EXPECT_FALSE(controller->prefersModelSettingsForRecoveryAction());
}

} // namespace
} // namespace rezuror
