#pragma once

#include <QColor>
#include <QPushButton>

namespace rezuror {

// The capsule button of the settings panes: 10 pt bold, padded 14 by 8, on an accent fill
// (emphasized) or the strong card fill (plain), with a thin stroke. Pressing only changes
// opacities; disabling is the caller's.
class SettingsCalmButton : public QPushButton {
    Q_OBJECT
public:
    SettingsCalmButton(const QString& text, bool emphasized, QWidget* parent = nullptr);

    bool isEmphasized() const { return emphasized_; }

    static QColor textColor(bool emphasized, bool pressed);
    static QColor fillColor(bool emphasized, bool pressed);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool emphasized_;
};

} // namespace rezuror
