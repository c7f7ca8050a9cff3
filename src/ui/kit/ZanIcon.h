#pragma once

#include "app/ZanIconName.h"

#include <QWidget>

namespace rezuror {

class ZanIconLibrary;

// One icon of the design kit, drawn in a square of `size` pixels in the widget's foreground
// colour (the icons are single-colour templates). When the icon's SVG cannot be loaded the
// theme icon named by `fallbackSystemName` is drawn instead, at the same size. A decorative
// icon is hidden from assistive technologies.
class ZanIcon : public QWidget {
    Q_OBJECT
public:
    using Name = ZanIconName;

    ZanIcon(Name name, int size, QString fallbackSystemName, bool isDecorative,
            QWidget* parent = nullptr);
    // For tests: icons from another bundle.
    ZanIcon(Name name, int size, QString fallbackSystemName, bool isDecorative,
            ZanIconLibrary& library, QWidget* parent = nullptr);

    Name name() const { return name_; }
    int iconSize() const { return size_; }
    QString fallbackSystemName() const { return fallbackSystemName_; }
    bool isDecorative() const { return isDecorative_; }
    // Whether the last paint drew the SVG (false: the fallback).
    bool drewIcon() const { return drewIcon_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Name name_;
    int size_;
    QString fallbackSystemName_;
    bool isDecorative_;
    ZanIconLibrary& library_;
    bool drewIcon_ = false;
};

} // namespace rezuror
