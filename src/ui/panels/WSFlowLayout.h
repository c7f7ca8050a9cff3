#pragma once

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace rezuror {

// Places its widgets in rows from the leading edge, wrapping to a new row when the next one
// would pass the trailing edge; a row's widgets align at their tops. The first widget of a
// row never wraps, even when it alone is wider than the room. Widgets keep their size hints.
class WSFlowLayout : public QLayout {
public:
    WSFlowLayout(int spacing, int lineSpacing, QWidget* parent = nullptr);
    ~WSFlowLayout() override;

    // The arrangement's size: for no width (or an unbounded one) the widest row, else the
    // given width; the height of all rows.
    static QSize sizeThatFits(std::optional<int> width, const std::vector<QSize>& sizes,
                              int spacing, int lineSpacing);
    // The top-leading corner of each size inside `bounds`.
    static std::vector<QPoint> placeSubviews(const QRect& bounds, const std::vector<QSize>& sizes,
                                             int spacing, int lineSpacing);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSize> itemSizes() const;

    QList<QLayoutItem*> items_;
    int spacing_;
    int lineSpacing_;
};

} // namespace rezuror
