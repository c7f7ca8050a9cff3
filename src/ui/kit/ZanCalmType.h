#pragma once

#include <QFont>
#include <QString>

namespace rezuror::ZanCalmType {

// The five text sizes every window is set in. Body is the system font the desktop gives the
// application; the others are fixed steps of it, so a larger desktop font scales the whole
// window and keeps its proportions.
enum class Role { title, sectionHeading, body, secondary, caption };

// The role a text drawn at `designPoints` in the layouts' own measure is set in: the layouts
// were drawn around a 13-point body text, a 19-point page title and 10- to 11-point captions.
Role roleForDesignSize(qreal designPoints);

// The point size of `role` for the application's font now.
qreal pointSize(Role role);

// The point size of the role `designPoints` falls in.
qreal points(qreal designPoints);

// The application's font at `role`'s size and `weight`.
QFont font(Role role, QFont::Weight weight = QFont::Normal);
// The application's font at the size of the role `designPoints` falls in.
QFont fontForDesignSize(qreal designPoints, QFont::Weight weight = QFont::Normal);
// `base` (its family, style and weight) at the size of the role `designPoints` falls in.
QFont resized(QFont base, qreal designPoints);

// "font-size: …pt" for a style sheet, at the size of the role `designPoints` falls in.
QString css(qreal designPoints);

// `styleSheet` with each "font-size: N" (pixels or points) in it set at the size of the
// role N falls in, N read as a size in the layouts' measure.
QString scaled(QString styleSheet);

} // namespace rezuror::ZanCalmType
