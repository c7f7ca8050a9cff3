#pragma once

#include "app/ZanIconName.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QSvgRenderer;

namespace rezuror {

// Finds and loads the icons' SVGs in a resource bundle and keeps every icon it loaded for
// the rest of the run: each SVG is parsed at most once after its first success. A failed
// load is not kept, so a file that comes back later is picked up. GUI thread only.
class ZanIconLibrary {
public:
    explicit ZanIconLibrary(QString bundleRoot);
    ~ZanIconLibrary();
    ZanIconLibrary(const ZanIconLibrary&) = delete;
    ZanIconLibrary& operator=(const ZanIconLibrary&) = delete;

    // The library over RezurorResourceBundle::bundle(), made on first use.
    static ZanIconLibrary& shared();

    QString bundleRoot() const { return bundleRoot_; }

    // "RezurorIcons/<raw value>.svg" in the bundle, else "<raw value>.svg" at its top level.
    std::optional<QString> resourceURL(ZanIconName name) const;

    // The parsed icon for a raw value: none for a string that names no icon, for an icon
    // whose file is missing (checked at every call, before the cache), or for a file that
    // cannot be parsed.
    std::shared_ptr<QSvgRenderer> image(const QString& rawName);

    // The icon drawn as a template: its shape, scaled to fit `size` keeping its aspect
    // ratio and centred, in `colour`. A null image when there is no icon. Each look is drawn
    // once and kept (an icon's widget paints it again whenever anything around it redraws):
    // until the icon's file is parsed anew, or the kept looks grow past a few hundred.
    QImage templateImage(ZanIconName name, QSize size, const QColor& colour, qreal devicePixelRatio = 1.0);

    // How many SVG files were parsed successfully so far.
    int parsedCount() const { return parsedCount_; }
    // How many template images were drawn from their SVG so far.
    int drawnTemplateCount() const { return drawnTemplateCount_; }

private:
    struct TemplateKey {
        ZanIconName name;
        QSize size;
        QRgb colour;
        qreal devicePixelRatio;
        bool operator==(const TemplateKey&) const = default;
    };
    friend size_t qHash(const TemplateKey& key, size_t seed) noexcept
    {
        return qHashMulti(seed, static_cast<int>(key.name), key.size.width(), key.size.height(),
                          key.colour,
                          key.devicePixelRatio);
    }
    struct DrawnTemplate {
        // The renderer it was drawn from: a file parsed anew gives a new one.
        const QSvgRenderer* renderer = nullptr;
        QImage image;
    };

    QString bundleRoot_;
    QHash<ZanIconName, std::shared_ptr<QSvgRenderer>> cache_;
    QHash<TemplateKey, DrawnTemplate> templates_;
    int parsedCount_ = 0;
    int drawnTemplateCount_ = 0;
};

} // namespace rezuror
