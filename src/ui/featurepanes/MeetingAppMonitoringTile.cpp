/*
 * Paints a checkable tile for one meeting application and finds the icon that goes on it. The
 * constructor searches the installed desktop entries once and keeps the result in icon_;
 * paintEvent() then works from that, the option and the button's checked and enabled state. Where
 * no icon was found, the tint and monogram functions supply the picture instead. Click handling
 * and the toggled signal come from QAbstractButton, so nothing here reports a change itself.
 */
#include "ui/featurepanes/MeetingAppMonitoringTile.h"

#include "platform/workspace/DesktopEntryIndex.h"
#include "platform/workspace/LinuxApplicationIdentifiers.h"
#include "ui/kit/ZanCalmDesign.h"
#include "ui/kit/ZanCalmType.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

namespace rezuror {

namespace {

namespace Palette = ZanCalmDesign::Palette;

constexpr int tileHeight = 44;
constexpr int iconSide = 17;

// The "Icon=" value of a desktop entry's main group.
QString desktopEntryIcon(const QString& path)
{
    // An entry that cannot be opened gives an empty name, the same as one without an icon line,
    // and the caller moves on to the next entry.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream lines(&file);
    bool inMainGroup = false;
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Later groups, such as those of desktop actions, can have an Icon key too; the flag
            // goes false at their header, so their icons are not taken.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // The equals sign is part of the match, so a localised "Icon[de]=" line is passed over;
        // mid(5) then drops the five characters of the key.
        if (inMainGroup && line.startsWith(QLatin1String("Icon=")))
            return line.mid(5).trimmed();
    }
    return {};
}

} // namespace

// The icon is looked up from appOption_, since the parameter has been moved from by then; this
// needs appOption_ to be declared before icon_ in the class.
MeetingAppMonitoringTile::MeetingAppMonitoringTile(MeetingDetectionAppOption appOption,
                                                   QWidget* parent)
    : QAbstractButton(parent), appOption_(std::move(appOption)),
      icon_(meetingAppIcon(appOption_.applicationIdentifier))
{
    setCheckable(true);
    setText(appOption_.displayName);
    setAccessibleName(appOption_.displayName);
    // The width can vary from 220 to 260, while the fixed vertical policy takes its 44 from
    // sizeHint().
    setMinimumWidth(220);
    setMaximumWidth(260);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor MeetingAppMonitoringTile::fallbackTint(const QString& applicationIdentifier)
{
    static const std::map<QString, QColor> tints = {
        {QStringLiteral("discord"), QColor(88, 101, 242)},
        {QStringLiteral("teams-for-linux"), QColor(98, 100, 234)},
        {QStringLiteral("teams"), QColor(98, 100, 234)},
        {QStringLiteral("slack"), QColor(74, 21, 75)},
        {QStringLiteral("webex"), QColor(10, 124, 255)},
        {QStringLiteral("zoom"), QColor(45, 140, 255)},
    };
    const auto it = tints.find(applicationIdentifier);
    return it == tints.end() ? Palette::accentBlue() : it->second;
}

QString MeetingAppMonitoringTile::fallbackMonogram(const MeetingDetectionAppOption& appOption)
{
    static const std::map<QString, QString> fixed = {
        {QStringLiteral("teams"), QStringLiteral("MT")},
        {QStringLiteral("teams-for-linux"), QStringLiteral("T")},
    };
    // The table is asked first, so these identifiers keep their letters whatever the display name
    // is.
    if (const auto it = fixed.find(appOption.applicationIdentifier); it != fixed.end())
        return it->second;
    QString name = appOption.displayName;
    // Brackets become spaces so that a bracketed word counts by its first letter: "Zoom (Web)"
    // splits into Zoom and Web and gives "ZW".
    name.replace(QLatin1Char('('), QLatin1Char(' ')).replace(QLatin1Char(')'), QLatin1Char(' '));
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString monogram;
    for (qsizetype index = 0; index < std::min<qsizetype>(words.size(), 2); ++index)
        monogram += words[index].front();
    monogram = monogram.toUpper();
    return monogram.isEmpty() ? QStringLiteral("A") : monogram;
}

std::optional<QIcon> MeetingAppMonitoringTile::meetingAppIcon(const QString& applicationIdentifier)
{
    // The installed application is the desktop entry of that id or of another packaging of the
    // same application; its icon is the theme's icon of that name (or the file it names).
    for (const QString& folder : platform::DesktopEntryIndex::standardApplicationDirectories()) {
        const QFileInfoList entries =
            QDir(folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable);
        for (const QFileInfo& entry : entries) {
            const QString entryId = entry.completeBaseName();
            // A packaging that the platform code recognises is turned into its well-known id
            // before the comparison; other entries stand under their file name without ".desktop".
            if (platform::wellKnownDesktopId(entryId).value_or(entryId) != applicationIdentifier)
                continue;
            const QString name = desktopEntryIcon(entry.absoluteFilePath());
            if (name.isEmpty())
                continue;
            const QIcon icon = QFileInfo(name).isAbsolute() ? QIcon(name) : QIcon::fromTheme(name);
            // A name the theme does not have gives a null icon, and the search goes on, because a
            // later entry or folder may hold the same application with a usable one.
            if (!icon.isNull())
                return icon;
        }
    }
    return std::nullopt;
}

QSize MeetingAppMonitoringTile::sizeHint() const
{
    return {240, tileHeight};
}

void MeetingAppMonitoringTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    QColor fill = Palette::accentBlue();
    fill.setAlphaF(0.08);
    QColor outline = Palette::accentBlue();
    outline.setAlphaF(0.35);
    qreal outlineWidth = 1.2;
    if (!on) {
        fill = Palette::surfaceStrong();
        outline = Palette::stroke();
        outlineWidth = 0.5;
    }
    // The opacity stays set for the rest of the painting, so the icon, name and badge fade
    // together with the tile.
    if (!isEnabled())
        painter.setOpacity(0.55);
    // Half of the widest outline, 1.2, is 0.6; the inset keeps the whole stroke inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    QPainterPath tile;
    tile.addRoundedRect(frame, 10, 10);
    painter.fillPath(tile, fill);
    painter.setPen(QPen(outline, outlineWidth));
    painter.drawPath(tile);

    // The icon square, 12 in from the left and centred.
    const QRectF square(12, (height() - iconSide) / 2.0, iconSide, iconSide);
    QPainterPath iconShape;
    iconShape.addRoundedRect(square, 8, 8);
    if (icon_) {
        // Saved and restored around the clip, which would otherwise cut off the name and the badge
        // drawn later.
        painter.save();
        painter.setClipPath(iconShape);
        icon_->paint(&painter, square.toRect());
        painter.restore();
    } else {
        const QColor tint = fallbackTint(appOption_.applicationIdentifier);
        QColor wash = tint;
        wash.setAlphaF(0.16);
        painter.fillPath(iconShape, wash);
        QFont monogramFont = font();
        monogramFont.setPointSizeF(ZanCalmType::points(7));
        monogramFont.setBold(true);
        painter.setFont(monogramFont);
        painter.setPen(tint);
        painter.drawText(square, Qt::AlignCenter, fallbackMonogram(appOption_));
    }
    QColor iconOutline = Palette::stroke();
    iconOutline.setAlphaF(0.8);
    painter.setPen(QPen(iconOutline, 0.5));
    painter.drawPath(iconShape);

    // The name, up to two lines, then the check badge at the right.
    QFont nameFont = font();
    nameFont.setPointSizeF(ZanCalmType::points(10));
    nameFont.setWeight(QFont::Medium);
    painter.setFont(nameFont);
    painter.setPen(Palette::textPrimary());
    // At a width of 240 the name starts at 39 and is 161 wide, ending at 200; the badge starts at
    // 216, so a long name wraps before it reaches the badge.
    const QRectF nameArea(12 + iconSide + 10, 4, width() - (12 + iconSide + 10) - 40, height() - 8);
    painter.drawText(nameArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                     appOption_.displayName);
    const QRectF badge(width() - 12 - 12, (height() - 12) / 2.0, 12, 12);
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::accentBlue());
        painter.drawEllipse(badge);
        painter.setPen(QPen(Qt::white, 1.6));
        // Two strokes make the tick; they meet just left of the centre, near the bottom of the
        // badge.
        painter.drawLine(QPointF(badge.left() + 3, badge.center().y()),
                         QPointF(badge.center().x() - 0.5, badge.bottom() - 3.5));
        painter.drawLine(QPointF(badge.center().x() - 0.5, badge.bottom() - 3.5),
                         QPointF(badge.right() - 2.5, badge.top() + 3.5));
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::textSecondary(), 1.2));
        painter.drawEllipse(badge.adjusted(0.6, 0.6, -0.6, -0.6));
    }
}

} // namespace rezuror
