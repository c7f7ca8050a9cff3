#include "app/MenuBarIcon.h"

#include "app/RezurorResourceBundle.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace rezuror {

QIcon menuBarIcon(const QColor& colour)
{
    const QString path =
        QDir(RezurorResourceBundle::bundle()).filePath(QStringLiteral("MenuBarIcon.svg"));
    QSvgRenderer renderer(path);
    if (QFileInfo(path).isFile() && renderer.isValid()) {
        QIcon icon;
        for (int side : {18, 36}) {
            QPixmap pixmap(side, side);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(0, 0, side, side));
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(pixmap.rect(), colour);
            painter.end();
            icon.addPixmap(pixmap);
        }
        return icon;
    }
    const QIcon themed = QIcon::fromTheme(QStringLiteral("audio-input-microphone"));
    return themed.isNull() ? QIcon() : themed;
}

} // namespace rezuror
