#include "ui/MeetingCaptureStatusView.h"

#include "ui/kit/ZanCalmType.h"
#include "ui/kit/ZanIcon.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace rezuror {
namespace {

using State = MeetingCaptureSourceState;

// The labels of the chips in reading order.
QStringList labelTexts(const QWidget& view)
{
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&view))
            texts.append(label->text());
    }
    return texts;
}

TEST(MeetingCaptureStatusView, ShowsEachSourceWithItsStateWordIconAndColour)
{
    std::vector<TranscriptSegment> segments(20);
    for (std::size_t i = 0; i < segments.size(); ++i)
        segments[i].source = i < 15 ? TranscriptAudioSource::microphone : TranscriptAudioSource::system;
    MeetingCaptureStatusView view(MeetingCaptureStatusSummary::summarize(segments, false, 8));
    view.show();
    EXPECT_EQ(labelTexts(view), (QStringList{"Mic", "Off", "System", "Capturing"}));

    view.setSummary(MeetingCaptureStatusSummary::summarize({}, true, 8));
    EXPECT_EQ(labelTexts(view), (QStringList{"Mic", "Waiting", "System", "Waiting"}));

    // The state word takes its state's colour; the title keeps the dark ink.
    const auto labels = view.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels[1]->palette().color(QPalette::WindowText), MeetingCaptureStatusView::stateColor(State::waiting));
    EXPECT_EQ(labels[0]->palette().color(QPalette::WindowText), QColor::fromRgbF(0.145f, 0.141f, 0.173f));
    // The design's 14 is the type scale's section heading.
    EXPECT_EQ(labels[1]->font().pointSizeF(),
              ZanCalmType::pointSize(ZanCalmType::Role::sectionHeading));
    EXPECT_TRUE(labels[1]->font().bold());

    // A microphone icon on the "Mic" chip, a camera on the other.
    std::vector<ZanIconName> shown;
    for (const ZanIcon* icon : view.findChildren<ZanIcon*>()) {
        if (icon->isVisibleTo(&view)) {
            shown.push_back(icon->name());
            EXPECT_EQ(icon->iconSize(), 11);
        }
    }
    EXPECT_EQ(shown, (std::vector<ZanIconName>{ZanIconName::mic, ZanIconName::video}));
}

TEST(MeetingCaptureStatusView, TheCapsuleIsTintedWithTheStateColour)
{
    MeetingCaptureStatusSummary summary{{"Mic", State::receiving, 2}, {"System", State::disabled, 0}};
    MeetingCaptureStatusView view(summary);
    view.resize(view.sizeHint());
    const QImage image = view.grab().toImage();
    const auto chips = view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_GE(chips.size(), 2);
    // Inside the first chip, left of its icon: the green fill at a tenth of full strength over
    // the (transparent) background.
    const QPoint inside = chips[0]->geometry().topLeft() + QPoint(6, chips[0]->height() / 2);
    const QColor pixel = image.pixelColor(inside * image.devicePixelRatio());
    const QColor green = MeetingCaptureStatusView::stateColor(State::receiving);
    EXPECT_GT(pixel.alpha(), 0);
    EXPECT_GT(pixel.green(), pixel.red()) << "a green tint, not the gray of an off source";
    EXPECT_EQ(MeetingCaptureStatusView::stateWord(State::disabled), QStringLiteral("Off"));
    EXPECT_NE(green, MeetingCaptureStatusView::stateColor(State::disabled));
}

} // namespace
} // namespace rezuror
