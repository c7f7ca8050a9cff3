/*
 * Places the recording window at one of ten anchors, finds the anchor nearest to a given position,
 * and converts anchors to and from their stored JSON. The nearest search measures against the same
 * screenPoint that places the panel, so both agree on where an anchor is. Decoding goes through
 * the two range checks, because the enumerators' integer values are the stored format and must
 * keep their meaning.
 */
#include "dictation/WindowAnchor.h"

#include "platform/foundation/StrictJsonInteger.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace rezuror {

std::optional<AnchorColumn> anchorColumnFromRawValue(qint64 raw)
{
    // The cast below checks nothing itself, so this range has to follow the enumerators.
    if (raw < 0 || raw > 4)
        return std::nullopt;
    return static_cast<AnchorColumn>(raw);
}

std::optional<AnchorRow> anchorRowFromRawValue(qint64 raw)
{
    if (raw < 0 || raw > 1)
        return std::nullopt;
    return static_cast<AnchorRow>(raw);
}

const std::array<WindowAnchor, 10>& WindowAnchor::allAnchors()
{
    static const std::array<WindowAnchor, 10> anchors = [] {
        std::array<WindowAnchor, 10> list{};
        std::size_t index = 0;
        for (AnchorRow row : {AnchorRow::top, AnchorRow::bottom})
            for (int column = 0; column <= 4; ++column)
                list[index++] = WindowAnchor{static_cast<AnchorColumn>(column), row};
        return list;
    }();
    return anchors;
}

// For a 200 by 100 panel in a 1000 by 800 frame at the origin with an inset of 20, the columns
// give x = 20, 150, 400, 650 and 780, and the rows give y = 680 for top and 20 for bottom. The
// inset applies to the outer columns and to both rows; the three inner columns centre the panel on
// a quarter, half or three quarters of the width.
QPointF WindowAnchor::screenPoint(QSizeF panelSize, QRectF visibleFrame, double edgeInset) const
{
    const double w = panelSize.width();
    const double h = panelSize.height();
    const double minX = visibleFrame.x();
    const double width = visibleFrame.width();
    double x = 0;
    switch (column) {
    case AnchorColumn::left:
        x = minX + edgeInset;
        break;
    case AnchorColumn::leftCenter:
        x = minX + 0.25 * width - w / 2;
        break;
    case AnchorColumn::center:
        x = minX + width / 2 - w / 2;
        break;
    case AnchorColumn::rightCenter:
        x = minX + 0.75 * width - w / 2;
        break;
    case AnchorColumn::right:
        x = minX + width - w - edgeInset;
        break;
    }
    const double y = row == AnchorRow::top
                         ? visibleFrame.y() + visibleFrame.height() - h - edgeInset
                         : visibleFrame.y() + edgeInset;
    return {x, y};
}

WindowAnchor WindowAnchor::nearest(QPointF origin, QSizeF panelSize, QRectF visibleFrame,
                                   double edgeInset)
{
    const QPointF half(panelSize.width() / 2, panelSize.height() / 2);
    const QPointF centre = origin + half;
    // With the sizes of the example above, an origin of (300, 600) lies about 128 from top centre
    // and 170 from top left-centre, so top centre wins.
    auto distance = [&](const WindowAnchor& anchor) {
        const QPointF other = anchor.screenPoint(panelSize, visibleFrame, edgeInset) + half;
        return std::hypot(centre.x() - other.x(), centre.y() - other.y());
    };
    const auto& anchors = allAnchors();
    WindowAnchor best = anchors.front();
    double bestDistance = distance(best);
    for (std::size_t index = 1; index < anchors.size(); ++index) {
        const double candidate = distance(anchors[index]);
        // Strictly less, so the earlier anchor keeps a tie: an origin of (275, 680) is 125 from
        // both left-centre and centre, and left-centre stays.
        if (candidate < bestDistance) {
            best = anchors[index];
            bestDistance = candidate;
        }
    }
    return best;
}

QByteArray WindowAnchor::toJSON() const
{
    QJsonObject object;
    object.insert(QStringLiteral("column"), static_cast<int>(column));
    object.insert(QStringLiteral("row"), static_cast<int>(row));
    // Top centre is written as {"column":2,"row":0}.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<WindowAnchor> WindowAnchor::fromJSON(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue column = object.value(QStringLiteral("column"));
    const QJsonValue row = object.value(QStringLiteral("row"));
    // Only whole numbers decode; a fraction, or a number past the 64-bit range, is no raw
    // value.
    const auto columnRaw = strictJsonInteger(column);
    const auto rowRaw = strictJsonInteger(row);
    if (!columnRaw || !rowRaw)
        return std::nullopt;
    const auto decodedColumn = anchorColumnFromRawValue(*columnRaw);
    const auto decodedRow = anchorRowFromRawValue(*rowRaw);
    // One bad half refuses the whole anchor: column 5 with row 1 gives no value rather than a
    // bottom anchor with a guessed column.
    if (!decodedColumn || !decodedRow)
        return std::nullopt;
    return WindowAnchor{*decodedColumn, *decodedRow};
}

} // namespace rezuror
