#pragma once

#include "app/ZanIconName.h"
#include "ui/workbench/ZanIconTone.h"

#include <QWidget>

#include <optional>

namespace rezuror {

class ZanIcon;

// A square icon tile: a rounded square tinted with the tone's fill at opacity 0.13 and the
// icon centred on it in the tone's glyph colour. Decorative: hidden from accessibility.
class ZanIconTile final : public QWidget {
    Q_OBJECT
public:
    ZanIconTile(ZanIconName name, ZanIconTone tone, qreal size, std::optional<qreal> iconSize,
                QString fallbackSystemName, QWidget* parent = nullptr);

    // The larger of size × 0.28 and 5.
    static qreal cornerRadius(qreal size);
    // The given size unchanged, else the larger of size × 0.56 and 10.
    static qreal effectiveIconSize(qreal size, std::optional<qreal> iconSize);

    ZanIconTone tone() const { return tone_; }
    ZanIcon* icon() const { return icon_; }
    // The tile's tint with the tile's opacity applied.
    QColor tileColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ZanIconTone tone_;
    qreal size_;
    ZanIcon* icon_ = nullptr;
};

} // namespace rezuror
