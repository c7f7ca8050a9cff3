// The pane switch over the real controller: one new pane per call for every section, and
// the panes it builds from the program's existing views.
#include "ui/settings/SettingsPaneSwitch.h"

#include "ui/ComposedControllerFixture.h"
#include "ui/ObservabilitySettingsPane.h"
#include "ui/account/AuthViews.h"
#include "ui/featurepanes/ModelDownloadSettingsView.h"
#include "ui/featurepanes/ModelSettingsPane.h"
#include "ui/kit/ZanCalmType.h"
#include "ui/panels/CLISettingsPane.h"
#include "ui/panels/WritingStyleSettingsPane.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace rezuror {
namespace {

// Builds settings panes through selectedSettingsPane() with the fixture's paneInputs() and checks
// what comes back. The build() helper keeps each pane in a vector and hands the test a plain
// pointer, so a test can cast or compare panes without owning them. One test walks the whole
// section list; the others pick a single section and check the concrete widget class, some of them
// its starting state too.
class SettingsPaneSwitchTest : public test::ComposedControllerFixture {
protected:
    void releaseViews() override { panes.clear(); }

    QWidget* build(SettingsSection section)
    {
        // The vector owns the pane and build() returns a borrowed pointer. A later build() may
        // regrow the vector, but that moves only the unique_ptrs, not the widgets, so earlier
        // pointers stay valid until releaseViews().
        panes.emplace_back(selectedSettingsPane(section, paneInputs()));
        return panes.back().get();
    }

    std::vector<std::unique_ptr<QWidget>> panes;
};

TEST_F(SettingsPaneSwitchTest, BuildsANewPaneForEverySectionOnEveryCall)
{
    for (const SettingsSection section : allSettingsSections()) {
        QWidget* first = build(section);
        QWidget* second = build(section);
        ASSERT_NE(first, nullptr) << toRawValue(section).toStdString();
        ASSERT_NE(second, nullptr) << toRawValue(section).toStdString();
        // Both panes are still alive here, so different addresses prove two objects; had the first
        // been deleted, its address could have been reused.
        EXPECT_NE(first, second) << toRawValue(section).toStdString();
        // A pane with a parent would be deleted by that parent as well as by the unique_ptr in the
        // vector.
        EXPECT_EQ(first->parent(), nullptr) << "the caller owns the pane";
    }
}

TEST_F(SettingsPaneSwitchTest, ModelsSectionShowsTheModelsPaneWithItsLocalModelSheet)
{
    auto* models = qobject_cast<ModelSettingsPane*>(build(SettingsSection::model));
    ASSERT_NE(models, nullptr);
    models->presentModelSheet();
    ASSERT_NE(models->modelSheetView(), nullptr);
    // An empty list would let the loop below pass without checking a model.
    EXPECT_FALSE(controller->modelDownloadState().availableModels.empty());
    for (const DictationModelOption& model : controller->modelDownloadState().availableModels) {
        bool offered = false;
        // One button with exactly this accessible name is enough, so the result is gathered over
        // the sheet's buttons and judged once per model.
        for (const QAbstractButton* button :
             models->modelSheetView()->findChildren<QAbstractButton*>())
            offered |= button->accessibleName() == QStringLiteral("Download ") + model.displayName;
        EXPECT_TRUE(offered) << model.id.toStdString();
    }
}

TEST_F(SettingsPaneSwitchTest, AccountSectionShowsTheSignInViewAtSectionHeadingSizeMedium)
{
    QWidget* account = build(SettingsSection::account);
    ASSERT_NE(qobject_cast<AuthSettingsView*>(account), nullptr);
    EXPECT_EQ(account->font().pointSizeF(),
              ZanCalmType::pointSize(ZanCalmType::Role::sectionHeading));
    EXPECT_EQ(account->font().weight(), QFont::Medium);
}

TEST_F(SettingsPaneSwitchTest, ObservabilitySectionShowsTheObservabilityPane)
{
    EXPECT_NE(qobject_cast<ObservabilitySettingsPane*>(build(SettingsSection::observability)),
              nullptr);
}

TEST_F(SettingsPaneSwitchTest, WritingStylesSectionShowsTheWritingStylePaneOnEmail)
{
    auto* pane = qobject_cast<WritingStyleSettingsPane*>(build(SettingsSection::writingStyle));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->selectedCategory(), WritingStyleCategory::email);
}

TEST_F(SettingsPaneSwitchTest, DeveloperSectionShowsTheCommandLineAgentPane)
{
    EXPECT_NE(qobject_cast<CLISettingsPane*>(build(SettingsSection::cli)), nullptr);
}

} // namespace
} // namespace rezuror
