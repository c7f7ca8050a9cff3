/*
 * Turns sizes given in design pixels into fonts and lengths for the current desktop. The
 * application font is read anew through scale, so a changed desktop font shows in later results,
 * while values already handed out stay as they were.
 */
#include "ui/recording/RecordingWindowFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace rezuror {

namespace {

// The desktop font's height the windows were measured with, in pixels.
constexpr double measuredFontPixels = 12;

QFont font(QFont family, double pixelSize, QFont::Weight weight)
{
    // setPixelSize needs a size above 0, hence the floor of 1. At scale 1.25 a size of 13 gives
    // 16.25, so 16.
    family.setPixelSize(
        std::max(1, static_cast<int>(std::lround(pixelSize * RecordingWindowFonts::scale()))));
    family.setWeight(weight);
    return family;
}

} // namespace

double RecordingWindowFonts::scale()
{
    const QFont desktop = QGuiApplication::font();
    double pixels = desktop.pixelSize();
    // A QFont holds its size in points or in pixels and reports -1 for the other.
    if (desktop.pointSizeF() > 0) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dotsPerInch = screen ? screen->logicalDotsPerInchY() : 96.0;
        pixels = desktop.pointSizeF() * dotsPerInch / 72.0;
    }
    return pixels > 0 ? pixels / measuredFontPixels : 1.0;
}

int RecordingWindowFonts::length(int designPixels)
{
    if (designPixels == 0)
        return 0;
    return std::max(1, static_cast<int>(std::lround(designPixels * scale())));
}

QMargins RecordingWindowFonts::margins(int left, int top, int right, int bottom)
{
    return {length(left), length(top), length(right), length(bottom)};
}

QSize RecordingWindowFonts::size(int width, int height)
{
    return {length(width), length(height)};
}

QFont RecordingWindowFonts::system(double pixelSize, QFont::Weight weight)
{
    // Only the family is taken over, so the desktop font's own weight and slant do not carry into
    // the result.
    QFont family(QGuiApplication::font().family());
    family.setStyleHint(QFont::SansSerif);
    return font(family, pixelSize, weight);
}

QFont RecordingWindowFonts::monospaced(double pixelSize, QFont::Weight weight)
{
    QFont family(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    family.setStyleHint(QFont::Monospace);
    return font(family, pixelSize, weight);
}

} // namespace rezuror
