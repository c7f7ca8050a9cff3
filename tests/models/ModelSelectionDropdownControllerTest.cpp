/*
 * Drives the model picker through real widgets: a fixture shows a window with a button, opens the
 * picker under that button with three selections, and records in `chosen` what the callback hands
 * back. The tests then send mouse and hover events and check the list's geometry, its rows, its
 * tooltip and when it closes. Positions are compared in global coordinates, so the window has to
 * be exposed before anything is opened.
 */
#include "ui/models/ModelSelectionDropdownController.h"
#include "ui/models/ModelSelectionListView.h"
#include "ui/models/ModelSelectionRowView.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace rezuror {
namespace {

using Selection = TranscriptionModelSelection;

// The picker is opened with these three in this order, so row 0 is `tiny`, row 1 is `base` and row
// 2 is `nova3` in the tests below.
const Selection tiny = Selection::offline("whisper-tiny-en");
const Selection base = Selection::offline("whisper-base-en");
const Selection nova3 = Selection::cloud(CloudSTTProvider::deepgram, CloudSTTModel::deepgramNova3);

class ModelPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setGeometry(100, 100, 600, 400);
        auto* layout = new QVBoxLayout(&window);
        button = new QPushButton("Whisper Tiny (English) - local", &window);
        layout->addWidget(button, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        picker.onSelect = [this](const Selection& selection) {
            chosen.push_back(selection);
        };
    }

    // Maps the button's corner to the screen, because the panels are top-level widgets whose frame
    // geometry is global too.
    QRect anchor() const { return QRect(button->mapToGlobal(QPoint(0, 0)), button->size()); }

    // The three callbacks make the rows differ on purpose: `base` has no description, which the
    // tooltip test relies on, and the cloud selection alone gets an icon. Pending events are
    // processed at the end so that layout and show events are handled before a test measures
    // anything.
    void open(std::optional<Selection> current = tiny)
    {
        QPixmap logo(18, 18);
        logo.fill(Qt::red);
        picker.show(
            anchor(), &window, {tiny, base, nova3}, current,
            [](const Selection& s) {
                return s.isCloud() ? QString("Nova 3 - Deepgram") : s.modelID() + " - local";
            },
            [](const Selection& s) -> std::optional<QString> {
                if (s == base) {
                    return std::nullopt;
                }
                return s.isCloud() ? QString("Deepgram's latest general-purpose model.")
                                   : QString("On-device model. Good, Fastest.");
            },
            [logo](const Selection& s) -> std::optional<QIcon> {
                return s.isCloud() ? std::optional(QIcon(logo)) : std::nullopt;
            });
        QApplication::processEvents();
    }

    // Counts visible top-level widgets besides the fixture's window, so a tooltip on screen would
    // count as well as a list.
    int visiblePanels() const
    {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget != &window && widget->isVisible()) {
                ++count;
            }
        }
        return count;
    }

    QWidget window;
    // Owned by `window` as its child. `picker` is declared after `window` and is therefore
    // destroyed before it.
    QPushButton* button = nullptr;
    ModelSelectionDropdownController picker;
    std::vector<Selection> chosen;
};

TEST_F(ModelPickerTest, HangsUnderItsAnchorWithOneRowPerSelection)
{
    open();
    ASSERT_TRUE(picker.isOpen());
    QWidget* list = picker.listPanel();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->frameGeometry().left(), anchor().left());
    // `QRect::bottom()` is the last row inside the rectangle, hence the extra 1 before the gap of
    // 4. A button at y 100 with height 24 has bottom 123, so the list starts at 128.
    EXPECT_EQ(list->frameGeometry().top(), anchor().bottom() + 1 + 4);
    EXPECT_GE(list->width(), 340);

    // What is drawn: a card with content where the panel stands.
    const QImage shot = list->grab().toImage();
    // A grab is measured in device pixels: at a ratio of 2, a list 340 wide yields an image 680
    // wide.
    EXPECT_EQ(shot.size(), list->size() * list->devicePixelRatio());
    EXPECT_NE(shot.pixelColor(shot.width() / 2, shot.height() / 2).alpha(), 0);

    const auto rows = picker.listView()->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->option(), tiny);
    EXPECT_TRUE(rows[0]->isSelected());
    EXPECT_NE(rows[0]->findChild<QLabel*>("checkmark"), nullptr);
    EXPECT_EQ(rows[1]->findChild<QLabel*>("checkmark"), nullptr);
    EXPECT_EQ(rows[0]->findChild<QLabel*>("displayName")->text(), "whisper-tiny-en - local");
    EXPECT_NE(rows[0]->findChild<QLabel*>("desktopcomputer"), nullptr)
        << "offline rows have no provider logo";
    EXPECT_NE(rows[2]->findChild<QLabel*>("providerIcon"), nullptr);
    EXPECT_LT(rows[0]->geometry().top(), rows[1]->geometry().top());
}

TEST_F(ModelPickerTest, ClickingARowCallsBackAndCloses)
{
    open();
    auto* row = picker.listView()->rows()[2];
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], nova3);
    EXPECT_FALSE(picker.isOpen());
    EXPECT_FALSE(picker.isMonitoringClicks());

    // Opened again with `tiny` as the current selection, so row 0 is the one already selected.
    open();
    auto* current = picker.listView()->rows()[0];
    QTest::mouseClick(current, Qt::LeftButton, {}, current->rect().center());
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1], tiny) << "the current selection is still handed back";
    EXPECT_FALSE(picker.isOpen());
}

TEST_F(ModelPickerTest, OpeningTwiceLeavesOneListAndAClickOutsideClosesIt)
{
    open();
    open();
    QApplication::processEvents();
    EXPECT_EQ(visiblePanels(), 1);

    int presses = 0;
    // `pressed` is not emitted for a right press, so the first press closes the list and leaves
    // the counter at 0. The left press further down brings it to exactly 1.
    QObject::connect(button, &QPushButton::pressed, [&] { ++presses; });
    QTest::mousePress(button, Qt::RightButton, {}, button->rect().center());
    EXPECT_FALSE(picker.isOpen()) << "a right press outside closes it";

    open();
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_FALSE(picker.isOpen());
    EXPECT_EQ(presses, 1) << "the press still reaches the window under it";
    // Releases the button so that it isn't left held down, and shows that an outside click selects
    // nothing.
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_TRUE(chosen.empty());
}

TEST_F(ModelPickerTest, TheTooltipDescribesTheHoveredRowBesideTheList)
{
    open();
    auto rows = picker.listView()->rows();
    // Enter and leave events are sent straight to the row, which makes the hover independent of
    // where the real pointer is.
    QEnterEvent enterBase(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(rows[1], &enterBase);
    QApplication::processEvents();
    EXPECT_FALSE(picker.tooltipPanel()->isVisible()) << "no description, no tooltip";

    rows = picker.listView()->rows();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(rows[1], &leave);
    QEnterEvent enterCloud(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(picker.listView()->rows()[2], &enterCloud);
    QApplication::processEvents();
    QWidget* tooltip = picker.tooltipPanel();
    ASSERT_TRUE(tooltip->isVisible());
    // `right()` is also the last column inside, so 1 is added before the gap of 6: a list at x 100
    // and 340 wide has right 439, which puts the tooltip at 446.
    EXPECT_EQ(tooltip->frameGeometry().left(), picker.listPanel()->frameGeometry().right() + 1 + 6);
    EXPECT_EQ(tooltip->frameGeometry().top(), picker.listPanel()->frameGeometry().top());
    EXPECT_EQ(picker.tooltipView()->descriptionText(), "Deepgram's latest general-purpose model.");
    EXPECT_NE(picker.tooltipView()->findChild<QLabel*>("cloud"), nullptr);
}

TEST_F(ModelPickerTest, WithoutAVisibleWindowNothingOpens)
{
    // Undoes the show from `SetUp`; the picker is then given a hidden parent window and must stay
    // closed.
    window.hide();
    open();
    EXPECT_FALSE(picker.isOpen());
}

} // namespace
} // namespace rezuror
