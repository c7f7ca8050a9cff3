// Every screen of the main window, the meeting window and the recording panel, drawn on the
// test desktop at 1200x800 in each look (the light palette, the dark palette, and the desktop's
// font at 1.25 times its size). Each screen is kept as a PNG under the build's screenshots
// folder for a person to look at, and fails on what a person should never see: a text cut
// short without its whole text in its tool tip, a widget drawn outside the one that holds it,
// and internal identifiers or words of another platform.
#include "delivery/UserDefaultsClipboardHistoryStore.h"
#include "meetings/FileSystemSessionNotesDraftStore.h"
#include "meetings/MeetingSessionCoordinator.h"
#include "platform/pasteboard/InMemoryPasteboard.h"
#include "support/EventLoopWait.h"
#include "support/TestServices.h"
#include "support/WidgetLookup.h"
#include "ui/ComposedControllerFixture.h"
#include "ui/MeetingSessionWindowView.h"
#include "ui/UnlinkedWorkspaces.h"
#include "ui/home/OneLineLabel.h"
#include "ui/kit/ZanCalmAppearance.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmStyle.h"
#include "ui/kit/ZanIcon.h"
#include "ui/recording/RecordingWindowFonts.h"
#include "ui/recording/RecordingWindowGeometry.h"
#include "ui/recording/RecordingWindowOverlayView.h"
#include "ui/recording/RecordingWindowOverlayViewModel.h"
#include "ui/settings/SettingsSection.h"
#include "ui/workbench/ContentTab.h"
#include "ui/workbench/RezurorMainView.h"
#include "ui/workbench/WorkbenchFooter.h"
#include "ui/workbench/WorkbenchNavigation.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>

#include <functional>
#include <memory>
#include <type_traits>

namespace rezuror {
namespace {

using namespace std::chrono_literals;
using test::UnlinkedWorkspaces;

// A look: the palette the kit draws in and the scale of the desktop's font.
struct Look {
    // Used twice: as the subfolder the look's pictures are saved in and as the suffix of the
    // test's name. It must therefore be unique among the looks and hold only characters that
    // GoogleTest accepts in a test name.
    const char* name;
    ZanCalmAppearance::Scheme scheme;
    // SetUp() multiplies the application font's point size by this, so 1.0 leaves the desktop's
    // font as it is and 1.25 turns 10 points into 12.5.
    double fontScale;
};

// The texts no person should read, each with what it is.
struct ForbiddenText {
    // Goes into the failure line after the word "shows", so it is worded as a noun phrase with its
    // article.
    const char* what;
    QRegularExpression pattern;
};

// The patterns are built on the first call and kept for the whole run. problemsOn() tries them on
// several texts of each widget and is polled while a screen settles, so compiling them anew each
// time would be wasteful.
const std::vector<ForbiddenText>& forbiddenTexts()
{
    static const std::vector<ForbiddenText> texts = [] {
        const auto words = [](const char* pattern) {
            return QRegularExpression(QString::fromLatin1(pattern),
                                      QRegularExpression::CaseInsensitiveOption);
        };
        // The patterns are kept narrow so that ordinary sentences pass. "local:base" matches the
        // route, but "Local: on" does not, because a letter must follow the colon directly. "1
        // minutes" matches the plural rule, while "21 minutes" and "0.1 seconds" do not, because a
        // digit, a point or a comma before the 1 rules the match out.
        return std::vector<ForbiddenText>{
            {"a transcription route", words(R"(\b(local|cloud):[a-z])")},
            {"a model id", words(R"(\bwhisper-(tiny|base|small|medium|large)\b)")},
            {"a model file", words(R"(\.bin\b)")},
            {"an empty value", words(R"(\bnil\b)")},
            {"a singular counted as plural",
             words(
                 R"((^|[^0-9.,])1 (days|hours|minutes|seconds|items|words|terms|commands|dictations|evidences)\b)")},
            {"a folder of another platform", words(R"(\bApp Support\b|~/Library\b)")},
            {"a program of another platform", words(R"(\b(Xcode|Finder)\b)")},
            {"a word of another platform", words(R"(\b(keychain|Bundle ID|CoreML)\b)")},
        };
    }();
    return texts;
}

// Gives a label's text as a person reads it, so that markup neither hides a forbidden word nor
// counts towards the width measured in isCut().
QString plain(const QLabel& label)
{
    // A label left on automatic format counts as rich only if Qt::mightBeRichText says so, which
    // is the same test QLabel applies when it decides how to draw the text.
    if (label.textFormat() == Qt::PlainText ||
        (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(label.text())))
        return label.text();
    return QTextDocumentFragment::fromHtml(label.text()).toPlainText();
}

QString describe(const QWidget& widget)
{
    // The accessible name comes first and the object name second. A widget with neither is
    // described by its class alone, and then its problem lines are harder to trace back to one
    // place.
    QString name = widget.accessibleName();
    if (name.isEmpty())
        name = widget.objectName();
    return QLatin1String(widget.metaObject()->className()) +
           (name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name));
}

// A holder that shows only part of what it holds on purpose: a scroll area's viewport.
bool showsPartOnPurpose(const QWidget& holder)
{
    // A viewport is a direct child of its scroll area, so looking one parent up is enough. Only
    // the viewport is excused: other children of the area, such as its scroll bars, must still lie
    // inside it.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(holder.parentWidget());
    return area && area->viewport() == &holder;
}

// A one-line text that the toolkit or the view cut short: either with an ellipsis that the
// whole text (its accessible name) does not have, or wider than its room.
bool isCut(const QLabel& label)
{
    // This label class answers for itself, so neither the ellipsis nor the width test below is
    // applied to it.
    if (const auto* line = qobject_cast<const OneLineLabel*>(&label))
        return line->isCut();
    const QString shown = plain(label);
    // An ellipsis alone proves nothing, since a text may end in one by design. It counts as a cut
    // only when the accessible name is set and differs from what is shown; otherwise the width
    // test decides.
    if (shown.contains(QChar(0x2026)) && !label.accessibleName().isEmpty() &&
        label.accessibleName() != shown)
        return true;
    // The measured width is that of a single line, so wrapping labels and labels set to rich text
    // are left out. One pixel is allowed for rounding: in a room of 100 pixels a text of 101
    // passes and one of 102 is cut.
    return !label.wordWrap() && label.textFormat() != Qt::RichText &&
           label.fontMetrics().horizontalAdvance(shown) > label.contentsRect().width() + 1;
}

// The room the toolkit leaves on either side of a line edit's text, in pixels.
constexpr int lineEditTextMargin = 2;

// What a person would find wrong on `screen`, one line each.
QStringList problemsOn(QWidget& screen)
{
    QStringList problems;
    // Checks one text against every pattern, so a text that breaks two rules gives two lines. An
    // empty text matches none of them and can be passed without a check.
    const auto report = [&](const QString& text, const QWidget& widget) {
        for (const ForbiddenText& forbidden : forbiddenTexts())
            if (forbidden.pattern.match(text).hasMatch())
                problems << QStringLiteral("%1 shows %2: \"%3\"")
                                .arg(describe(widget), QLatin1String(forbidden.what), text);
    };
    // The search goes through all descendants but does not include the screen itself, so the
    // screen's own name and tool tip are not examined.
    for (QWidget* widget : screen.findChildren<QWidget*>()) {
        // Child windows such as popups are placed in desktop coordinates, so comparing them with
        // their parent's rectangle would mean nothing. Visibility is asked relative to the screen,
        // which leaves out the pages of a stack that are not the current one.
        if (widget->isWindow() || !widget->isVisibleTo(&screen))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            report(plain(*label), *label);
            if (isCut(*label)) {
                const QString whole = label->accessibleName();
                // The accessible name is taken as the whole text, and the tool tip has to equal it
                // exactly. A cut label with no accessible name is always reported, because there
                // is nothing to hold the tool tip against.
                if (label->toolTip().isEmpty() || label->toolTip() != whole || whole.isEmpty())
                    problems << QStringLiteral("%1 is cut to \"%2\" without its whole text in "
                                               "its tool tip (tool tip \"%3\")")
                                    .arg(describe(*label), plain(*label), label->toolTip());
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            report(button->text(), *button);
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            // The placeholder is checked even while typed text covers it, because it comes back as
            // soon as the field is emptied.
            report(field->placeholderText(), *field);
            report(field->text(), *field);
            // An empty field shows its placeholder, which the toolkit cuts at the field's edge.
            const QMargins margins = field->textMargins();
            // For example, a content width of 200 with text margins of 8 on each side leaves 200 -
            // 8 - 8 - 4 = 180 pixels for the placeholder.
            const int room = field->contentsRect().width() - margins.left() - margins.right() -
                             2 * lineEditTextMargin;
            // Only the placeholder is measured. Text in the field may be wider than the field,
            // since a line edit scrolls it with the cursor.
            if (field->text().isEmpty() && !field->placeholderText().isEmpty() &&
                field->fontMetrics().horizontalAdvance(field->placeholderText()) > room)
                problems << QStringLiteral("%1 cuts its placeholder \"%2\"")
                                .arg(describe(*field), field->placeholderText());
        }
        // These two are checked for every kind of widget, since a screen reader speaks the name
        // and hovering shows the tip even where nothing is written on the widget.
        report(widget->accessibleName(), *widget);
        report(widget->toolTip(), *widget);
        QWidget* holder = widget->parentWidget();
        // A widget's geometry is in its parent's coordinates, so it is compared with the parent's
        // own rectangle, grown by one pixel on each side. A child at x = -1 passes, and one at x =
        // -2 is reported.
        if (holder && !showsPartOnPurpose(*holder) &&
            !holder->rect().adjusted(-1, -1, 1, 1).contains(widget->geometry()))
            problems << QStringLiteral("%1 lies outside %2 (%3,%4 %5x%6 in %7x%8)")
                            .arg(describe(*widget), describe(*holder))
                            .arg(widget->x())
                            .arg(widget->y())
                            .arg(widget->width())
                            .arg(widget->height())
                            .arg(holder->width())
                            .arg(holder->height());
    }
    // A widget whose text, accessible name and tool tip are the same would otherwise give the same
    // line three times.
    problems.removeDuplicates();
    return problems;
}

// Runs each test once per look. SetUp() puts the look on the whole application before any view
// exists, makeView() builds the main window in it, and look() judges and saves what is on show.
// The style, the font and the scheme belong to the process rather than to a test, which is why
// TearDown() puts the last two back.
class ScreensTest : public test::ComposedControllerFixture,
                    public testing::WithParamInterface<Look> {
protected:
    // The controller is left for the tests to make, so that a test can fill the stores first, as
    // the one with history does. makeView() makes it where a test has not.
    ScreensTest() : ComposedControllerFixture(AtSetUp::leaveController) {}

    void SetUp() override
    {
        REZUROR_REQUIRE_DISPLAY();
        ComposedControllerFixture::SetUp();
        // The program's look of the toolkit's own controls, as it installs it at start.
        if (!qobject_cast<ZanCalmStyle*>(QApplication::style()))
            QApplication::setStyle(new ZanCalmStyle);
        // One folder per look keeps pictures of the same name apart, since every look draws the
        // same screens.
        folder = QDir(QStringLiteral(REZUROR_SCREENSHOTS_DIR))
                     .filePath(QString::fromLatin1(GetParam().name));
        ASSERT_TRUE(QDir().mkpath(folder));
        // Remembered before scaling so that TearDown() can restore it. Without that the scale
        // would build up from test to test in the large look: 10 points, then 12.5, then more than
        // 15.
        desktopFont = QApplication::font();
        QFont scaled = desktopFont;
        scaled.setPointSizeF(desktopFont.pointSizeF() * GetParam().fontScale);
        QApplication::setFont(scaled);
        ZanCalmAppearance::shared().setScheme(GetParam().scheme);
    }
    // The scheme and the font outlive the test, so they are put back once the base fixture has
    // finished. The scheme always returns to light, whichever look was being drawn.
    void TearDown() override
    {
        ComposedControllerFixture::TearDown();
        ZanCalmAppearance::shared().setScheme(ZanCalmAppearance::Scheme::light);
        QApplication::setFont(desktopFont);
    }
    // The view is built on the controller, the updater and the stores of the fixture, so it has to
    // be gone before they are.
    void releaseViews() override { view.reset(); }

    void makeView(bool wizardCompleted)
    {
        // An earlier view is destroyed before a new one is built, so two main windows never stand
        // over the same controller.
        view.reset();
        if (!controller)
            makeController();
        // Passing false does not undo a wizard that is already complete; it only leaves the
        // controller's state alone. The test of the wizard's steps relies on a fresh controller
        // for that.
        if (wizardCompleted && !controller->permissionSetupWizardProgress().isCompleted)
            controller->completePermissionSetupWizard();
        view = std::make_unique<RezurorMainView>(
            WorkbenchInputs{*controller, *updater, pasteboard, defaults, [] { return true; }, false,
                            [] {
                                return std::optional<QString>();
                            }});
        view->resize(1200, 800);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Under X11 the window manager may apply a size after the window is first exposed. Waiting
        // for the exact size keeps the pictures comparable and stops the layout from being judged
        // at another width.
        ASSERT_TRUE(test::waitUntil([&] { return view->size() == QSize(1200, 800); }));
    }

    // The scrolled areas of the page the main window shows that its floating footer covers.
    QStringList coveredByTheFooter() const
    {
        QStringList covered;
        if (!view || !view->isVisible())
            return covered;
        // Every rectangle here is mapped into the main window's coordinates, because the footer
        // and the scroll areas have different parents and their own positions cannot be compared.
        const QRect footer(view->footer()->mapTo(view.get(), QPoint(0, 0)), view->footer()->size());
        // The page is found by its object name, so renaming that widget breaks this check. Scroll
        // areas outside it are not examined.
        auto* content = view->findChild<QWidget*>(QStringLiteral("workbenchContent"));
        for (QAbstractScrollArea* area : content->findChildren<QAbstractScrollArea*>()) {
            if (!area->isVisibleTo(view.get()))
                continue;
            // What of the area shows: its holders clip the part scrolled out of their view.
            QRect shown(area->viewport()->mapTo(view.get(), QPoint(0, 0)),
                        area->viewport()->size());
            // Take a viewport from y = 100 that is 900 high, inside a holder from y = 100 that is
            // 600 high: only 100 to 699 can be seen, so a footer starting at 740 does not cover
            // it. Without the clipping the area would wrongly seem to reach 999.
            for (QWidget* holder = area->parentWidget(); holder && holder != view.get();
                 holder = holder->parentWidget())
                shown &= QRect(holder->mapTo(view.get(), QPoint(0, 0)), holder->size());
            // An area scrolled fully out of sight has been clipped to a null rectangle, which
            // intersects nothing and so is not reported.
            if (shown.intersects(footer))
                covered << QStringLiteral("the footer covers %1").arg(describe(*area));
        }
        return covered;
    }

    // Waits until `screen` shows nothing wrong (a layout may take a few turns of the event
    // loop to settle), keeps its picture and reports what stayed wrong.
    void look(QWidget& screen, const QString& name)
    {
        QApplication::processEvents();
        // The footer is part of the main window, so its check is added only when that window is
        // the screen being looked at.
        const auto problems = [&] {
            return problemsOn(screen) +
                   (&screen == view.get() ? coveredByTheFooter() : QStringList());
        };
        // The result of the wait is not used: running out of time is no failure by itself, and the
        // check at the end then names what is still wrong. A screen that is already in order does
        // not spend the two seconds.
        test::waitUntil([&] { return problems().isEmpty(); }, 2s);
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        // The picture is saved before the problems are judged, so a failing screen leaves one to
        // look at too. Both checks let the test go on, and the remaining screens are still drawn.
        EXPECT_TRUE(screen.grab().save(path)) << path.toStdString();
        const QStringList found = problems();
        EXPECT_TRUE(found.isEmpty()) << name.toStdString() << " (" << path.toStdString() << "):\n  "
                                     << found.join(QStringLiteral("\n  ")).toStdString();
    }

    void storeHistory()
    {
        const QDateTime now = QDateTime::currentDateTime();
        QList<ClipboardHistoryEntry> entries;
        // The last entry is a single word, so a count beside it that read "1 words" would be
        // caught by the forbidden texts.
        const QStringList texts{
            QStringLiteral("Let's move the design review to Thursday afternoon."),
            QStringLiteral("Please send the quarterly numbers before the call."),
            QStringLiteral("Remember to water the plants."), QStringLiteral("One")};
        // The entries are 0, 1, 2 and 3 minutes old, newest first, and only the first one has its
        // last field set.
        for (int i = 0; i < texts.size(); ++i)
            entries.append({QUuid::createUuid(), texts[i], DictationProcessingMode::offline,
                            now.addSecs(-60 * i), i == 0});
        UserDefaultsClipboardHistoryStore(defaults).saveClipboardHistoryEntries(entries);
    }

    QString folder;
    QFont desktopFont;
    // Stands in for the desktop's clipboard in the main window and the recording panel. It is
    // declared before the view, so it is destroyed after it.
    platform::InMemoryPasteboard pasteboard;
    std::unique_ptr<RezurorMainView> view;
};

TEST_P(ScreensTest, TheFirstRunWizardsSteps)
{
    makeView(false);
    QWidget* wizard = view->permissionSetupWizard();
    ASSERT_NE(wizard, nullptr);
    // Seven is an upper bound that keeps the walk from going on without end. The loop leaves
    // earlier, at the first step for which no button leading forward is found.
    for (int step = 1; step <= 7; ++step) {
        ASSERT_TRUE(test::waitUntil([&] { return wizard->isVisible(); }));
        // The step is drawn before its button is looked up, so the last step gets its picture too.
        look(*view, QStringLiteral("wizard-step%1").arg(step));
        QAbstractButton* next = test::wizardStepForward(*wizard);
        if (!next)
            break;
        next->click();
    }
}

TEST_P(ScreensTest, EachTabAndEachSettingsSectionOfANewUser)
{
    makeView(true);
    // The raw value of the tab becomes part of the file's name, so two tabs with the same value
    // would overwrite each other's picture.
    for (const ContentTab tab : allContentTabs()) {
        view->navigation().selectTab(tab);
        look(*view, QStringLiteral("tab-") + toRawValue(tab));
    }
    for (const SettingsSection section : allSettingsSections()) {
        view->navigation().openSettingsSection(section);
        ASSERT_TRUE(test::waitUntil([&] { return view->navigation().isSettingsPresented(); }));
        look(*view, QStringLiteral("settings-") + toRawValue(section));
    }
    // The settings are closed first so that the command palette is drawn over the workbench and
    // not over the last section.
    view->navigation().dismissSettings();
    view->navigation().openCommands();
    ASSERT_TRUE(test::waitUntil([&] { return view->commandPalette()->isVisible(); }));
    look(*view, QStringLiteral("command-palette"));
}

// The brand stands where the accessibility tree names it, drawn (not an empty square), and the
// settings section list's icons are drawn at a size that reads in the kit's text colours.
TEST_P(ScreensTest, TheBrandIsDrawnAndTheSectionIconsRead)
{
    makeView(true);
    auto* brand = view->findChild<QLabel*>(QStringLiteral("sidebarBrandLogo"));
    ASSERT_NE(brand, nullptr);
    EXPECT_EQ(brand->accessibleName(), QStringLiteral("rezuror"));
    const QImage drawn = brand->grab().toImage();
    // The top left pixel is taken as the ground, and each pixel of another colour counts as ink.
    // This needs a corner that the drawing leaves free.
    const QRgb ground = drawn.pixel(0, 0);
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            inked += drawn.pixel(x, y) != ground ? 1 : 0;
    // More than a twentieth of the square must be inked: of 40x40 = 1600 pixels, at least 81.
    EXPECT_GT(inked, drawn.width() * drawn.height() / 20) << "the brand's square is empty";

    view->navigation().openSettingsSection(SettingsSection::general);
    ASSERT_TRUE(test::waitUntil([&] { return view->navigation().isSettingsPresented(); }));
    // Read after SetUp() has chosen the scheme, so these are the text colours of the look under
    // test.
    const QColor ink[] = {ZanCalmDesign::Palette::textPrimary(),
                          ZanCalmDesign::Palette::textSecondary()};
    int icons = 0;
    for (const SettingsSection section : allSettingsSections()) {
        auto* row =
            view->findChild<QWidget*>(QStringLiteral("settingsSection_") + toRawValue(section));
        // A section without a row in the list is passed over. The count after the loop keeps the
        // test from passing when no row is found at all.
        if (!row)
            continue;
        for (const ZanIcon* icon : row->findChildren<ZanIcon*>()) {
            ++icons;
            EXPECT_GE(icon->iconSize(), 16) << toRawValue(section).toStdString();
            EXPECT_LE(icon->iconSize(), 20) << toRawValue(section).toStdString();
            // The colour comes from the palette role the icon draws with. Pixels would not do,
            // since smoothed edges blend the ink with the ground.
            const QColor colour = icon->palette().color(icon->foregroundRole());
            EXPECT_TRUE(colour == ink[0] || colour == ink[1])
                << toRawValue(section).toStdString() << " is drawn in "
                << colour.name().toStdString();
        }
    }
    EXPECT_GE(icons, 10) << "the section list's icons were not found";
}

// The toolkit's own pickers, switches and scroll bars in the settings are drawn in the kit's
// colours of the look (the platform style drew them in its own light greys whatever the
// palette): a picker on the kit's button surface, a switch's track in the kit's off colour
// or its accent, a scroll bar's handle in the kit's quiet ink.
TEST_P(ScreensTest, ThePickersSwitchesAndScrollBarsOfTheSettingsAreTheKits)
{
    makeView(true);
    QComboBox* picker = nullptr;
    QCheckBox* toggle = nullptr;
    QScrollBar* bar = nullptr;
    // Returns the widget already found, or else the first visible one that the given test accepts.
    // The type of the pointer passed in selects the widget class, so one helper serves all three
    // searches.
    const auto firstShown = [&](auto* found, auto accepts) {
        using Widget = std::remove_pointer_t<decltype(found)>;
        if (found)
            return found;
        for (Widget* widget : view->findChildren<Widget*>())
            if (widget->isVisibleTo(view.get()) && accepts(*widget))
                return widget;
        // The cast gives this return the same type as the two above, which a lambda with a deduced
        // return type requires.
        return static_cast<Widget*>(nullptr);
    };
    for (const SettingsSection section : allSettingsSections()) {
        view->navigation().openSettingsSection(section);
        ASSERT_TRUE(test::waitUntil([&] { return view->navigation().isSettingsPresented(); }));
        // Lets the newly opened section lay itself out, since a scroll bar has no range until its
        // content has a size.
        QApplication::processEvents();
        // Editable boxes are left out because a line edit covers most of their surface.
        picker = firstShown(picker, [](const QComboBox& box) { return !box.isEditable(); });
        toggle = firstShown(toggle, [](const QCheckBox&) { return true; });
        // Only a bar with something to scroll has a handle worth sampling, and the least height
        // leaves room for it.
        bar = firstShown(bar, [](const QScrollBar& shown) {
            return shown.orientation() == Qt::Vertical && shown.maximum() > shown.minimum() &&
                   shown.height() > 80;
        });
        if (picker && toggle && bar)
            break;
    }
    ASSERT_NE(picker, nullptr) << "no picker in the settings";
    ASSERT_NE(toggle, nullptr) << "no switch in the settings";
    ASSERT_NE(bar, nullptr) << "no scroll bar in the settings";

    // The pixel is read near the left edge at half height, away from the text in the middle.
    // Colours are compared by name here and below, so a failure prints them as "#rrggbb".
    const QImage pickerShot = picker->grab().toImage();
    EXPECT_EQ(QColor(pickerShot.pixel(3, pickerShot.height() / 2)).name(),
              ZanCalmDesign::Palette::surfaceStrong().name())
        << "the picker's surface";

    QStyleOptionButton button;
    button.initFrom(toggle);
    const QRect indicator =
        toggle->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &button, toggle);
    const QImage toggleShot = toggle->grab().toImage();
    // The knob sits at the right when the switch is on and at the left when it is off, so the
    // sample is taken at the other end. With an indicator from x = 0 to 35 that is x = 4 when on
    // and x = 31 when off.
    const bool on = toggle->isChecked();
    // The track's end away from the knob.
    const QPoint track(on ? indicator.left() + 4 : indicator.right() - 4, indicator.center().y());
    EXPECT_EQ(QColor(toggleShot.pixel(track)).name(),
              (on ? ZanCalmStyle::switchOnColour() : ZanCalmStyle::switchOffColour()).name())
        << "the switch's track (" << (on ? "on" : "off") << ")";

    // The option is filled by hand because QScrollBar's own method for it is protected. The style
    // works out the handle from the range, the position and the page step, so a field left out
    // would put the sample beside the handle.
    QStyleOptionSlider slider;
    slider.initFrom(bar);
    slider.orientation = bar->orientation();
    slider.minimum = bar->minimum();
    slider.maximum = bar->maximum();
    slider.sliderPosition = bar->sliderPosition();
    slider.sliderValue = bar->value();
    slider.singleStep = bar->singleStep();
    slider.pageStep = bar->pageStep();
    slider.subControls = QStyle::SC_All;
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &slider,
                                                      QStyle::SC_ScrollBarSlider, bar);
    const QImage barShot = bar->grab().toImage();
    EXPECT_EQ(QColor(barShot.pixel(handle.center())).name(),
              ZanCalmStyle::scrollHandleColour(false).name())
        << "the scroll bar's handle";

    // The picker's list opens in the kit's colours of the look, as the picker itself shows:
    // an entry that is not the current one lies on the kit's field ground.
    ASSERT_GE(picker->count(), 2);
    picker->showPopup();
    QAbstractItemView* list = picker->view();
    ASSERT_TRUE(test::waitUntil([&] { return list->isVisible(); })) << "the list did not open";
    // The current entry may be highlighted, so another one is sampled: row 1 if row 0 is current,
    // otherwise row 0. This is why at least two entries are required above.
    const int row = picker->currentIndex() == 0 ? 1 : 0;
    // Clipped to the viewport because a long list can have the row scrolled out of sight, and a
    // pixel outside the grabbed image cannot be read.
    const QRect entry =
        list->visualRect(picker->model()->index(row, picker->modelColumn())) &
        list->viewport()->rect();
    ASSERT_FALSE(entry.isEmpty()) << "the entry is not in the list's view";
    // The viewport is grabbed rather than the list, because visualRect() answers in the viewport's
    // coordinates. The sample lies near the entry's right edge, clear of a short text.
    const QImage listShot = list->viewport()->grab().toImage();
    const QColor ground = QColor(listShot.pixel(entry.right() - 3, entry.center().y()));
    picker->hidePopup();
    EXPECT_EQ(ground.name().toStdString(),
              picker->palette().color(QPalette::Base).name().toStdString())
        << "the picker's list";
    // The check above would also pass if the palette itself had stayed light in the dark look.
    // This one ties the colour to the look: its lightness must be below one half in the dark look
    // and only there.
    EXPECT_EQ(ground.lightnessF() < 0.5, GetParam().scheme == ZanCalmAppearance::Scheme::dark)
        << "the picker's list is drawn " << ground.name().toStdString();
}

TEST_P(ScreensTest, HomeAndClipboardWithHistory)
{
    // The history is written before the controller is made, so it is already there when the
    // controller starts. makeView() then keeps this controller.
    storeHistory();
    makeController();
    makeView(true);
    view->navigation().selectTab(ContentTab::home);
    look(*view, QStringLiteral("home-with-history"));
    view->navigation().selectTab(ContentTab::clipboard);
    look(*view, QStringLiteral("clipboard-with-history"));
}

TEST_P(ScreensTest, TheMeetingWindowOverTheController)
{
    makeController();
    // The locals are destroyed in reverse order: the window first, then the coordinator it refers
    // to, then the workspaces and the drafts folder the coordinator works with.
    QTemporaryDir drafts;
    UnlinkedWorkspaces workspaces;
    MeetingSessionCoordinator coordinator{
        std::make_shared<FileSystemSessionNotesDraftStore>(drafts.path()),
        std::make_shared<NoOpMeetingWindowPresenter>(), workspaces, 50ms};
    // The callback reads the fixture's controller each time it is called, so the controller has to
    // be made first and must outlive the window.
    MeetingSessionWindowView meeting{coordinator, {}, {}, [this] {
                                         return controller->liveMeetingSessionMetadata();
                                     }};
    meeting.render();
    meeting.resize(1200, 800);
    meeting.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meeting));
    look(meeting, QStringLiteral("meeting-window"));
}

TEST_P(ScreensTest, TheRecordingPanelInItsStates)
{
    using Style = RecordingWindowStyle;
    using Phase = RecordingWindowPhase;
    struct PanelState {
        const char* name;
        Style style;
        Phase phase;
        RecordingLiveFeedbackState feedback;
        RecordingWindowContent content;
    };
    // The "transcribing" and "result" states share style and phase and differ only in their
    // content, which is empty in the one and a finished sentence in the other.
    const std::vector<PanelState> states{
        {"ready", Style::classic, Phase::ready, {}, RecordingWindowContent::dictation({})},
        {"recording",
         Style::classic,
         Phase::recording,
         {true, 75.9, 0.42},
         RecordingWindowContent::dictation({})},
        {"transcribing",
         Style::classic,
         Phase::transcribing,
         {},
         RecordingWindowContent::dictation({})},
        {"result",
         Style::classic,
         Phase::transcribing,
         {},
         RecordingWindowContent::dictation(QStringLiteral("Meet me at noon."))},
        {"mini-recording-one-word",
         Style::mini,
         Phase::recording,
         {true, 8, 0.5},
         RecordingWindowContent::dictation(QStringLiteral("hello"))},
        {"mini-transcribing",
         Style::mini,
         Phase::transcribing,
         {},
         RecordingWindowContent::dictation({})},
    };
    for (const PanelState& state : states) {
        // Each state gets a fresh model and panel, so nothing carries over from the state before.
        // The model is declared first because the panel refers to it and must be destroyed before
        // it.
        RecordingWindowOverlayViewModel model;
        RecordingWindowOverlayView panel(model, &pasteboard);
        // The state is set after the panel is built, so the panel has to follow the model's
        // changes and cannot merely read it once at the start.
        model.setStyle(state.style);
        model.setPhase(state.phase);
        model.setFeedback(state.feedback);
        model.setContent(state.content);
        // As large as the program makes it for the desktop's font.
        panel.resize(
            (RecordingWindowGeometry::panelSize(state.style, state.phase, state.content, 15) *
             RecordingWindowFonts::scale())
                .toSize());
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        look(panel, QStringLiteral("recording-") + QLatin1String(state.name));
    }
}

// The large look keeps the light palette, so a problem found only there comes from the font's
// size. The last argument names each run after its look, as in
// Looks/ScreensTest.HomeAndClipboardWithHistory/dark.
INSTANTIATE_TEST_SUITE_P(Looks, ScreensTest,
                         testing::Values(Look{"light", ZanCalmAppearance::Scheme::light, 1.0},
                                         Look{"dark", ZanCalmAppearance::Scheme::dark, 1.0},
                                         Look{"large", ZanCalmAppearance::Scheme::light, 1.25}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rezuror
