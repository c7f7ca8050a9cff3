#pragma once

#include "app/ZanIconName.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;

namespace rezuror {

// A metric tile on a card: an optional icon column (the kit's icon for the symbol name,
// tinted with the accent), then the upper-case label, the value on one line (shrinking to
// 75 % of its size before it is cut) and the detail on at most two lines.
class WorkbenchSummaryTile final : public QWidget {
    Q_OBJECT
public:
    WorkbenchSummaryTile(const QString& label, const QString& value, const QString& detail,
                         std::optional<QString> systemImage, const QColor& accent,
                         QWidget* parent = nullptr);

    // The kit's icon for a symbol name (exact, case-sensitive); `circle` for any other.
    static ZanIconName zanIconName(const QString& systemImage);

    QLabel* valueLabel() const { return value_; }
    QWidget* iconColumn() const { return iconColumn_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitValue();

    QString valueText_;
    QLabel* value_ = nullptr;
    QWidget* iconColumn_ = nullptr;
};

} // namespace rezuror
