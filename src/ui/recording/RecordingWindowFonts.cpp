#include "ui/recording/RecordingWindowFonts.h"

#include <cmath>

namespace rezuror {

namespace {

QFont font(const QString& family, QFont::StyleHint hint, double pixelSize, QFont::Weight weight)
{
    QFont result(family);
    result.setStyleHint(hint);
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    result.setWeight(weight);
    return result;
}

} // namespace

QFont RecordingWindowFonts::system(double pixelSize, QFont::Weight weight)
{
    return font(QStringLiteral("DejaVu Sans"), QFont::SansSerif, pixelSize, weight);
}

QFont RecordingWindowFonts::monospaced(double pixelSize, QFont::Weight weight)
{
    return font(QStringLiteral("DejaVu Sans Mono"), QFont::Monospace, pixelSize, weight);
}

} // namespace rezuror
