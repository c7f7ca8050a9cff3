// The settings overlay over the real controller: the sidebar lists the sections this build
// shows in their groups, the header and the pane follow the presenter's selection, a row's
// click and a pane's link set it, and the close button asks the presenter to close.
#include "ui/settings/SettingsOverlay.h"

#include "support/ChannelVariable.h"
#include "support/WidgetLookup.h"
#include "ui/ComposedControllerFixture.h"
#include "ui/settings/GeneralSettingsPane.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace rezuror {
namespace {

using test::ChannelVariable;

class SettingsOverlayTest : public test::ComposedControllerFixture {
protected:
    // The overlay is built over the controller, the updater and the pasteboard, so it is deleted
    // here, in the fixture's hook for views.
    void releaseViews() override { overlay.reset(); }

    void open(SettingsSection section)
    {
        // Set before the overlay is built, because its first reading of the selection goes through
        // the callback that returns this member.
        selected = section;
        overlay = std::make_unique<SettingsOverlay>(
            *controller, *updater, *services->platform.pasteboard, defaults,
            SettingsOverlay::Binding{[this] { return selected; },
                                     [this](SettingsSection next) {
                                         // The value is stored before the overlay is told, since
                                         // the overlay reads it back through the first callback.
                                         // This function needs `overlay` to be assigned already,
                                         // so it must not run while the constructor is still
                                         // working.
                                         selected = next;
                                         ++selections;
                                         overlay->selectedSectionChanged();
                                     }},
            [this] { ++dismissals; });
        overlay->resize(900, 700);
        overlay->show();
    }
    QString headerTitle() const
    {
        // Found by object name and dereferenced directly, so the header must always have a label
        // of this name.
        return overlay->findChild<QLabel*>(QStringLiteral("settingsSectionTitle"))->text();
    }
    QString headerSummary() const
    {
        return overlay->findChild<QLabel*>(QStringLiteral("settingsSectionSummary"))->text();
    }
    // Returns every lit row rather than the first one, so a comparison with a single section also
    // proves that no other row stayed lit.
    std::vector<SettingsSection> highlightedRows() const
    {
        std::vector<SettingsSection> rows;
        // A section that the current channel hides has no row and sectionButton() gives null,
        // hence the check before isSelected().
        for (const SettingsSection section : allSettingsSections())
            if (SettingsSectionRow* row = overlay->sectionButton(section); row && row->isSelected())
                rows.push_back(section);
        return rows;
    }
    QStringList sidebarTexts() const
    {
        QStringList texts;
        // Only labels inside the navigation are collected. The header and the pane can hold the
        // same words and would otherwise satisfy a check meant for the sidebar.
        const QWidget* sidebar = overlay->findChild<QWidget*>(QStringLiteral("settingsNavigation"));
        for (const QLabel* label : sidebar->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    }

    SettingsSection selected = SettingsSection::general;
    int selections = 0;
    int dismissals = 0;
    // Declared after the members its callbacks use, so it is also destroyed before them.
    std::unique_ptr<SettingsOverlay> overlay;
};

// One channel and what its sidebar must hold: `name` becomes the end of the test's name, `channel`
// is the value set for the run, and `captions` are the group titles from top to bottom.
struct ChannelCase {
    const char* name;
    const char* channel;
    qsizetype sections;
    QStringList captions;
};

class SettingsOverlayChannelTest : public SettingsOverlayTest,
                                   public testing::WithParamInterface<ChannelCase> {};

TEST_P(SettingsOverlayChannelTest, ListsTheVisibleSectionsUnderTheirCaptions)
{
    // Kept as a local for the whole test, because both the static lists and the overlay opened
    // further down depend on the channel.
    const ChannelVariable channel(GetParam().channel);
    EXPECT_EQ(SettingsOverlay::visibleSections().size(), GetParam().sections);
    QStringList captions;
    for (const auto& [group, members] : SettingsOverlay::visibleGroupedSections())
        captions << toRawValue(group);
    // The lists are compared in order, so a group that moves fails here. The sidebar check below
    // only asks that each caption is present.
    EXPECT_EQ(captions, GetParam().captions);

    open(SettingsSection::general);
    const QStringList texts = sidebarTexts();
    for (const QString& caption : GetParam().captions)
        EXPECT_TRUE(texts.contains(caption)) << caption.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("SETTINGS")));
    EXPECT_TRUE(texts.contains(QStringLiteral("rezuror Alpha")));
    // Thirteen sections means Observability is among them. In the dev case both sides are true;
    // with 12 sections both are false, so the row must be absent.
    EXPECT_EQ(overlay->sectionButton(SettingsSection::observability) != nullptr,
              GetParam().sections == 13);
}

// The groups common to all three cases. The dev case appends DEVELOPER as a fifth, after ACCOUNT.
const QStringList fourGroups{QStringLiteral("CAPTURE"), QStringLiteral("OUTPUT"),
                             QStringLiteral("SYSTEM"), QStringLiteral("ACCOUNT")};

// The last argument names each case after its `name` field instead of an index. Names must be
// unique and made of letters and digits, or GoogleTest rejects them.
INSTANTIATE_TEST_SUITE_P(
    Channels, SettingsOverlayChannelTest,
    testing::Values(ChannelCase{"Development", "dev", 13, fourGroups + QStringList{QStringLiteral("DEVELOPER")}},
                    ChannelCase{"Beta", "beta", 12, fourGroups},
                    ChannelCase{"Production", "prod", 12, fourGroups}),
    [](const testing::TestParamInfo<ChannelCase>& info) { return std::string(info.param.name); });

TEST(SettingsOverlaySubtitles, EverySectionHasItsSidebarSubtitle)
{
    EXPECT_EQ(SettingsOverlay::sectionButtonSubtitle(SettingsSection::general),
              QStringLiteral("Shortcut and paste"));
    EXPECT_EQ(SettingsOverlay::sectionButtonSubtitle(SettingsSection::system),
              QStringLiteral("Input and level test"));
    EXPECT_EQ(SettingsOverlay::sectionButtonSubtitle(SettingsSection::storage),
              QStringLiteral("Footprint and retention"));
    EXPECT_EQ(SettingsOverlay::sectionButtonSubtitle(SettingsSection::observability),
              QStringLiteral("Debug signals"));
    // Four subtitles are pinned by their words above. For the rest it is enough that a section
    // does not come back with an empty one.
    for (const SettingsSection section : allSettingsSections())
        EXPECT_FALSE(SettingsOverlay::sectionButtonSubtitle(section).isEmpty());
}

TEST_F(SettingsOverlayTest, ObservabilityOutsideTheDevChannelShowsDictationWithNoRowLit)
{
    const ChannelVariable channel("prod");
    open(SettingsSection::observability);
    // The requested section is hidden on this channel, so the overlay falls back to general, whose
    // header reads "Dictation".
    EXPECT_EQ(overlay->effectiveSelectedSection(), SettingsSection::general);
    EXPECT_EQ(headerTitle(), QStringLiteral("Dictation"));
    EXPECT_NE(qobject_cast<GeneralSettingsPane*>(overlay->pane()), nullptr);
    // The row for general exists but stays unlit, since general is only the fallback and not what
    // the binding holds.
    EXPECT_TRUE(highlightedRows().empty());
    EXPECT_EQ(selected, SettingsSection::observability) << "the binding is never rewritten";
}

TEST_F(SettingsOverlayTest, ObservabilityOnTheDevChannelShowsItsPaneWithItsRowLit)
{
    const ChannelVariable channel("dev");
    open(SettingsSection::observability);
    EXPECT_EQ(headerTitle(), QStringLiteral("Observability"));
    EXPECT_EQ(highlightedRows(), std::vector{SettingsSection::observability});
}

TEST_F(SettingsOverlayTest, ARowClickSelectsItsSectionAndBuildsItsPaneAfresh)
{
    open(SettingsSection::general);
    EXPECT_EQ(headerTitle(), QStringLiteral("Dictation"));
    EXPECT_EQ(headerSummary(), summary(SettingsSection::general));
    // Kept only to compare addresses later; it is not dereferenced once another section has been
    // selected.
    QWidget* generalPane = overlay->pane();
    overlay->sectionButton(SettingsSection::system)->click();
    EXPECT_EQ(selected, SettingsSection::system);
    EXPECT_EQ(headerTitle(), QStringLiteral("Microphone"));
    EXPECT_EQ(highlightedRows(), std::vector{SettingsSection::system});
    EXPECT_NE(overlay->pane(), generalPane);

    // The already selected row changes nothing.
    QWidget* microphonePane = overlay->pane();
    // A rebuild here would throw away what the user had typed in the open pane, so the same widget
    // must remain.
    overlay->sectionButton(SettingsSection::system)->click();
    EXPECT_EQ(overlay->pane(), microphonePane);

    // Away and back: the pane starts from its initial state.
    overlay->sectionButton(SettingsSection::model)->click();
    QList<QLineEdit*> entries = overlay->pane()->findChildren<QLineEdit*>();
    // setText() changes the field without the signal for user edits, so the text stands for input
    // that was never confirmed.
    for (QLineEdit* entry : entries)
        entry->setText(QStringLiteral("typed but not saved"));
    overlay->sectionButton(SettingsSection::general)->click();
    overlay->sectionButton(SettingsSection::model)->click();
    // The fields are looked up again, because the pointers in `entries` belong to the pane that
    // was replaced.
    for (QLineEdit* entry : overlay->pane()->findChildren<QLineEdit*>())
        EXPECT_NE(entry->text(), QStringLiteral("typed but not saved"));
}

TEST_F(SettingsOverlayTest, HoverLightsARowButSelectionWins)
{
    // The first argument is selected, the second hovered. With neither there is no fill at all;
    // with both, the result equals that of selected alone; hover alone must differ from selected.
    EXPECT_EQ(SettingsSectionRow::backgroundColor(false, false), std::nullopt);
    EXPECT_EQ(SettingsSectionRow::backgroundColor(true, true),
              SettingsSectionRow::backgroundColor(true, false));
    EXPECT_NE(SettingsSectionRow::backgroundColor(false, true),
              SettingsSectionRow::backgroundColor(true, false));

    open(SettingsSection::general);
    SettingsSectionRow* meeting = overlay->sectionButton(SettingsSection::meeting);
    // The signal is emitted by hand, so the test needs no mouse movement or pointer position. It
    // must reach the overlay's hovered section and the row's own state, and leave the selection
    // alone.
    emit meeting->hoverChanged(true);
    EXPECT_EQ(overlay->hoveredSection(), SettingsSection::meeting);
    EXPECT_TRUE(meeting->isHovered());
    EXPECT_FALSE(meeting->isSelected());
    emit meeting->hoverChanged(false);
    EXPECT_EQ(overlay->hoveredSection(), std::nullopt);
}

TEST_F(SettingsOverlayTest, TheCloseButtonAsksThePresenterToClose)
{
    open(SettingsSection::general);
    QAbstractButton* close = test::buttonNamed(*overlay, QStringLiteral("Close settings"));
    ASSERT_NE(close, nullptr);
    close->click();
    // The callback only counts, so the overlay is still there after the click. Closing it is left
    // to the presenter.
    EXPECT_EQ(dismissals, 1);
}

TEST_F(SettingsOverlayTest, APaneLinkSelectsAnotherSectionInOneStep)
{
    open(SettingsSection::privacy);
    // The Privacy pane's links reach the overlay through the pane inputs' callback.
    QAbstractButton* link = nullptr;
    // The search stays inside the pane, because the sidebar has a row for the same section and
    // clicking that would not test the link. The name is matched in part, so it may hold more than
    // the title.
    for (QAbstractButton* button : overlay->pane()->findChildren<QAbstractButton*>())
        if (button->accessibleName().contains(QStringLiteral("Paste Reliability")))
            link = button;
    ASSERT_NE(link, nullptr) << "the Privacy pane's Paste Reliability link";
    link->click();
    // The selection, the header and the lit row are all checked right after the click with no
    // event processing between, so the change has to be finished when click() returns.
    EXPECT_EQ(selected, SettingsSection::pasteReliability);
    EXPECT_EQ(headerTitle(), QStringLiteral("Paste Reliability"));
    EXPECT_EQ(highlightedRows(), std::vector{SettingsSection::pasteReliability});
}

} // namespace
} // namespace rezuror
