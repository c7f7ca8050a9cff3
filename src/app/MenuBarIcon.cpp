/*
 * Draws the tray icon by using an SVG as a stencil for one colour, and picks the tooltip for the
 * same state. The icon comes from the first source that works: the picture of a busy state, the
 * bundle's own picture, then the desktop theme. A busy state whose picture cannot be drawn
 * therefore looks idle, and only the tooltip tells it apart.
 */
#include "app/MenuBarIcon.h"

#include "app/RezurorResourceBundle.h"
#include "app/ZanIconLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace rezuror {

namespace {

QIcon templateIcon(const QString& path, const QColor& colour)
{
    QSvgRenderer renderer(path);
    if (!QFileInfo(path).isFile() || !renderer.isValid())
        return {};
    QIcon icon;
    // With both sizes present, QIcon can serve a screen of scale 2 from the 36-pixel drawing
    // instead of enlarging the small one.
    for (int side : {18, 36}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
        // SourceIn keeps the opacity already drawn and replaces only the colour: a half-opaque
        // edge pixel becomes half-opaque `colour`, and an empty pixel stays empty. In the default
        // mode an opaque colour would fill the whole square.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour);
        // Painting has to end before the pixmap is copied into the icon, since QPixmap shares its
        // data between copies.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon menuBarIcon(const QColor& colour, MenuBarIconState state)
{
    if (state != MenuBarIconState::idle) {
        const ZanIconName name =
            state == MenuBarIconState::recording ? ZanIconName::micFill : ZanIconName::waveform;
        if (const auto path = ZanIconLibrary::shared().resourceURL(name)) {
            const QIcon busy = templateIcon(*path, colour);
            if (!busy.isNull())
                return busy;
        }
    }
    const QIcon icon = templateIcon(
        QDir(RezurorResourceBundle::bundle()).filePath(QStringLiteral("MenuBarIcon.svg")), colour);
    if (!icon.isNull())
        return icon;
    const QIcon themed = QIcon::fromTheme(QStringLiteral("audio-input-microphone"));
    return themed.isNull() ? QIcon() : themed;
}

QString menuBarToolTip(MenuBarIconState state)
{
    switch (state) {
    case MenuBarIconState::idle:
        break;
    case MenuBarIconState::recording:
        return QStringLiteral("rezuror — Recording");
    case MenuBarIconState::transcribing:
        return QStringLiteral("rezuror — Transcribing…");
    }
    return QStringLiteral("rezuror");
}

} // namespace rezuror
