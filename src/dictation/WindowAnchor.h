#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

namespace rezuror {

// Where the floating recording window sits. Geometry here is in screen coordinates with the
// origin at the bottom-left and y growing upwards: a rectangle's y() is its lowest edge and
// y() + height() its top. The presenter converts to and from the window system's top-left
// coordinates at its edge.
enum class AnchorColumn { left = 0, leftCenter = 1, center = 2, rightCenter = 3, right = 4 };
enum class AnchorRow { top = 0, bottom = 1 };

std::optional<AnchorColumn> anchorColumnFromRawValue(qint64 raw);
std::optional<AnchorRow> anchorRowFromRawValue(qint64 raw);

struct WindowAnchor {
    AnchorColumn column = AnchorColumn::center;
    AnchorRow row = AnchorRow::top;

    bool operator==(const WindowAnchor&) const = default;

    // The ten anchors, top row first and left to right within a row; the order breaks ties.
    static const std::array<WindowAnchor, 10>& allAnchors();

    // The origin (bottom-left corner) of a panel of `panelSize` at this anchor inside
    // `visibleFrame`, `edgeInset` away from the edges it is pinned to.
    QPointF screenPoint(QSizeF panelSize, QRectF visibleFrame, double edgeInset) const;
    // The anchor whose origin puts the panel's centre closest to where `origin` puts it;
    // ties keep the earlier anchor.
    static WindowAnchor nearest(QPointF origin, QSizeF panelSize, QRectF visibleFrame,
                                double edgeInset);

    // The stored form: a JSON object with the integer keys "column" and "row".
    QByteArray toJSON() const;
    // No value unless both keys are present and in range.
    static std::optional<WindowAnchor> fromJSON(const QByteArray& data);
};

} // namespace rezuror
