/*
 * Paints a rounded, tinted square and keeps a ZanIcon child centred on it. The constructor fixes
 * the size, colours the icon and, with the first tile, registers the factory that gives tiles
 * their accessible interface. Painting takes its radius and tint from size_ and tone_, while
 * resizeEvent() places the icon, as no layout does so.
 */
#include "ui/workbench/ZanIconTile.h"

#include "ui/kit/ZanIcon.h"
#include "ui/workbench/WorkbenchTheme.h"
#include "ui/workbench/ZanIconToneColors.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace rezuror {

namespace {

// A tile is decoration: it reports itself invisible so assistive technologies skip it.
class ZanIconTileAccessible final : public QAccessibleWidget {
public:
    explicit ZanIconTileAccessible(QWidget* tile) : QAccessibleWidget(tile, QAccessible::Graphic) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

QAccessibleInterface* zanIconTileAccessibleFactory(const QString& className, QObject* object)
{
    // Qt asks with a class name, so the string must match the namespace and class exactly; null
    // lets Qt go on to other factories.
    if (className == QLatin1String("rezuror::ZanIconTile") && object && object->isWidgetType())
        return new ZanIconTileAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

ZanIconTile::ZanIconTile(ZanIconName name, ZanIconTone tone, qreal size,
                         std::optional<qreal> iconSize, QString fallbackSystemName,
                         QWidget* parent)
    : QWidget(parent), tone_(tone), size_(size)
{
    const int edge = static_cast<int>(std::lround(size));
    setFixedSize(edge, edge);
    // Without an icon size, a 28-pixel tile gets round(15.68) = 16, while a 16-pixel one gets the
    // minimum of 10.
    icon_ = new ZanIcon(name, static_cast<int>(std::lround(effectiveIconSize(size, iconSize))),
                        std::move(fallbackSystemName), true, this);
    QPalette palette = icon_->palette();
    palette.setColor(QPalette::WindowText, zanIconToneGlyph(tone));
    icon_->setPalette(palette);
    // Tile and icon both let mouse events through, so a click reaches the widget below.
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    static const bool installed = [] {
        QAccessible::installFactory(zanIconTileAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

qreal ZanIconTile::cornerRadius(qreal size)
{
    // A size of 28 gives 7.84; below about 17.9 the minimum of 5 applies.
    return std::max(size * 0.28, 5.0);
}

qreal ZanIconTile::effectiveIconSize(qreal size, std::optional<qreal> iconSize)
{
    return iconSize ? *iconSize : std::max(size * 0.56, 10.0);
}

QColor ZanIconTile::tileColor() const
{
    return WorkbenchTheme::withOpacity(zanIconToneFill(tone_), 0.13);
}

void ZanIconTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    const qreal radius = cornerRadius(size_);
    tile.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(tile, tileColor());
}

void ZanIconTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize of a hidden widget is held back until it is shown, so icon_ is already set here
    // although the constructor fixes the size first.
    const QSize iconSize = icon_->sizeHint();
    icon_->setGeometry(QRect(QPoint((width() - iconSize.width()) / 2,
                                    (height() - iconSize.height()) / 2),
                             iconSize));
}

} // namespace rezuror
