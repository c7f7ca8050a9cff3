// The pane switch builds the general panes of the Microphone, Updates, Paste Reliability,
// Privacy and Storage sections over the real controller and update checker.
#include "ui/ComposedControllerFixture.h"
#include "ui/settings/PasteReliabilitySettingsPane.h"
#include "ui/settings/PrivacySettingsPane.h"
#include "ui/settings/StorageSettingsPane.h"
#include "ui/settings/SystemSettingsPane.h"
#include "ui/settings/UpdatesSettingsPane.h"

#include <QWidget>

namespace rezuror {
namespace {

class SystemPanesSwitchTest : public test::ComposedControllerFixture {
protected:
    void releaseViews() override { panes.clear(); }
    template <typename Pane> bool builds(SettingsSection section)
    {
        panes.emplace_back(selectedSettingsPane(section, paneInputs()));
        return qobject_cast<Pane*>(panes.back().get()) != nullptr;
    }
    std::vector<std::unique_ptr<QWidget>> panes;
};

TEST_F(SystemPanesSwitchTest, EachGeneralSectionGetsItsPane)
{
    EXPECT_TRUE(builds<SystemSettingsPane>(SettingsSection::system));
    EXPECT_TRUE(builds<UpdatesSettingsPane>(SettingsSection::updates));
    EXPECT_TRUE(builds<PasteReliabilitySettingsPane>(SettingsSection::pasteReliability));
    EXPECT_TRUE(builds<PrivacySettingsPane>(SettingsSection::privacy));
    EXPECT_TRUE(builds<StorageSettingsPane>(SettingsSection::storage));
}

} // namespace
} // namespace rezuror
