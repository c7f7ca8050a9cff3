// The main window's shell over the composition root's controller: the navigation state and
// its handlers, the content column, the footer's two modes, Escape, and the Ctrl+K hook.
#include "ui/workbench/RezurorMainView.h"
#include "ui/SystemAppSettingsOpener.h"
#include "ui/kit/ZanCalmAppearance.h"

#include "account/AuthState.h"
#include "models/AppSupportDownloadedModelStore.h"
#include "models/TranscriptionModelSelection.h"
#include "platform/defaults/InMemoryUserDefaults.h"
#include "platform/pasteboard/InMemoryPasteboard.h"
#include "support/ChannelVariable.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "support/TestWhisperModel.h"
#include "support/WidgetLookup.h"
#include "ui/ComposedControllerFixture.h"
#include "ui/CompositionRoot.h"
#include "ui/SystemAppSettingsOpener.h"
#include "ui/featurepanes/ModelDownloadSettingsView.h"
#include "ui/featurepanes/ModelSettingsPane.h"
#include "ui/home/CommandPaletteOverlay.h"
#include "ui/home/OneLineLabel.h"
#include "ui/home/PermissionSetupWizard.h"
#include "ui/settings/SettingsOverlay.h"
#include "ui/workbench/SidebarTabButton.h"
#include "ui/workbench/StatusSidebar.h"
#include "ui/workbench/StatusSidebarPresentation.h"
#include "ui/workbench/WorkbenchFooter.h"
#include "ui/workbench/WorkbenchNavigation.h"

#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>

namespace rezuror {
namespace {

// The navigation state as one comparable value.
struct NavigationState {
    ContentTab tab;
    bool settings;
    // Keeps its last value while the settings are closed, so an expected state names a section
    // even where `settings` is false.
    SettingsSection section;
    bool palette;
    bool operator==(const NavigationState&) const = default;
};

NavigationState stateOf(const WorkbenchNavigation& navigation)
{
    return {navigation.selectedTab(), navigation.isSettingsPresented(),
            navigation.selectedSettingsSection(), navigation.isCommandPalettePresented()};
}

struct NavigationCase {
    const char* name;
    // What the navigation's diagnostics callback answers during the case; it decides whether a
    // request for the observability section is granted.
    bool developerDiagnostics;
    // Run in one go on a fresh navigation. Just the state after the last call is compared, not the
    // steps between.
    std::function<void(WorkbenchNavigation&)> events;
    NavigationState expected;
};

class WorkbenchNavigationTest : public testing::TestWithParam<NavigationCase> {};

TEST_P(WorkbenchNavigationTest, HandlersChangeOnlyWhatTheyOwn)
{
    const bool developer = GetParam().developerDiagnostics;
    WorkbenchNavigation navigation([developer] { return developer; });
    GetParam().events(navigation);
    const NavigationState state = stateOf(navigation);
    // Tabs and sections are compared by their raw names, so that a failure prints a readable word
    // and not the bytes of an enum.
    EXPECT_EQ(toRawValue(state.tab).toStdString(),
              toRawValue(GetParam().expected.tab).toStdString());
    EXPECT_EQ(state.settings, GetParam().expected.settings);
    EXPECT_EQ(toRawValue(state.section).toStdString(),
              toRawValue(GetParam().expected.section).toStdString());
    EXPECT_EQ(state.palette, GetParam().expected.palette);
}

using S = SettingsSection;
using T = ContentTab;

// FirstDisplay pins the starting state: Home, settings closed, the translation section, no
// palette. Whatever a case's calls do not touch must still have that value at the end. This is why
// TabChoiceClosesSettings still expects the model section after the settings have closed, and why
// TabChoiceLeavesThePalette expects the palette to stay open.
INSTANTIATE_TEST_SUITE_P(
    Events, WorkbenchNavigationTest,
    testing::Values(
        NavigationCase{"FirstDisplay",
                       false,
                       [](WorkbenchNavigation&) {},
                       {T::home, false, S::translation, false}},
        NavigationCase{"TabChoiceClosesSettings",
                       false,
                       [](WorkbenchNavigation& n) {
                           n.openSettingsSection(S::model);
                           n.selectTab(T::clipboard);
                       },
                       {T::clipboard, false, S::model, false}},
        NavigationCase{"TabChoiceLeavesThePalette",
                       false,
                       [](WorkbenchNavigation& n) {
                           n.openCommands();
                           n.selectTab(T::sessions);
                       },
                       {T::sessions, false, S::translation, true}},
        NavigationCase{"PaletteTabCommandClosesThePalette",
                       false,
                       [](WorkbenchNavigation& n) {
                           // selectTab leaves an open palette alone, as the case before shows, so
                           // a command picked inside the palette needs this variant, which closes
                           // it as well.
                           n.openCommands();
                           n.selectTabFromPalette(T::support);
                       },
                       {T::support, false, S::translation, false}},
        NavigationCase{"SectionRequestKeepsTheTab",
                       false,
                       [](WorkbenchNavigation& n) {
                           n.selectTab(T::dictionary);
                           n.openSettingsSection(S::account);
                       },
                       {T::dictionary, true, S::account, false}},
        NavigationCase{"ObservabilityWithoutDiagnosticsOpensDictation",
                       false,
                       [](WorkbenchNavigation& n) { n.openSettingsSection(S::observability); },
                       {T::home, true, S::general, false}},
        NavigationCase{"ObservabilityWithDiagnostics",
                       true,
                       [](WorkbenchNavigation& n) { n.openSettingsSection(S::observability); },
                       {T::home, true, S::observability, false}},
        NavigationCase{"PaletteSectionCommandClosesThePalette",
                       false,
                       [](WorkbenchNavigation& n) {
                           // Two rules meet here: the palette's variant closes the palette, and
                           // without diagnostics the request for observability lands on the
                           // general section, just as it does through openSettingsSection.
                           n.openCommands();
                           n.openSettingsSectionFromPalette(S::observability);
                       },
                       {T::home, true, S::general, false}},
        NavigationCase{"PlainSettingsOpenDictation",
                       false,
                       [](WorkbenchNavigation& n) { n.openSettings(); },
                       {T::home, true, S::general, false}},
        NavigationCase{"DismissReturnsToTheTab",
                       false,
                       [](WorkbenchNavigation& n) {
                           // The tab chosen before the settings opened is kept beneath them, so
                           // dismissing has no tab to choose again; the section stays remembered
                           // for later.
                           n.selectTab(T::sessions);
                           n.openSettingsSection(S::model);
                           n.dismissSettings();
                       },
                       {T::sessions, false, S::model, false}},
        NavigationCase{"TwoTogglesLeaveThePaletteAsItWas",
                       false,
                       [](WorkbenchNavigation& n) {
                           n.toggleCommandPalette();
                           n.toggleCommandPalette();
                       },
                       {T::home, false, S::translation, false}},
        NavigationCase{"PaletteDismissed",
                       false,
                       [](WorkbenchNavigation& n) {
                           n.toggleCommandPalette();
                           n.dismissCommands();
                       },
                       {T::home, false, S::translation, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds the main view over the fixture's controller, updater and defaults, and holds the lookups
// the tests share. A view refers to these objects and to this fixture, so it has to be gone before
// them; the tests hold it in a local unique_ptr or give it to a parent widget. The lookups skip
// hidden widgets and judge what shows.
class RezurorMainViewTest : public test::ComposedControllerFixture {
protected:
    // A returning user's window unless asked otherwise: the first-run wizard, which takes the
    // keyboard and the clicks from everything behind it, was completed in an earlier run.
    std::unique_ptr<RezurorMainView> makeView(bool wizardCompleted = true)
    {
        // Tests that make several views in one run come through here again, and the wizard is
        // completed just the first time.
        if (wizardCompleted && !controller->permissionSetupWizardProgress().isCompleted) {
            controller->completePermissionSetupWizard();
        }
        auto view = std::make_unique<RezurorMainView>(
            WorkbenchInputs{*controller, *updater, pasteboard, defaults,
                            [this] { return developerDiagnostics; }, false,
                            [] {
                                return std::optional<QString>();
                            }});
        // This is also the first of windowSizes(), and the palette test takes (600, 400) as the
        // middle of the view.
        view->resize(1200, 800);
        return view;
    }

    static QWidget* shownContent(RezurorMainView& view)
    {
        // The first stacked widget found in the view is taken to be the content column. Another
        // one placed ahead of it in the object tree would make the tests look at the wrong pages.
        return view.findChild<QStackedWidget*>()->currentWidget();
    }

    static QStringList visibleTexts(QWidget& widget)
    {
        QStringList texts;
        for (QLabel* label : widget.findChildren<QLabel*>())
            if (label->isVisibleTo(&widget) && !label->text().isEmpty())
                // As read on screen: a zero-width space only lets a line break there.
                texts << QString(label->text()).remove(QChar(0x200B));
        return texts;
    }

    // The labels in `area` that do not show all they say: a wrapped one needs more height
    // than it has, a one-line one more width, or a holder up to `window` cuts it off.
    static QStringList unfitLabels(QWidget& area, QWidget& window)
    {
        QStringList unfit;
        for (const QLabel* label : area.findChildren<QLabel*>()) {
            // A tooltip is a window of its own, above the card.
            if (label->isWindow() || !label->isVisibleTo(&window) || label->text().isEmpty())
                continue;
            const QString said = QLatin1Char('"') + label->text() + QLatin1Char('"');
            // A wrapped label is asked how tall its text would be at its present width. A one-line
            // label's text is measured against contentsRect, which leaves out the frame and the
            // margins, so a label can be wide enough as a widget and still cut its text.
            if (label->wordWrap() ? label->height() < label->heightForWidth(label->width())
                                  : label->fontMetrics().horizontalAdvance(label->text()) >
                                        label->contentsRect().width())
                unfit << said + QStringLiteral(" is cut");
            // The label's rectangle is mapped into each holder in turn, up to and including
            // `window`. A label that fits its own parent but hangs out of a holder further up is
            // found this way, and one label can add several entries.
            for (const QWidget* holder = label->parentWidget(); holder;
                 holder = holder->parentWidget()) {
                if (!holder->rect().contains(
                        QRect(label->mapTo(holder, QPoint(0, 0)), label->size())))
                    unfit << said + QStringLiteral(" lies outside ") +
                                 QLatin1String(holder->metaObject()->className());
                if (holder == &window)
                    break;
            }
        }
        return unfit;
    }

    // The sizes every text must fit at: the usual one and the least the main window allows.
    static std::vector<QSize> windowSizes()
    {
        // The least size is asked of a real AppSettingsWindow, so the tests follow when that
        // minimum changes. Its settings live in memory and go when this function returns.
        platform::InMemoryUserDefaults windowDefaults;
        return {QSize(1200, 800), AppSettingsWindow(windowDefaults).minimumSize()};
    }

    static void saveScreenshot(QWidget& view, const QString& name)
    {
        // Does nothing unless the variable names a directory. The view's size is part of the file
        // name, so shots of one page at two sizes do not overwrite each other.
        if (const QByteArray shots = qgetenv("REZUROR_SCREENSHOT_DIR"); !shots.isEmpty())
            view.grab().save(QStringLiteral("%1/%2-%3x%4.png")
                                 .arg(QString::fromLocal8Bit(shots), name)
                                 .arg(view.width())
                                 .arg(view.height()));
    }

    // A model was downloaded (a real ggml file: the model checker looks inside), so dictation
    // can start. The controller is made again to find it.
    void useADownloadedModel()
    {
        const QString downloaded = QDir(home.tempDir()).filePath(QStringLiteral("model.bin"));
        // QFile::copy does not overwrite an existing file, so one left at this path has to go
        // first.
        QFile::remove(downloaded);
        // A failed assertion here ends this helper and not the test that called it. The tests that
        // use it wait for the model to become usable before they go on.
        ASSERT_TRUE(QFile::copy(test::cachedTestWhisperModelPath(), downloaded));
        ASSERT_TRUE(services->downloadedModelStore
                        ->markModelDownloaded(
                            QStringLiteral("whisper-tiny-en"),
                            DownloadedModelArtifact{QUrl::fromLocalFile(downloaded), std::nullopt,
                                                    QFileInfo(downloaded).size()})
                        .has_value());
        // From here on `controller` is the new one. The selection below has to be made on it, and
        // a view has to be made after this call so that it refers to it.
        remakeController();
        controller->setDictationModelSelection(
            TranscriptionModelSelection::offline(QStringLiteral("whisper-tiny-en")));
    }

    platform::InMemoryPasteboard pasteboard;
    // Read through the callback that makeView passes in, at the moment the callback runs, so a
    // test may change it while a view exists.
    bool developerDiagnostics = false;
};

// The first-run wizard used to leave the controls behind it reachable: Tab went through
// the sidebar, Space opened the palette, and the palette opened settings under the wizard.
TEST_F(RezurorMainViewTest, WhileTheWizardShowsItAloneTakesTheKeyboard)
{
    ASSERT_FALSE(controller->permissionSetupWizardProgress().isCompleted);
    auto view = makeView(false);
    view->show();
    // QApplication::focusWidget() names a widget of the active window, so the view's window is
    // made active before the test asks where the keyboard is.
    QApplication::setActiveWindow(view.get());
    QWidget* wizard = view->permissionSetupWizard();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(wizard->isVisible());
    // A disabled widget and everything inside it take neither clicks nor the Tab focus, so this
    // one check covers all the sidebar's controls.
    EXPECT_FALSE(view->sidebar()->isEnabled());
    EXPECT_TRUE(test::waitUntil([&] {
        return QApplication::focusWidget() && wizard->isAncestorOf(QApplication::focusWidget());
    })) << "the focus did not start in the wizard";
    // Ctrl+K, from the keyboard or the application's Commands request, opens nothing.
    view->toggleCommandPalette();
    EXPECT_FALSE(view->navigation().isCommandPalettePresented());
    // Its Open Models steps it aside for the Models settings, which then show and work;
    // closing them brings the wizard back.
    for (QPushButton* button : wizard->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Next") && button->isVisible())
            button->click();
    QPushButton* openModels = nullptr;
    // The last step's button may appear some time after the click on Next, so the whole search
    // runs again on each poll. The pointer is declared outside so that it can be clicked
    // afterwards.
    ASSERT_TRUE(test::waitUntil([&] {
        for (QPushButton* button : wizard->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Open Models") && button->isVisible())
                openModels = button;
        return openModels != nullptr;
    }));
    openModels->click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_TRUE(view->navigation().isSettingsPresented());
    EXPECT_EQ(view->navigation().selectedSettingsSection(), SettingsSection::model);
    EXPECT_TRUE(view->sidebar()->isEnabled());
    // The settings are closed through the navigation and not through a button of the wizard, so
    // the wizard has to notice this on its own. It comes back by way of the event loop, and with
    // it the sidebar is locked again.
    view->navigation().dismissSettings();
    EXPECT_TRUE(test::waitUntil([&] { return wizard->isVisible(); }));
    EXPECT_FALSE(view->sidebar()->isEnabled());
}

// The main window follows the desktop while it shows: a change of the light or dark
// preference or of the desktop's font makes its content anew in the same window, and the new
// content shows the settings section or the tab the user was on; the old content goes after
// the change, never during it.
TEST_F(RezurorMainViewTest, TheOpenWindowIsMadeAnewOnTheSamePageWhenTheDesktopsLookChanges)
{
    // Font and colour scheme belong to the whole application and would carry over into the tests
    // that follow. The destructor puts them back even if an assertion leaves the test early. The
    // font is copied when the object is made, before the test changes it.
    struct Restore {
        QFont font = QApplication::font();
        ~Restore()
        {
            QApplication::setFont(font);
            ZanCalmAppearance::shared().setScheme(ZanCalmAppearance::Scheme::light);
        }
    } restore;
    // The views the provider has built, oldest first. A QPointer becomes null when its view is
    // deleted, which is how the test sees that a replaced view is gone.
    std::vector<QPointer<RezurorMainView>> made;
    SystemAppSettingsOpener opener(defaults);
    // Set before the window opens; at each rebuild this function is what takes the navigation over
    // from the old view to the new one.
    opener.setRootViewCarryOver(&RezurorMainView::carryNavigation);
    opener.setRootViewProvider([&] {
        // Held the way the program holds it, inside the sign-in gate's stack.
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        // release() gives up the unique_ptr's ownership, and adding the view to the layout makes
        // `holder` its parent, which deletes it from then on.
        layout->addWidget(makeView().release());
        made.emplace_back(holder->findChild<RezurorMainView*>());
        return holder;
    });
    ASSERT_TRUE(opener.openAppSettings());
    ASSERT_EQ(made.size(), 1u);
    made.back()->navigation().openSettingsSection(SettingsSection::storage);

    // The new content is made within this call: the count is checked right after it, with no wait
    // and no run of the event loop.
    ZanCalmAppearance::shared().setScheme(ZanCalmAppearance::Scheme::dark);
    ASSERT_EQ(made.size(), 2u) << "the dark preference did not make the content anew";
    // The replaced view still exists at this point, because its deletion is deferred, but it must
    // already be off the screen.
    EXPECT_TRUE(made[0] && !made[0]->isVisible()) << "the light content still shows";
    EXPECT_TRUE(made.back()->navigation().isSettingsPresented());
    EXPECT_EQ(made.back()->navigation().selectedSettingsSection(), SettingsSection::storage);
    EXPECT_EQ(shownContent(*made.back()), made.back()->settingsOverlay());

    // Choosing a tab also closes the settings, so the next change has to carry a plain tab over,
    // where the first one carried a settings section.
    made.back()->navigation().selectTab(ContentTab::clipboard);
    QFont larger = restore.font;
    larger.setPointSizeF(restore.font.pointSizeF() * 1.25);
    QApplication::setFont(larger);
    ASSERT_EQ(made.size(), 3u) << "the larger font did not make the content anew";
    EXPECT_FALSE(made.back()->navigation().isSettingsPresented());
    EXPECT_EQ(made.back()->navigation().selectedTab(), ContentTab::clipboard);
    EXPECT_EQ(shownContent(*made.back()), made.back()->panel(ContentTab::clipboard));
    // The same font once more is no change.
    QApplication::setFont(larger);
    EXPECT_EQ(made.size(), 3u);
    // deleteLater posts an event, and a test body runs no event loop of its own. This delivers the
    // pending deletions now, so that the check below sees their effect.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(made[0].isNull() && made[1].isNull()) << "a replaced content stayed";
    EXPECT_TRUE(test::waitUntil([&] { return made.back() && made.back()->isVisible(); }))
        << "the last content never showed";
}

// What the user left in the window and the view made anew cannot read from the controller:
// how far the settings were scrolled, the control the keyboard was on, and the command
// palette with what was typed into it.
TEST_F(RezurorMainViewTest, AViewMadeAnewKeepsTheScrollPositionTheKeyboardAndAnOpenPalette)
{
    struct Restore {
        ~Restore() { ZanCalmAppearance::shared().setScheme(ZanCalmAppearance::Scheme::light); }
    } restore;
    std::vector<QPointer<RezurorMainView>> made;
    SystemAppSettingsOpener opener(defaults);
    opener.setRootViewCarryOver(&RezurorMainView::carryNavigation);
    opener.setRootViewProvider([&] {
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        layout->addWidget(makeView().release());
        made.emplace_back(holder->findChild<RezurorMainView*>());
        return holder;
    });
    ASSERT_TRUE(opener.openAppSettings());
    ASSERT_EQ(made.size(), 1u);
    QWidget* window = made.back()->window();
    window->activateWindow();
    // The keyboard focus checked further down exists just while a window of the program is active,
    // so the test stops here if the window cannot become so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // The general (Dictation) settings are taller than the window.
    made.back()->navigation().openSettingsSection(SettingsSection::general);
    // Finds a visible scroll area in the settings with more than 200 to scroll, which passes over
    // areas that hardly move, and gives null while there is none. It takes the view as an argument
    // because it is used on the old view and on the one made anew.
    const auto scrolledSettings = [](const RezurorMainView& view) -> QAbstractScrollArea* {
        if (!view.settingsOverlay())
            return nullptr;
        for (auto* area : view.settingsOverlay()->findChildren<QAbstractScrollArea*>())
            if (area->isVisibleTo(&view) && area->verticalScrollBar()->maximum() > 200)
                return area;
        return nullptr;
    };
    // A scroll bar gets its range from the layout, which may come after the section has been
    // opened, so the search is repeated until the range is there.
    ASSERT_TRUE(test::waitUntil([&] { return scrolledSettings(*made.back()) != nullptr; }))
        << "no scrolled settings";
    QScrollBar* bar = scrolledSettings(*made.back())->verticalScrollBar();
    // Half way down, neither a jump to the top nor one to the end could pass for the kept
    // position. The value is read back afterwards, so the comparison uses what the bar really
    // took.
    bar->setValue(bar->maximum() / 2);
    const int position = bar->value();
    ASSERT_GT(position, 0);
    // The keyboard on a control in the settings.
    QAbstractButton* control = nullptr;
    for (auto* button : scrolledSettings(*made.back())->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(made.back()) && button->focusPolicy() != Qt::NoFocus &&
            !button->text().isEmpty()) {
            control = button;
            break;
        }
    ASSERT_NE(control, nullptr);
    control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == control; }));
    // The new view has widgets of its own, so the button is remembered by its text and its class
    // and not by its pointer. Both are copied now, before the change that replaces the old view.
    const QString controlText = control->text();
    const QByteArray controlClass = control->metaObject()->className();

    ZanCalmAppearance::shared().setScheme(ZanCalmAppearance::Scheme::dark);
    ASSERT_EQ(made.size(), 2u);
    const RezurorMainView& remade = *made.back();
    EXPECT_EQ(remade.navigation().selectedSettingsSection(), SettingsSection::general);
    QAbstractScrollArea* remadeSettings = nullptr;
    // The new view can restore the position only once its content has been laid out, so area and
    // value are looked up afresh on each poll. The pointer lives outside the lambda because the
    // failure message reads it too.
    ASSERT_TRUE(test::waitUntil([&] {
        remadeSettings = scrolledSettings(remade);
        return remadeSettings && remadeSettings->verticalScrollBar()->value() == position;
    })) << "scrolled to "
        << (remadeSettings ? remadeSettings->verticalScrollBar()->value() : -1) << ", not "
        << position;
    ASSERT_TRUE(test::waitUntil([&] {
        return qobject_cast<QAbstractButton*>(QApplication::focusWidget()) != nullptr;
    })) << "the keyboard is on no button";
    const auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    // Text and class could fit a button elsewhere in the window, the sidebar for one, so the
    // focused button must also lie inside the settings' scroll area.
    EXPECT_TRUE(remadeSettings->isAncestorOf(focused));
    EXPECT_EQ(focused->text(), controlText);
    EXPECT_EQ(QByteArray(focused->metaObject()->className()), controlClass);

    // The palette open, with a query typed.
    made.back()->navigation().openCommands();
    ASSERT_NE(made.back()->commandPalette(), nullptr);
    // commandPalette() gives the widget laid over the window; the query belongs to the overlay
    // inside it. Both are looked up again after the change, since the new view has its own.
    auto* palette = made.back()->commandPalette()->findChild<CommandPaletteOverlay*>();
    ASSERT_NE(palette, nullptr);
    palette->setQuery(QStringLiteral("clip"));
    ZanCalmAppearance::shared().setScheme(ZanCalmAppearance::Scheme::light);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_TRUE(made.back()->navigation().isCommandPalettePresented());
    ASSERT_NE(made.back()->commandPalette(), nullptr);
    palette = made.back()->commandPalette()->findChild<CommandPaletteOverlay*>();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->query(), QStringLiteral("clip"));
    // The palette was opened on top of the settings, so this third view has to bring back both at
    // once.
    EXPECT_TRUE(made.back()->navigation().isSettingsPresented());

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(made[0].isNull() && made[1].isNull()) << "a replaced content stayed";
}

TEST_F(RezurorMainViewTest, SidebarTabsShowTheirPanelsAndCloseSettings)
{
    auto view = makeView();
    view->show();
    EXPECT_EQ(shownContent(*view), view->panel(ContentTab::home));
    for (const ContentTab tab : allContentTabs()) {
        // The click goes through the sidebar's button and not through the navigation, so the
        // connection between the two is tested as well.
        view->sidebar()->tabButton(tab)->click();
        EXPECT_EQ(shownContent(*view), view->panel(tab)) << toRawValue(tab).toStdString();
        // For each chosen tab all the buttons are checked, so a button that stays selected after
        // the next choice is caught.
        for (const ContentTab other : allContentTabs())
            EXPECT_EQ(view->sidebar()->tabButton(other)->isSelected(), other == tab);
    }
    view->sidebar()->modelCard()->click();
    EXPECT_EQ(shownContent(*view), view->settingsOverlay());
    // While settings cover the content no tab is selected.
    for (const ContentTab tab : allContentTabs())
        EXPECT_FALSE(view->sidebar()->tabButton(tab)->isSelected());
    // With the settings on top, one click on a tab has to do two things: close them and show the
    // tab's panel.
    view->sidebar()->tabButton(ContentTab::dictionary)->click();
    EXPECT_EQ(shownContent(*view), view->panel(ContentTab::dictionary));
    EXPECT_FALSE(view->navigation().isSettingsPresented());
}

// Only Home is built with the window; each other tab's panel comes the first time it shows
// and stays after, the pages in the tabs' order. The settings are there only while they show.
TEST_F(RezurorMainViewTest, AViewIsBuiltTheFirstTimeItShowsAndKeptInTheTabsOrder)
{
    auto view = makeView();
    view->show();
    ASSERT_NE(view->panel(ContentTab::home), nullptr);
    for (const ContentTab tab : allContentTabs()) {
        if (tab != ContentTab::home) {
            EXPECT_EQ(view->panel(tab), nullptr) << toRawValue(tab).toStdString();
        }
    }
    EXPECT_EQ(view->settingsOverlay(), nullptr);

    // This click and the ones after it build the settings and three panels in an order of their
    // own. The page order checked at the end must come from allContentTabs() and not from this
    // sequence.
    view->sidebar()->modelCard()->click();
    for (const ContentTab tab : {ContentTab::support, ContentTab::dictionary, ContentTab::sessions})
        view->sidebar()->tabButton(tab)->click();
    // The QPointer would turn null if the panel were deleted, so comparing with it after a visit
    // to Home proves that the same widget was kept, not a new one built.
    const QPointer<QWidget> sessions = view->panel(ContentTab::sessions);
    ASSERT_FALSE(sessions.isNull());
    view->sidebar()->tabButton(ContentTab::home)->click();
    view->sidebar()->tabButton(ContentTab::sessions)->click();
    EXPECT_EQ(view->panel(ContentTab::sessions), sessions.data());
    EXPECT_EQ(shownContent(*view), sessions.data());
    // The clipboard tab has not been chosen at any point, so visits to the others must not have
    // built it.
    EXPECT_EQ(view->panel(ContentTab::clipboard), nullptr);

    // The tab clicks closed the settings that were opened first, and closing removes the overlay
    // itself, so the accessor is null again.
    EXPECT_EQ(view->settingsOverlay(), nullptr);
    view->sidebar()->modelCard()->click();
    ASSERT_NE(view->settingsOverlay(), nullptr);

    auto* pages = view->findChild<QStackedWidget*>();
    // Built panels come in the tabs' order, with the settings after them. A tab that was not built
    // is left out here, so an empty page kept in its place would make the comparison fail.
    QList<QWidget*> expected;
    for (const ContentTab tab : allContentTabs())
        if (view->panel(tab))
            expected << view->panel(tab);
    expected << view->settingsOverlay();
    QList<QWidget*> shown;
    for (int index = 0; index < pages->count(); ++index)
        shown << pages->widget(index);
    EXPECT_EQ(shown, expected);
}

// Each opening of the settings shows a fresh pane: a key typed and not saved is gone once
// the settings close, by their close button, by Escape, by a tab's choice or with the
// window, and the field it was typed in keeps no trace of it.
TEST_F(RezurorMainViewTest, AKeyTypedAndNotSavedDoesNotOutliveTheSettings)
{
    auto view = makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    const QString placeholder = QStringLiteral("Enter Deepgram API key");
    // Looks the field up from the current overlay at each call, because the overlay is a different
    // one after each opening. It gives null while the settings are closed or the field does not
    // show.
    const auto keyField = [&]() -> QLineEdit* {
        QWidget* overlay = view->settingsOverlay();
        if (!overlay)
            return nullptr;
        for (QLineEdit* field : overlay->findChildren<QLineEdit*>())
            if (field->isVisibleTo(view.get()) && field->placeholderText() == placeholder)
                return field;
        return nullptr;
    };
    struct Closing {
        const char* name;
        std::function<void()> close;
    };
    // Four ways to close the settings, each put through the same checks below. The lambdas work on
    // `view` by reference, and each leaves the window shown, as the next round needs it.
    const std::vector<Closing> closings = {
        {"close button",
         [&] {
             view->footer()->closeButton()->click();
         }},
        {"Escape",
         [&] {
             view->activateWindow();
             QTest::keyClick(view.get(), Qt::Key_Escape);
         }},
        {"tab",
         [&] {
             view->sidebar()->tabButton(ContentTab::dictionary)->click();
         }},
        {"window",
         [&] {
             // Hiding the window has to close the settings by itself. It is shown again straight
             // away so that the field of the next opening can be found as a visible one.
             view->hide();
             view->show();
         }},
    };
    for (const Closing& closing : closings) {
        view->navigation().openSettingsSection(SettingsSection::model);
        // A QPointer, because closing the settings may delete the field at any time from then on.
        // It is assigned inside the predicate, so the wait both finds the field and keeps it.
        QPointer<QLineEdit> typed;
        ASSERT_TRUE(test::waitUntil([&] { return (typed = keyField()) != nullptr; }))
            << closing.name;
        typed->setFocus();
        QTest::keyClicks(typed.data(), QStringLiteral("dg-typed-not-saved"));
        ASSERT_EQ(typed->text(), QStringLiteral("dg-typed-not-saved")) << closing.name;
        closing.close();
        // Gone with the settings, or empty until it goes, with nothing left to undo.
        if (typed) {
            EXPECT_TRUE(typed->text().isEmpty()) << closing.name;
            // A line edit can be emptied and still hold the old text in its undo history, so undo
            // is tried too: it must not bring the typed key back.
            typed->undo();
            EXPECT_TRUE(typed->text().isEmpty()) << closing.name;
        }
        view->navigation().openSettingsSection(SettingsSection::model);
        QLineEdit* reopened = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (reopened = keyField()) != nullptr; }))
            << closing.name;
        // Compared by address: either the old field is already gone and its pointer is null, or it
        // still waits for deletion and the new one must be another widget.
        EXPECT_NE(reopened, typed.data()) << closing.name;
        EXPECT_TRUE(reopened->text().isEmpty()) << closing.name;
        // The old overlay goes once the event that closed it is over; this test runs no event
        // loop of its own around that event, so its deferred deletion is asked for here.
        EXPECT_TRUE(test::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return typed.isNull();
        })) << closing.name;
        // Ends the round with the settings closed, so that the next way of closing starts from an
        // opening of its own.
        view->navigation().dismissSettings();
    }
}

// No pane of the settings speaks of the other platform's places and programs: what a user
// reads names what is there on this desktop.
TEST_F(RezurorMainViewTest, TheSettingsNameNoProgramOrPlaceOfAnotherPlatform)
{
    auto view = makeView();
    view->show();
    const QStringList foreignWords = {
        QStringLiteral("Bundle ID"), QStringLiteral("bundle identifier"),
        QStringLiteral("CoreML"),    QStringLiteral("ANE"),
        QStringLiteral("Xcode"),     QStringLiteral("Finder"),
        QStringLiteral("keychain"),  QStringLiteral("Library/Application Support"),
    };
    // The sections are opened one after another in the same view, so the overlay's widgets are
    // gathered again for each of them.
    for (const SettingsSection section : SettingsOverlay::visibleSections()) {
        view->navigation().openSettingsSection(section);
        QWidget* overlay = view->settingsOverlay();
        ASSERT_NE(overlay, nullptr);
        // Gives the new pane a chance to finish work it posted for later, so that its texts are
        // there when they are gathered.
        QCoreApplication::processEvents();
        QStringList said;
        for (QWidget* widget : overlay->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(view.get()))
                continue;
            // Accessible names, descriptions and tool tips are gathered as well as painted texts,
            // because a screen reader or a hovering mouse brings them to the user too.
            said << widget->accessibleName() << widget->accessibleDescription()
                 << widget->toolTip();
            if (auto* label = qobject_cast<QLabel*>(widget))
                said << label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                said << button->text();
            if (auto* field = qobject_cast<QLineEdit*>(widget))
                said << field->placeholderText();
            if (auto* box = qobject_cast<QComboBox*>(widget))
                for (int index = 0; index < box->count(); ++index)
                    said << box->itemText(index);
        }
        // Words are matched whole and with their case: "ANE" is found in "the ANE model" but not
        // inside "PLANE". They are escaped first, so that none of their characters acts as a
        // pattern.
        for (const QString& text : said)
            for (const QString& word : foreignWords)
                EXPECT_FALSE(text.contains(QRegularExpression(
                    QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(word)))))
                    << toRawValue(section).toStdString() << " says \"" << text.toStdString()
                    << "\"";
    }
}

// What changed while a tab was not built yet shows when it is, and the panel follows the
// controller from then on.
TEST_F(RezurorMainViewTest, ATabBuiltLateShowsWhatChangedBeforeItWasBuilt)
{
    auto view = makeView();
    view->show();
    // Added while the dictionary panel does not exist yet, so the panel cannot learn of it from a
    // change signal and has to read the controller when it is built.
    controller->addGlossaryTerm(QStringLiteral("Zanzibar"));
    ASSERT_EQ(view->panel(ContentTab::dictionary), nullptr);
    view->sidebar()->tabButton(ContentTab::dictionary)->click();
    QWidget* dictionary = view->panel(ContentTab::dictionary);
    ASSERT_NE(dictionary, nullptr);
    // The list is looked at through its remove buttons, whose names contain the term, so a match
    // shows that the term has a row of its own.
    const auto shownButton = [dictionary](const QString& name) {
        QAbstractButton* button = test::buttonNamed(*dictionary, name);
        return button && button->isVisibleTo(dictionary);
    };
    EXPECT_TRUE(test::waitUntil([&] { return shownButton(QStringLiteral("Remove Zanzibar")); }));
    // This term comes after the panel was built, which tests the other way in: the panel has to
    // follow the controller's change.
    controller->addGlossaryTerm(QStringLiteral("Quokka"));
    EXPECT_TRUE(test::waitUntil([&] { return shownButton(QStringLiteral("Remove Quokka")); }));

    // The settings open on the section chosen before they were first built.
    view->navigation().openSettingsSection(SettingsSection::translation);
    auto* overlay = qobject_cast<SettingsOverlay*>(view->settingsOverlay());
    ASSERT_NE(overlay, nullptr);
    auto* heading = overlay->findChild<QLabel*>(QStringLiteral("settingsSectionTitle"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), title(SettingsSection::translation));
}

// Tab reaches a panel built late after the sidebar and before the footer over its bottom, as
// it reaches Home.
TEST_F(RezurorMainViewTest, TabReachesAPanelBuiltLateBeforeTheFooter)
{
    auto view = makeView();
    view->show();
    for (const ContentTab tab : {ContentTab::home, ContentTab::dictionary, ContentTab::clipboard}) {
        view->sidebar()->tabButton(tab)->click();
        QWidget* panel = view->panel(tab);
        ASSERT_NE(panel, nullptr);
        // Places in the focus chain, with -1 for not found. Just their order matters, so widgets
        // that Tab skips may be counted as well.
        int lastSidebar = -1;
        int firstPanel = -1;
        int lastPanel = -1;
        int footer = -1;
        int position = 0;
        // The focus chain is a ring, so the walk starts behind the view and ends on coming back to
        // it. The position goes up at each step, even where the loop body is left early.
        for (QWidget* widget = view->nextInFocusChain(); widget != view.get();
             widget = widget->nextInFocusChain(), ++position) {
            if (!(widget->focusPolicy() & Qt::TabFocus))
                continue;
            if (view->sidebar()->isAncestorOf(widget))
                lastSidebar = position;
            if (panel->isAncestorOf(widget)) {
                // The first place is set once and then kept, while the last moves on with each
                // further widget of the panel; together they mark the stretch the panel takes up
                // in the chain.
                firstPanel = firstPanel < 0 ? position : firstPanel;
                lastPanel = position;
            }
            if (widget == view->footer()->startButton())
                footer = position;
        }
        const std::string name = toRawValue(tab).toStdString();
        // Without these two checks a panel or a footer that Tab does not reach would stay at -1,
        // and a comparison below could hold or fail for the wrong reason.
        ASSERT_GE(firstPanel, 0) << name;
        ASSERT_GE(footer, 0) << name;
        EXPECT_LT(lastSidebar, firstPanel) << name;
        EXPECT_LT(lastPanel, footer) << name;
    }
}

TEST_F(RezurorMainViewTest, CardsOpenTheirSectionsAndTheFooterClosesThemBackToTheTab)
{
    auto view = makeView();
    view->show();
    // Support is the tab the footer's close button has to come back to, after each of the three
    // cards.
    view->sidebar()->tabButton(ContentTab::support)->click();

    struct Card {
        QPushButton* button;
        const char* footer;
    };
    // Each round ends on the Support panel with the footer in its normal mode, so the next card
    // starts from the same place. While the settings show, the footer names their section and
    // hides the start button.
    for (const Card card : {Card{view->sidebar()->modelCard(), "Settings \u00B7 Models"},
                            Card{view->sidebar()->hotkeyCard(), "Settings \u00B7 Dictation"},
                            Card{view->sidebar()->accountCard(), "Settings \u00B7 Account"}}) {
        card.button->click();
        EXPECT_EQ(shownContent(*view), view->settingsOverlay()) << card.footer;
        EXPECT_TRUE(visibleTexts(*view->footer()).contains(QString::fromUtf8(card.footer)))
            << visibleTexts(*view->footer()).join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(view->footer()->startButton()->isVisibleTo(view->footer()));
        view->footer()->closeButton()->click();
        EXPECT_EQ(shownContent(*view), view->panel(ContentTab::support)) << card.footer;
        EXPECT_TRUE(view->footer()->startButton()->isVisibleTo(view->footer()));
    }
}

TEST_F(RezurorMainViewTest, TheModelsSectionHoldsTheModelsPaneWhoseManageOpensTheLocalModels)
{
    auto view = makeView();
    view->show();
    view->sidebar()->modelCard()->click();
    auto* overlay = qobject_cast<SettingsOverlay*>(view->settingsOverlay());
    ASSERT_NE(overlay, nullptr);
    auto* pane = qobject_cast<ModelSettingsPane*>(overlay->pane());
    ASSERT_NE(pane, nullptr);
    QPushButton* manage = test::buttonNamed<QPushButton>(*pane, QStringLiteral("Manage"));
    ASSERT_NE(manage, nullptr);
    manage->click();
    ASSERT_TRUE(pane->isModelPickerPresented());
    // The download button of one local model is enough to show which sheet came up: the one that
    // lists models to download.
    EXPECT_NE(test::buttonNamed(*pane->modelSheetView(),
                                QStringLiteral("Download Whisper Tiny (English)")),
              nullptr);

    // Leaving settings takes the sheet off the screen; it goes once the press is over.
    QPointer<ModelDownloadSettingsView> sheet = pane->modelSheetView();
    view->footer()->closeButton()->click();
    EXPECT_FALSE(pane->isModelPickerPresented());
    // The sheet must survive the click that closes the settings and merely be hidden by it; the
    // deletion follows when the deferred events are sent.
    ASSERT_FALSE(sheet.isNull());
    EXPECT_FALSE(sheet->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
}

struct ChannelSections {
    const char* name;
    // Handed to ChannelVariable as it stands; the Production case passes null.
    const char* channel;
    // A qsizetype, so that it compares with QList::size() without a conversion.
    qsizetype sections;
};

// Takes its parameter through WithParamInterface, since the base fixture is already a
// testing::Test.
class SettingsListTest : public RezurorMainViewTest,
                         public testing::WithParamInterface<ChannelSections> {};

TEST_P(SettingsListTest, EveryRowOpensItsSectionWithoutLeavingSettings)
{
    // Has to stand before the view is made and live until the test ends, because the list of
    // sections depends on the channel: 12 for Production and 13 for "dev".
    const test::ChannelVariable channel(GetParam().channel);
    auto view = makeView();
    view->show();
    view->sidebar()->tabButton(ContentTab::clipboard)->click();
    view->sidebar()->hotkeyCard()->click();
    auto* overlay = qobject_cast<SettingsOverlay*>(view->settingsOverlay());
    ASSERT_NE(overlay, nullptr);
    const QList<SettingsSection> sections = SettingsOverlay::visibleSections();
    EXPECT_EQ(sections.size(), GetParam().sections);
    for (const SettingsSection section : sections) {
        SCOPED_TRACE(toRawValue(section).toStdString());
        // Taken before the click and held in a QPointer, so that the pane which gives way can be
        // followed to its deletion.
        QPointer<QWidget> previous = overlay->pane();
        SettingsSectionRow* row = overlay->sectionButton(section);
        ASSERT_NE(row, nullptr);
        row->click();
        EXPECT_TRUE(view->navigation().isSettingsPresented());
        EXPECT_EQ(view->navigation().selectedSettingsSection(), section);
        EXPECT_EQ(shownContent(*view), overlay);
        EXPECT_TRUE(row->isSelected());
        EXPECT_TRUE(visibleTexts(*view->footer())
                        .contains(QStringLiteral("Settings \u00B7 ") + title(section)));
        ASSERT_NE(overlay->pane(), nullptr);
        EXPECT_TRUE(overlay->pane()->isVisible());
        // A row whose section is already open may keep its pane, and then nothing has to go. The
        // check applies where the click really put a new pane in place.
        if (previous && previous != overlay->pane()) {
            // The pane that gave way is off the screen at once and goes after the click.
            EXPECT_FALSE(previous->isVisible());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(previous.isNull());
        }
    }
    // The overlay's own close button returns to the tab that was showing.
    QAbstractButton* close = test::buttonNamed(*overlay, QStringLiteral("Close settings"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_EQ(shownContent(*view), view->panel(ContentTab::clipboard));
}

INSTANTIATE_TEST_SUITE_P(Channels, SettingsListTest,
                         testing::Values(ChannelSections{"Production", nullptr, 12},
                                         ChannelSections{"Development", "dev", 13}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RezurorMainViewTest, ButtonNamesAreUniqueInTheWindowWhileSettingsShow)
{
    auto view = makeView();
    view->show();
    view->sidebar()->modelCard()->click();
    // Two close buttons show at the same time, one on the settings and one in the footer. Exact
    // names are counted, so "Close settings" does not count as "Close", and each of the two must
    // occur once.
    QStringList names;
    for (QAbstractButton* button : view->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(view.get()) && !button->accessibleName().isEmpty())
            names << button->accessibleName();
    EXPECT_EQ(names.count(QStringLiteral("Close settings")), 1) << names.join('|').toStdString();
    EXPECT_EQ(names.count(QStringLiteral("Close")), 1) << names.join('|').toStdString();
    EXPECT_EQ(view->footer()->closeButton()->accessibleName(), QStringLiteral("Close"));
}

TEST_F(RezurorMainViewTest, TheWizardsModelStepOpensTheModelsSection)
{
    // Puts the wizard back to its start, and makeView(false) leaves it there, so the view comes up
    // with the wizard in front.
    controller->resetPermissionSetupWizardProgress();
    auto view = makeView(false);
    view->show();
    auto* wizard = qobject_cast<PermissionSetupWizard*>(view->permissionSetupWizard());
    ASSERT_NE(wizard, nullptr);
    // On to the local-model step, which is blocked while no model is downloaded.
    while (wizard->currentStepID() != SetupCenterStepID::localModel)
        wizard->advanceOrComplete();
    // Steps passed on the way may have left widgets that still wait for their deletion. Sending
    // those events keeps the search below from finding a button of an earlier step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(wizard->currentStep().status, SetupCenterStepStatus::blocked);
    // The button is searched by the title the step itself gives, so the test does not repeat the
    // wording. A step without a title gives an empty string, and the assertion message then prints
    // that.
    const QString actionTitle = wizard->currentStep().primaryActionTitle.value_or(QString());
    QPushButton* action = nullptr;
    for (QPushButton* button : wizard->findChildren<QPushButton*>())
        if (button->isVisibleTo(wizard) && button->text() == actionTitle)
            action = button;
    ASSERT_NE(action, nullptr) << actionTitle.toStdString();
    action->click();
    // The wizard steps aside without being completed: it is hidden, while the navigation opens the
    // models section in the view behind it.
    EXPECT_TRUE(wizard->isSteppedAsideForModels());
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_TRUE(view->navigation().isSettingsPresented());
    EXPECT_EQ(view->navigation().selectedSettingsSection(), SettingsSection::model);
    auto* overlay = qobject_cast<SettingsOverlay*>(view->settingsOverlay());
    ASSERT_NE(overlay, nullptr);
    EXPECT_NE(qobject_cast<ModelSettingsPane*>(overlay->pane()), nullptr);
}

TEST_F(RezurorMainViewTest, EscapeClosesSettingsWhileTheWindowHasTheFocus)
{
    auto view = makeView();
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->sidebar()->tabButton(ContentTab::clipboard)->click();
    view->sidebar()->hotkeyCard()->click();
    ASSERT_TRUE(view->navigation().isSettingsPresented());
    // The key goes to the view itself and not to one of its controls, so closing must not depend
    // on some child having the focus.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->navigation().isSettingsPresented());
    EXPECT_EQ(shownContent(*view), view->panel(ContentTab::clipboard));
}

TEST_F(RezurorMainViewTest, CtrlKTogglesThePaletteAndIsSwallowed)
{
    auto view = makeView();
    view->show();
    // A text field of another window of the program, where Ctrl+K would cut to the end.
    QLineEdit field(QStringLiteral("kept text"));
    field.show();
    field.activateWindow();
    field.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    // With the cursor at the start, a Ctrl+K that got through to the field would delete all of its
    // text, and the plain J ends up in front of it. One look at the text at the end therefore
    // tells both.
    field.setCursorPosition(0);

    struct Press {
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        bool toggles;
    };
    bool shown = false;
    for (const Press press :
         {Press{Qt::ControlModifier, Qt::Key_K, true},
          Press{Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_K, true},
          Press{Qt::ControlModifier | Qt::AltModifier, Qt::Key_K, true},
          Press{Qt::NoModifier, Qt::Key_J, false}, Press{Qt::ControlModifier, Qt::Key_J, false}}) {
        QTest::keyClick(&field, press.key, press.modifiers);
        // A press that toggles flips the expected state and any other leaves it. The three Ctrl+K
        // presses give open, closed, open, and the two J presses leave it open.
        shown ^= press.toggles;
        EXPECT_EQ(view->navigation().isCommandPalettePresented(), shown);
        // The palette widget exists just while the palette is presented, so the navigation's state
        // and the widget are checked against the same value.
        EXPECT_EQ(view->commandPalette() != nullptr, shown);
    }
    EXPECT_EQ(field.text().toStdString(), "jkept text") << "only the plain J reached the field";
}

TEST_F(RezurorMainViewTest, TheKeyHookLivesFromShowToHide)
{
    auto view = makeView();
    // Making the view is not enough to hook the keyboard; showing it does that. A view that was
    // built but not shown must not react to keys of other windows.
    EXPECT_FALSE(view->hasCommandKeyMonitor());
    view->show();
    EXPECT_TRUE(view->hasCommandKeyMonitor());
    view->hide();
    EXPECT_FALSE(view->hasCommandKeyMonitor());
    QLineEdit field;
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    // The view is hidden and another window has the focus, so nothing may answer this Ctrl+K. The
    // view is shown again afterwards to prove that the hook comes back.
    QTest::keyClick(&field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(view->navigation().isCommandPalettePresented());
    view->show();
    EXPECT_TRUE(view->hasCommandKeyMonitor());
}

TEST_F(RezurorMainViewTest, ThePaletteLiesAboveTheContentAndClosesWithItsRequest)
{
    auto view = makeView();
    view->show();
    view->sidebar()->commandsButton()->click();
    ASSERT_NE(view->commandPalette(), nullptr);
    EXPECT_EQ(view->commandPalette()->geometry(), view->rect());
    // The view is 1200 by 800, so this asks what lies at its middle. That may be the palette's own
    // surface or a widget inside it, and either answer means that it covers the content.
    EXPECT_EQ(view->childAt(600, 400) == view->commandPalette() ||
                  view->commandPalette()->isAncestorOf(view->childAt(600, 400)),
              true);
    // Toggling from the open state closes the palette, and it is removed and not just hidden: the
    // accessor gives null straight away.
    view->toggleCommandPalette();
    EXPECT_EQ(view->commandPalette(), nullptr);
}

TEST_F(RezurorMainViewTest, FooterStatusFollowsTheController)
{
    auto view = makeView();
    view->show();
    const QStringList texts = visibleTexts(*view->footer());
    // No model is installed: the route needs one, so Start is off.
    EXPECT_TRUE(texts.contains(QStringLiteral("Needs model"))) << texts.join('|').toStdString();
    // The shortcut and the model are compared with the controller's own display texts, so a change
    // of the defaults does not break the test.
    EXPECT_TRUE(texts.contains(controller->hotkey().displayString()));
    EXPECT_TRUE(texts.contains(controller->displayNameFor(controller->dictationModelSelection())));
    EXPECT_TRUE(texts.contains(QStringLiteral("Commands Ctrl+K")));
    EXPECT_FALSE(view->footer()->startButton()->isEnabled());
}

// A refused start turns the footer's title into the reason, as Home says it: in the place of
// the model and the shortcut, whole at the window's 1200 points; where the bar is narrower
// still, the reason is cut with an ellipsis and stays whole for a screen reader.
TEST_F(RezurorMainViewTest, TheFooterSaysWhyAStartWasRefused)
{
    // Dictation can start; no key is saved for translation.
    useADownloadedModel();
    auto view = makeView();
    view->show();
    // The check of the model file may finish later. Until it has, a start could be refused for the
    // missing model, and the test would see another reason than the one it is about.
    ASSERT_TRUE(test::waitUntil([&] {
        return !controller->currentRecordingIsBlockedByMissingLocalModel();
    })) << "the downloaded model is not usable";
    const QString model =
        controller->displayNameOfModelInUse(controller->dictationModelSelection());
    const QString shortcut = controller->hotkey().displayString();
    // The footer names the model dictation uses.
    EXPECT_EQ(model, QStringLiteral("Whisper Tiny (English) - local"));
    ASSERT_TRUE(visibleTexts(*view->footer()).contains(model))
        << visibleTexts(*view->footer()).join('|').toStdString();
    // With a usable model in place, the missing key is what stops this start. The refusal reaches
    // the controller's message by way of the event loop, hence the wait.
    controller->startTranslation();
    ASSERT_TRUE(test::waitUntil([&] {
        return controller->lastStartupErrorMessage() ==
               DictationMenuController::deepgramKeyRequiredForTranslationText;
    }));
    const auto* title = view->footer()->findChild<QLabel*>(QStringLiteral("footerReadinessTitle"));
    ASSERT_NE(title, nullptr);
    const QString said = QStringLiteral("Needs attention \u00B7 ") +
                         DictationMenuController::deepgramKeyRequiredForTranslationText;
    EXPECT_TRUE(test::waitUntil([&] { return title->text() == said; }))
        << "shown: " << title->text().toStdString()
        << "; named: " << title->accessibleName().toStdString();
    EXPECT_EQ(title->accessibleName(), said);
    // The reason takes the place of both the model and the shortcut, so neither may be left among
    // the visible texts.
    EXPECT_FALSE(visibleTexts(*view->footer()).contains(model));
    EXPECT_FALSE(visibleTexts(*view->footer()).contains(shortcut));

    // At this width the line cannot hold the reason. The label then changes its own text, so a
    // text that differs from the full reason is the sign that it was cut; the accessible name and
    // the tool tip must keep the whole.
    view->resize(700, 800);
    ASSERT_TRUE(test::waitUntil([&] { return title->text() != said; }))
        << "the reason was not cut at " << view->width() << " wide";
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
    EXPECT_EQ(title->accessibleName(), said);
    EXPECT_EQ(title->toolTip(), said);

    // Once the refusal is over, the model and the shortcut are back.
    view->resize(1200, 800);
    controller->clearStartupFailureIfNeeded();
    EXPECT_TRUE(test::waitUntil([&] { return visibleTexts(*view->footer()).contains(model); }))
        << visibleTexts(*view->footer()).join('|').toStdString();
    EXPECT_TRUE(visibleTexts(*view->footer()).contains(shortcut));
    EXPECT_FALSE(title->accessibleName().contains(
        DictationMenuController::deepgramKeyRequiredForTranslationText));
}

TEST_F(RezurorMainViewTest, SidebarFollowsTheControllerWithoutARefreshOfItsOwn)
{
    auto view = makeView();
    view->show();
    StatusSidebar& sidebar = *view->sidebar();
    EXPECT_EQ(sidebar.tabButton(ContentTab::dictionary)->accessibleName().toStdString(),
              "Dictionary");
    // Each change is read back on the next line, with no wait and no run of the event loop, so the
    // sidebar has to update while the controller's call is still under way.
    controller->addGlossaryTerm(QStringLiteral("Rezuror"));
    EXPECT_EQ(sidebar.tabButton(ContentTab::dictionary)->accessibleName().toStdString(),
              "Dictionary, 1");
    controller->setRecordingMode(DictationRecordingMode::toggle);
    EXPECT_TRUE(visibleTexts(sidebar).contains(QStringLiteral("Toggle")));
    // The expected line is put together from the controller's hotkey in its short form, so it
    // holds for whatever shortcut is set by default.
    const QString shortcut =
        QStringLiteral("Press ") +
        StatusSidebarPresentation::shortHotkeyDisplay(controller->hotkey().displayString()) +
        QStringLiteral(" to start");
    EXPECT_TRUE(visibleTexts(sidebar).contains(shortcut)) << shortcut.toStdString();
    // No model is installed: the model card names none.
    EXPECT_TRUE(visibleTexts(sidebar).contains(QStringLiteral("None")));
    EXPECT_TRUE(visibleTexts(sidebar).contains(QStringLiteral("Dictation model")));
    EXPECT_FALSE(visibleTexts(sidebar).contains(QStringLiteral("DOWNLOADING")));
}

// What the sidebar and the footer ask of the toolkit while they follow the controller: the
// restyles, new palettes, fonts and tool tips their widgets get.
class WorkbenchBarsRestyles final : public QObject {
public:
    WorkbenchBarsRestyles(QWidget& sidebar, QWidget& footer) : bars_{&sidebar, &footer}
    {
        // Installed on the application, the filter sees the events of each widget inside the bars,
        // children made later included, without being put on them one by one. QObject's destructor
        // takes it off again.
        qApp->installEventFilter(this);
    }

    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::FontChange:
        case QEvent::ToolTipChange:
            // Climbs from the object that got the event through its parents, so a label deep
            // inside a card still counts for its bar. The break keeps one event from being counted
            // twice.
            for (const QObject* each = watched; each; each = each->parent())
                if (each == bars_[0] || each == bars_[1]) {
                    ++count;
                    break;
                }
            break;
        default:
            break;
        }
        // False lets the event go on to its receiver: the filter counts and changes nothing.
        return false;
    }

private:
    // The two bars, compared by address and not owned. They have to outlive the filter, which the
    // test ensures by making the view first.
    QObject* bars_[2];
};

// During a dictation the controller says a dozen times a second that its state changed, and
// the sidebar and the footer render again each time. A render that finds nothing new must
// leave their widgets alone: setting the same style sheets again polished every tab and card
// anew, which was most of the program's own time between the key release and the paste.
TEST_F(RezurorMainViewTest, AStateChangeThatChangesNothingShownRestylesNothing)
{
    auto view = makeView();
    view->show();
    // Showing the view styles its widgets, and some of that may still be waiting as events. They
    // are dealt with here, before the counting starts.
    QCoreApplication::processEvents();
    WorkbenchBarsRestyles restyles(*view->sidebar(), *view->footer());

    // The signals are emitted by hand with no change of state behind them, so any restyle counted
    // here comes from a render that found nothing new.
    for (int round = 0; round < 3; ++round) {
        emit controller->menuStateChanged();
        emit controller->statusChanged();
        emit controller->deliveryChanged();
    }
    // A render put off to the event loop runs here, so it is counted too.
    QCoreApplication::processEvents();
    EXPECT_EQ(restyles.count, 0);

    // What does change is still restyled and shown.
    view->sidebar()->tabButton(ContentTab::dictionary)->click();
    QCoreApplication::processEvents();
    EXPECT_GT(restyles.count, 0) << "choosing a tab restyled none";
    // Proves that leaving unchanged widgets alone does not go so far as to miss a new count on the
    // tab.
    controller->addGlossaryTerm(QStringLiteral("Rezuror"));
    EXPECT_EQ(view->sidebar()->tabButton(ContentTab::dictionary)->accessibleName(),
              QStringLiteral("Dictionary, 1"));
}

// The fix button beside a refusal's message in `content`: Home's refusal row, Support's row.
QPushButton* fixBeside(QWidget& content, const QString& message)
{
    for (QPushButton* button : content.findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(&content) || button->text() != QStringLiteral("Open Settings"))
            continue;
        // Climbs from the button towards `content` and stops short of it. A message that shares
        // nothing but the whole page with the button is therefore not taken to be beside it.
        for (QWidget* row = button->parentWidget(); row && row != &content;
             row = row->parentWidget())
            for (const QLabel* label : row->findChildren<QLabel*>())
                if (label->isVisibleTo(&content) && label->text() == message)
                    return button;
    }
    return nullptr;
}

// A refused start's fix opens the settings that fix it, from Home's refusal row and from
// Support's row alike: Models, where the Deepgram key is saved, then Translation, where the
// Google key is. Support used to open Dictation for the Google key; Home only raised the
// window.
TEST_F(RezurorMainViewTest, ARefusalsFixOpensTheSectionThatFixesItFromHomeAndSupport)
{
    // The test saves an API key further down, and for that a Secret Service has to be there.
    REZUROR_REQUIRE_SECRET_SERVICE();
    useADownloadedModel();
    auto view = makeView();
    view->show();
    ASSERT_TRUE(test::waitUntil(
        [&] { return !controller->currentRecordingIsBlockedByMissingLocalModel(); }));
    WorkbenchNavigation& navigation = view->navigation();
    // The key field the user fills in: named by its placeholder or its accessible name.
    const auto keyField = [&](const QString& name) -> QLineEdit* {
        for (QLineEdit* field : view->settingsOverlay()->findChildren<QLineEdit*>())
            if (field->isVisibleTo(view.get()) &&
                (field->placeholderText() == name || field->accessibleName() == name))
                return field;
        return nullptr;
    };
    // Brings about the expected refusal once, then follows its fix from Home and from Support. It
    // leaves the settings open on the section the last fix led to, and the code after the call
    // relies on that to find the key field.
    const auto expectFixOpens = [&](const QString& refusal, SettingsSection section,
                                    const QString& field) {
        controller->startTranslation();
        ASSERT_TRUE(test::waitUntil([&] {
            return controller->lastStartupErrorMessage() == refusal;
        })) << controller->lastStartupErrorMessage().value_or(QString()).toStdString();
        for (const ContentTab tab : {ContentTab::home, ContentTab::support}) {
            // The round before left the settings open over the content. They are closed first, so
            // that shownContent is the tab's own panel and not the overlay.
            navigation.dismissSettings();
            navigation.selectTab(tab);
            QPushButton* fix = nullptr;
            ASSERT_TRUE(test::waitUntil([&] {
                // The page may show the refusal some time after the controller reports it, so the
                // search runs on the shown page at each poll.
                fix = fixBeside(*shownContent(*view), refusal);
                return fix != nullptr;
            })) << toRawValue(tab).toStdString()
                << " offers no fix beside \"" << refusal.toStdString() << "\"; it shows "
                << visibleTexts(*shownContent(*view)).join('|').toStdString();
            fix->click();
            EXPECT_TRUE(navigation.isSettingsPresented()) << toRawValue(tab).toStdString();
            EXPECT_EQ(toRawValue(navigation.selectedSettingsSection()).toStdString(),
                      toRawValue(section).toStdString())
                << "from " << toRawValue(tab).toStdString();
            EXPECT_EQ(shownContent(*view), view->settingsOverlay());
            EXPECT_TRUE(test::waitUntil([&] { return keyField(field) != nullptr; }))
                << "no \"" << field.toStdString() << "\" from " << toRawValue(tab).toStdString();
        }
    };

    const QString deepgramField = QStringLiteral("Enter Deepgram API key");
    // The order of the two calls matters. While the Deepgram key is missing, the start is refused
    // for it; just with that key saved does the next start get as far as asking for the Google
    // key.
    expectFixOpens(DictationMenuController::deepgramKeyRequiredForTranslationText,
                   SettingsSection::model, deepgramField);
    // The user saves the Deepgram key where the fix led.
    QLineEdit* deepgramKey = keyField(deepgramField);
    ASSERT_NE(deepgramKey, nullptr);
    deepgramKey->setText(QStringLiteral("dg-refusal-fix-key"));
    auto* save =
        test::buttonNamed<QPushButton>(*view->settingsOverlay(), QStringLiteral("Save Key"));
    ASSERT_NE(save, nullptr);
    save->click();
    // Saving may finish after the click, so the controller's record of present keys is polled. A
    // provider missing from the map counts as not saved, which is why the end is tested first.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto& keys = controller->providerAPIKeyPresenceByProvider();
        const auto deepgram = keys.find(CloudSTTProvider::deepgram);
        return deepgram != keys.end() && deepgram->second;
    })) << controller->providerAPIKeyStatus().message.toStdString();

    expectFixOpens(DictationMenuController::translationKeyRequiredText,
                   SettingsSection::translation, QStringLiteral("Google Translation API key"));
    // Takes the key saved above out again, so that it does not stay behind for a later test.
    controller->removeProviderAPIKey();
}

// Every text of the sidebar and the footer shows whole, wraps onto the lines it needs, or is
// cut with an ellipsis and named whole (its accessible name, the card's tooltip), with long
// real values, at the usual size and at the least the main window allows.
TEST_F(RezurorMainViewTest, SidebarAndFooterTextsShowWholeOrCutAtTheUsualAndTheLeastSize)
{
    struct LongValues {
        const char* name;
        TranscriptionModelSelection model;
        AuthUser user;
        DictationRecordingMode mode;
    };
    const QString longAddress =
        QStringLiteral("alexandra.konstantinopoulou-featherstonehaugh@research.example.org");
    // The cases mix where the long texts come from. The first user has an address and no name, the
    // second has both, the third just a name; the models are two cloud ones and a local one given
    // by its path; and each case has another recording mode.
    const std::vector<LongValues> cases{
        {"CloudModelAndAddress",
         TranscriptionModelSelection::cloud(CloudSTTProvider::openAI,
                                            CloudSTTModel::openAIMiniTranscribe),
         AuthUser{QStringLiteral("ID"), longAddress, std::nullopt},
         DictationRecordingMode::pushToHold},
        {"AssemblyAIAndName",
         TranscriptionModelSelection::cloud(CloudSTTProvider::assemblyAI,
                                            CloudSTTModel::assemblyAIUniversal),
         AuthUser{QStringLiteral("ID"), longAddress,
                  QStringLiteral("Alexandra Konstantinopoulou-Featherstonehaugh")},
         DictationRecordingMode::toggle},
        {"LocalModelByItsPath",
         TranscriptionModelSelection::offline(QStringLiteral(
             "/home/someone/.local/share/rezuror/models/ggml-large-v3-turbo-q5_0-custom.bin")),
         AuthUser{QStringLiteral("ID"), std::nullopt, QStringLiteral("Ada")},
         DictationRecordingMode::session},
    };
    // Four modifiers and a named key: the longest shortcut a user can choose.
    controller->setHotkey(
        DictationHotkey{DictationHotkeyKey::space,
                        HotkeyModifiers(HotkeyModifiers::control | HotkeyModifiers::option |
                                        HotkeyModifiers::shift | HotkeyModifiers::command)});
    // The checks below expect this full spelling, so the test stops here if the controller did not
    // take the hotkey as given.
    ASSERT_EQ(controller->hotkey().displayString(), QStringLiteral("Ctrl+Shift+Alt+Super+Space"));
    auto view = makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    StatusSidebar& sidebar = *view->sidebar();

    // A line cut short still names itself whole, and the card it stands on says it.
    const auto expectWholeOrNamed = [&](const OneLineLabel* line, const QString& whole,
                                        QPushButton* card, const std::string& at) {
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->fullText(), whole);
        EXPECT_EQ(line->accessibleName(), whole);
        if (!line->isCut()) {
            EXPECT_EQ(line->text(), whole) << at;
            return;
        }
        EXPECT_TRUE(line->text().contains(QChar(0x2026))) << line->text().toStdString();
        EXPECT_EQ(line->toolTip(), whole);
        if (card) {
            // The card is sent the event that a resting mouse would cause, and its tool tip is
            // read after that. It is split into lines, so the whole value must stand on a line of
            // its own.
            QHelpEvent hover(QEvent::ToolTip, card->rect().center(),
                             card->mapToGlobal(card->rect().center()));
            QApplication::sendEvent(card, &hover);
            EXPECT_TRUE(card->toolTip().split(QLatin1Char('\n')).contains(whole))
                << card->toolTip().toStdString() << " at " << at;
            // Closes the tip the event may have brought up, so that it does not lie over the
            // window in later steps.
            QToolTip::hideText();
        }
    };

    for (const LongValues& values : cases) {
        SCOPED_TRACE(values.name);
        controller->setDictationModelSelection(values.model);
        controller->setAuthState(AuthState::signedIn(values.user));
        controller->setRecordingMode(values.mode);
        // What the bars should say is asked of the controller and of the sidebar's own text
        // functions after the new values are set, so the check is about room and not about
        // wording.
        const QString model =
            controller->displayNameOfModelInUse(controller->dictationModelSelection());
        const QString account =
            StatusSidebarPresentation::accountDisplayName(controller->authState(), QString());
        for (const QSize size : windowSizes()) {
            view->resize(size);
            ASSERT_TRUE(test::waitUntil([&] { return view->size() == size; }));
            QApplication::processEvents();
            const std::string at = QStringLiteral("%1x%2 (%3)")
                                       .arg(size.width())
                                       .arg(size.height())
                                       .arg(QLatin1String(values.name))
                                       .toStdString();
            // Laid out afresh for the new values, nothing is cut, nor is Home's readiness pill
            // beside the greeting.
            const auto unfit = [&] {
                return unfitLabels(sidebar, *view) + unfitLabels(*view->footer(), *view) +
                       unfitLabels(*view->panel(ContentTab::home)
                                        ->findChild<QWidget*>(QStringLiteral("home.readinessPill")),
                                   *view);
            };
            EXPECT_TRUE(test::waitUntil([&] { return unfit().isEmpty(); }))
                << unfit().join(QStringLiteral("; ")).toStdString() << " at " << at;
            saveScreenshot(*view, QStringLiteral("main-") + QLatin1String(values.name));
            QPushButton* modelCard = sidebar.modelCard();
            // The model's title is the first one-line label in the card. value(0) gives null when
            // the list is empty, and the helper's first assertion then reports it.
            expectWholeOrNamed(modelCard->findChildren<OneLineLabel*>().value(0),
                               StatusSidebarPresentation::sidebarModelTitle(model), modelCard, at);
            expectWholeOrNamed(sidebar.accountCard()->findChild<OneLineLabel*>(), account,
                               sidebar.accountCard(), at);
            EXPECT_EQ(sidebar.accountCard()->accessibleName(), account);
            // The footer's model line stands on no card, so null is passed and just the line's own
            // tool tip is checked.
            expectWholeOrNamed(
                view->footer()->findChild<OneLineLabel*>(QStringLiteral("footerModel")), model,
                nullptr, at);
            // The footer's title gives way to no model name.
            const auto* title =
                view->footer()->findChild<OneLineLabel*>(QStringLiteral("footerReadinessTitle"));
            ASSERT_NE(title, nullptr);
            EXPECT_FALSE(title->isCut()) << title->text().toStdString() << " at " << at;
            EXPECT_TRUE(visibleTexts(sidebar).contains(
                StatusSidebarPresentation::sidebarHotkeyTitle(values.mode)))
                << visibleTexts(sidebar).join('|').toStdString();
            EXPECT_TRUE(visibleTexts(sidebar).contains(
                QStringLiteral("Press Ctrl+Shift+Alt+Super+Space to start")))
                << visibleTexts(sidebar).join('|').toStdString();
            EXPECT_TRUE(
                visibleTexts(*view->footer()).contains(controller->hotkey().displayString()))
                << visibleTexts(*view->footer()).join('|').toStdString();
        }
    }
}

// Each tab as a new user first sees it, its header and its empty states, and every step of the
// first-run wizard show every text whole or wrapped, at the usual size and at the least the
// main window allows.
TEST_F(RezurorMainViewTest, EveryTabAndEveryWizardStepFitAtTheUsualAndTheLeastSize)
{
    // The wizard is left uncompleted so that its steps can be seen; a second view further down
    // shows the tabs without it.
    auto view = makeView(false);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QWidget* wizard = view->permissionSetupWizard();
    ASSERT_NE(wizard, nullptr);
    for (const QSize size : windowSizes()) {
        view->resize(size);
        ASSERT_TRUE(test::waitUntil([&] { return view->size() == size; }));
        const std::string at =
            QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString();
        ASSERT_TRUE(wizard->isVisible());
        // Every step of the wizard, as Next and Skip for Now lead through them.
        for (int step = 0; step < 7; ++step) {
            // Looked at once the wizard and its step's card have faded in.
            const auto shown = [](const QWidget* widget) {
                const auto* fade =
                    widget ? qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect())
                           : nullptr;
                return widget && (!fade || fade->opacity() >= 1.0);
            };
            // Several cards can exist while one step gives way to the next, so the visible one is
            // picked out anew on each poll.
            const auto shownCard = [&]() -> const QWidget* {
                for (const QWidget* card :
                     wizard->findChildren<QWidget*>(QStringLiteral("permissionSetupWizard.card")))
                    if (card->isVisible())
                        return card;
                return nullptr;
            };
            ASSERT_TRUE(test::waitUntil([&] { return shown(wizard) && shown(shownCard()); }));
            EXPECT_TRUE(test::waitUntil([&] { return unfitLabels(*wizard, *view).isEmpty(); }))
                << unfitLabels(*wizard, *view).join(QStringLiteral("; ")).toStdString() << " at "
                << at << ", step " << step + 1;
            saveScreenshot(*view, QStringLiteral("wizard-step%1").arg(step + 1));
            // Null means that no button leads further, which ends the walk; the count of seven in
            // the loop is the upper limit.
            QAbstractButton* next = test::wizardStepForward(*wizard);
            if (!next)
                break;
            next->click();
        }
    }
    // The first view is destroyed before the second is made. makeView() then completes the wizard,
    // so the tabs are looked at with nothing in front of them.
    view.reset();
    view = makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    for (const QSize size : windowSizes()) {
        view->resize(size);
        ASSERT_TRUE(test::waitUntil([&] { return view->size() == size; }));
        // Not each tab needs a page title, so the titles found are counted. The lower limit of
        // three at the end shows that the name used for the lookup is still the right one.
        int headers = 0;
        for (const ContentTab tab : allContentTabs()) {
            view->navigation().selectTab(tab);
            const auto* title =
                shownContent(*view)->findChild<QLabel*>(QStringLiteral("pageTitle"));
            if (title)
                ++headers;
            // The whole panel as a new user first sees it: its header and its empty states.
            QWidget& panel = *shownContent(*view);
            const std::string at =
                toRawValue(tab).toStdString() + " at " +
                QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString();
            // Labels may still be waiting for their layout after the resize and the change of tab,
            // so the fit is polled. The search runs once more for the message, which names the
            // labels that still do not fit.
            EXPECT_TRUE(test::waitUntil([&] { return unfitLabels(panel, *view).isEmpty(); }))
                << unfitLabels(panel, *view).join(QStringLiteral("; ")).toStdString() << " in "
                << at;
            saveScreenshot(*view, QStringLiteral("tab-") + toRawValue(tab));
        }
        EXPECT_GE(headers, 3) << "the panels' headers were not found";
    }
}

TEST(WorkbenchFooterTest, StatusDotColourByTone)
{
    // The second argument makes no difference to the ready tone, but it does change the colour of
    // inProgress.
    EXPECT_EQ(WorkbenchFooter::statusColor(ReadinessTone::ready, false),
              WorkbenchFooter::statusColor(ReadinessTone::ready, true));
    EXPECT_NE(WorkbenchFooter::statusColor(ReadinessTone::inProgress, true),
              WorkbenchFooter::statusColor(ReadinessTone::inProgress, false));
    // These two tones share one colour, so the dot alone does not tell them apart; the footer's
    // text has to.
    EXPECT_EQ(WorkbenchFooter::statusColor(ReadinessTone::readyWithCaveats, false),
              WorkbenchFooter::statusColor(ReadinessTone::needsAttention, false));
    // The one colour fixed by value: inProgress with the second argument true is this red.
    EXPECT_EQ(WorkbenchFooter::statusColor(ReadinessTone::inProgress, true).name().toStdString(),
              "#ff3b30");
}

} // namespace
} // namespace rezuror
