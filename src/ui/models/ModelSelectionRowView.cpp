/*
 * Shows one entry of the picker as a button made of child labels for the icon, the name and a
 * check mark. Whether it is selected or hovered is fixed at construction, so a change of either
 * needs a new row. Clicks and pointer crossings are passed on to two callbacks, either of which
 * may be empty.
 */
#include "ui/models/ModelSelectionRowView.h"

#include "ui/kit/ZanCalmType.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace rezuror {

ModelSelectionRowView::ModelSelectionRowView(TranscriptionModelSelection option, bool isSelected,
                                             bool isHovered, const QString& displayName,
                                             const std::optional<QIcon>& icon,
                                             std::function<void()> onSelect,
                                             std::function<void(bool)> onHover, QWidget* parent)
    : QAbstractButton(parent), option_(std::move(option)), isSelected_(isSelected), isHovered_(isHovered),
      hasProviderIcon_(icon && !icon->isNull()), onSelect_(std::move(onSelect)),
      onHover_(std::move(onHover))
{
    setAttribute(Qt::WA_Hover);
    setText(displayName);
    setAccessibleName(displayName);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onSelect_)
            onSelect_();
    });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(8);

    auto* iconLabel = new QLabel(this);
    iconLabel->setFixedSize(18, 18);
    // Without a provider logo the row shows the generic "this computer" symbol.
    const QIcon shown = hasProviderIcon_ ? *icon : style()->standardIcon(QStyle::SP_ComputerIcon);
    iconLabel->setPixmap(shown.pixmap(18, 18));
    // An optional holding a null icon counts as no icon, so the object name tells which of the two
    // symbols is shown.
    iconLabel->setObjectName(hasProviderIcon_ ? QStringLiteral("providerIcon")
                                              : QStringLiteral("desktopcomputer"));
    layout->addWidget(iconLabel);

    auto* name = new QLabel(displayName, this);
    name->setObjectName(QStringLiteral("displayName"));
    QFont font = name->font();
    font.setPointSizeF(ZanCalmType::points(13));
    name->setFont(font);
    layout->addWidget(name);
    // The stretch takes the free width, so the check mark sits at the right edge.
    layout->addStretch(1);

    if (isSelected_) {
        auto* check = new QLabel(QStringLiteral("\u2714"), this);
        check->setObjectName(QStringLiteral("checkmark"));
        QFont checkFont = check->font();
        // 14 falls in the section heading role: with a 10-point system font the mark is 11.5
        // points, the name 10.
        checkFont.setPointSizeF(ZanCalmType::points(14));
        check->setFont(checkFont);
        check->setStyleSheet(QStringLiteral("color: #0a84ff;"));
        layout->addWidget(check);
    }
}

void ModelSelectionRowView::paintEvent(QPaintEvent*)
{
    // Only the hover tint is drawn here; the child labels paint themselves over it.
    if (!isHovered_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor accent = palette().color(QPalette::Highlight);
    accent.setAlphaF(0.2);
    QPainterPath path;
    path.addRoundedRect(rect(), 6, 6);
    painter.fillPath(path, accent);
}

void ModelSelectionRowView::enterEvent(QEnterEvent*)
{
    // No repaint is asked for: in the picker, the callback changes the view model, and the list
    // replaces this row with one built as hovered.
    if (onHover_) {
        onHover_(true);
    }
}

void ModelSelectionRowView::leaveEvent(QEvent*)
{
    if (onHover_) {
        onHover_(false);
    }
}

} // namespace rezuror
