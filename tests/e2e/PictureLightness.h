#pragma once

#include <QColor>
#include <QImage>

namespace rezuror::test {

// How much of a picture is dark: the share of its pixels whose lightness is under a third.
// A window in light colours keeps this low (only its texts and lines are dark), one in dark
// colours high (only its texts and accents are light); a null picture counts as neither (-1).
inline double shareOfDarkPixels(const QImage& picture)
{
    if (picture.isNull())
        return -1;
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    qint64 dark = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            dark += QColor(line[x]).lightnessF() < 1.0 / 3 ? 1 : 0;
    }
    return double(dark) / (qint64(pixels.width()) * pixels.height());
}

} // namespace rezuror::test
