/*
 * Finds SVG icons in the resource bundle and draws them as single-colour images. A name leads to a
 * file, the file to a parsed renderer, and the renderer to an image of the wanted size, colour and
 * pixel ratio. Renderers and finished images are cached separately, so a new colour needs drawing
 * but no parsing.
 */
#include "app/ZanIconLibrary.h"

#include "app/RezurorResourceBundle.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

namespace rezuror {

ZanIconLibrary::ZanIconLibrary(QString bundleRoot) : bundleRoot_(std::move(bundleRoot)) {}

ZanIconLibrary::~ZanIconLibrary() = default;

ZanIconLibrary& ZanIconLibrary::shared()
{
    // Built on the first call, which fixes the bundle root for the rest of the process.
    static ZanIconLibrary library(RezurorResourceBundle::bundle());
    return library;
}

std::optional<QString> ZanIconLibrary::resourceURL(ZanIconName name) const
{
    const QDir root(bundleRoot_);
    const QString file = toRawValue(name) + QStringLiteral(".svg");
    // The RezurorIcons folder wins over the bundle root when both hold the file.
    for (const QString& candidate :
         {root.filePath(QStringLiteral("RezurorIcons/") + file), root.filePath(file)}) {
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::shared_ptr<QSvgRenderer> ZanIconLibrary::image(const QString& rawName)
{
    const auto name = zanIconNameFromRawValue(rawName);
    if (!name) {
        return nullptr;
    }
    const auto url = resourceURL(*name);
    if (!url) {
        return nullptr;
    }
    // The cache is consulted only after the file was found, so an icon whose file has disappeared
    // yields null even if it was parsed earlier.
    if (const auto cached = cache_.constFind(*name); cached != cache_.constEnd()) {
        return *cached;
    }
    auto renderer = std::make_shared<QSvgRenderer>(*url);
    // An unreadable icon is not cached, so the next request tries to parse it again.
    if (!renderer->isValid()) {
        return nullptr;
    }
    ++parsedCount_;
    cache_.insert(*name, renderer);
    return renderer;
}

QImage ZanIconLibrary::templateImage(ZanIconName name, QSize size, const QColor& colour,
                                     qreal devicePixelRatio)
{
    const auto renderer = image(toRawValue(name));
    if (!renderer || size.isEmpty()) {
        return {};
    }
    const TemplateKey key{name, size, colour.rgba(), devicePixelRatio};
    // A kept image counts only if it was drawn by the renderer now in use; the pointer is
    // compared, not followed.
    if (const auto kept = templates_.constFind(key);
        kept != templates_.constEnd() && kept->renderer == renderer.get()) {
        return kept->image;
    }
    // Sizes and colours are few in the program; a bound keeps a caller that animates either
    // from holding every look it ever drew.
    constexpr qsizetype keptTemplates = 512;
    if (templates_.size() >= keptTemplates) {
        templates_.clear();
    }
    ++drawnTemplateCount_;
    // The size is in logical units: 16 by 16 at ratio 2 allocates 32 by 32 pixels. With the ratio
    // set on the image, the painting below stays in logical coordinates.
    QImage result(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QSizeF drawn = renderer->defaultSize().isEmpty() ? QSizeF(size)
                                                     : QSizeF(renderer->defaultSize());
    // Fits the icon inside the size without distortion, then centres it: a 24 by 12 icon in 16 by
    // 16 becomes 16 by 8, placed at (0, 4). An icon without a default size fills the whole area.
    drawn.scale(QSizeF(size), Qt::KeepAspectRatio);
    const QRectF target((size.width() - drawn.width()) / 2.0,
                        (size.height() - drawn.height()) / 2.0, drawn.width(), drawn.height());
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer->render(&painter, target);
    // A template keeps only the shape: every drawn pixel takes the colour, with its coverage.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), colour);
    // Painting ends before the image is copied into the cache and returned, so neither copy is
    // taken from under an active painter.
    painter.end();
    templates_.insert(key, {renderer.get(), result});
    return result;
}

} // namespace rezuror
