/*
 * Draws a provider's SVG logo into a new square image; the short overload only supplies the
 * program's own resource bundle.
 */
#include "app/CloudSTTProviderIcon.h"

#include "app/RezurorResourceBundle.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

namespace rezuror {

std::optional<QImage> cloudSTTProviderIcon(CloudSTTProvider provider, int side)
{
    return cloudSTTProviderIcon(provider, RezurorResourceBundle::bundle(), side);
}

std::optional<QImage> cloudSTTProviderIcon(CloudSTTProvider provider, const QString& bundle,
                                           int side)
{
    const QString path = QDir(bundle).filePath(logoResourceName(provider) + QStringLiteral(".svg"));
    if (side < 1 || !QFileInfo(path).isFile())
        return std::nullopt;
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return std::nullopt;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so areas the logo leaves bare would show garbage
    // without this.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, side, side));
    // Ended by hand so that no active painter is attached to the image being returned.
    painter.end();
    return image;
}

} // namespace rezuror
