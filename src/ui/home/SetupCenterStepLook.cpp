/*
 * Maps each setup step to its icon and builds the text labels and coloured dots used to show it.
 * Nothing is kept between calls: every label or dot is a new widget that belongs to the parent
 * passed in, or to the caller when there is none. Dots leave here as plain QWidgets because their
 * class is local, so a later colour change has to go through setHomeDotColor().
 */
#include "ui/home/SetupCenterStepLook.h"

#include "ui/kit/ZanCalmType.h"

#include <QLabel>
#include <QPainter>

namespace rezuror {

SetupCenterStepIcon setupCenterStepIcon(SetupCenterStepID id)
{
    switch (id) {
    case SetupCenterStepID::microphone:
        return {ZanIconName::mic, QStringLiteral("audio-input-microphone")};
    case SetupCenterStepID::localModel:
        return {ZanIconName::brain, QStringLiteral("applications-science")};
    case SetupCenterStepID::accessibility:
        return {ZanIconName::handRaised, QStringLiteral("preferences-desktop-accessibility")};
    case SetupCenterStepID::screenRecording:
        return {ZanIconName::waveformCircleFill, QStringLiteral("audio-card")};
    case SetupCenterStepID::notifications:
        return {ZanIconName::bellFill, QStringLiteral("preferences-desktop-notification")};
    case SetupCenterStepID::cloudDisclosure:
        return {ZanIconName::globe, QStringLiteral("network-server")};
    case SetupCenterStepID::analytics:
        return {ZanIconName::chartBarFill, QStringLiteral("utilities-system-monitor")};
    }
    // Reached only by a value that no case above names, so the caller still gets something to
    // draw.
    return {ZanIconName::circle, QStringLiteral("dialog-information")};
}

QColor systemGreen()
{
    return QColor::fromRgbF(0.204f, 0.78f, 0.349f);
}

QString cssColor(const QColor& color)
{
    // All four parts are integers from 0 to 255, the opacity included: systemGreen() comes out as
    // rgba(52, 199, 89, 255).
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QLabel* homeLabel(const QString& text, int pointSize, int weight, const QColor& color,
                  QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(ZanCalmType::points(pointSize));
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // QLabel's default guesses whether a text is rich text; plain text shows any tags in it
    // literally.
    label->setTextFormat(Qt::PlainText);
    return label;
}

namespace {

class Dot final : public QWidget {
public:
    Dot(int diameter, QColor color, QWidget* parent) : QWidget(parent), color_(color)
    {
        setFixedSize(diameter, diameter);
    }

    void setColor(const QColor& color)
    {
        if (color == color_)
            return;
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(rect());
    }

private:
    QColor color_;
};

} // namespace

QWidget* homeDot(int diameter, const QColor& color, QWidget* parent)
{
    return new Dot(diameter, color, parent);
}

void setHomeDotColor(QWidget* dot, const QColor& color)
{
    // A null pointer or a widget that homeDot() did not make fails the cast and is left alone. Dot
    // has no Q_OBJECT, so qobject_cast could not tell it apart.
    if (auto* shown = dynamic_cast<Dot*>(dot))
        shown->setColor(color);
}

} // namespace rezuror
