#include "ui/kit/ZanCalmType.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>

namespace rezuror::ZanCalmType {

namespace {

// The system font as the desktop sets it. A font given in pixels (some desktops do) is
// taken at the 96 dots per inch the layouts are measured in.
qreal bodyPoints()
{
    const QFont system = QGuiApplication::font();
    if (system.pointSizeF() > 0)
        return system.pointSizeF();
    return std::max(1, system.pixelSize()) * 72.0 / 96.0;
}

// Each role's size as a step of the body's. The smallest step stays readable: a caption is
// never set below 7 points whatever the desktop's font.
qreal step(Role role)
{
    switch (role) {
    case Role::title:
        return 1.5;
    case Role::sectionHeading:
        return 1.15;
    case Role::body:
        return 1.0;
    case Role::secondary:
        return 0.92;
    case Role::caption:
        return 0.84;
    }
    return 1.0;
}

} // namespace

Role roleForDesignSize(qreal designPoints)
{
    if (designPoints >= 18)
        return Role::title;
    if (designPoints >= 14)
        return Role::sectionHeading;
    if (designPoints >= 13)
        return Role::body;
    if (designPoints >= 11.5)
        return Role::secondary;
    return Role::caption;
}

qreal pointSize(Role role)
{
    return std::max(7.0, bodyPoints() * step(role));
}

qreal points(qreal designPoints)
{
    return pointSize(roleForDesignSize(designPoints));
}

QFont font(Role role, QFont::Weight weight)
{
    QFont shown = QGuiApplication::font();
    shown.setPointSizeF(pointSize(role));
    shown.setWeight(weight);
    return shown;
}

QFont fontForDesignSize(qreal designPoints, QFont::Weight weight)
{
    return font(roleForDesignSize(designPoints), weight);
}

QFont resized(QFont base, qreal designPoints)
{
    base.setPointSizeF(points(designPoints));
    return base;
}

QString css(qreal designPoints)
{
    return QStringLiteral("font-size: %1pt;").arg(points(designPoints), 0, 'f', 2);
}

QString scaled(QString styleSheet)
{
    static const QRegularExpression size(
        QStringLiteral("font-size:\\s*([0-9.]+)\\s*(px|pt)\\s*;?"));
    qsizetype from = 0;
    QRegularExpressionMatch match;
    while ((match = size.match(styleSheet, from)).hasMatch()) {
        const QString replacement = css(match.captured(1).toDouble());
        styleSheet.replace(match.capturedStart(), match.capturedLength(), replacement);
        from = match.capturedStart() + replacement.size();
    }
    return styleSheet;
}

} // namespace rezuror::ZanCalmType
