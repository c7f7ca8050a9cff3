#include "ui/workbench/ZanIconToneColors.h"

#include "ui/workbench/WorkbenchTheme.h"

namespace rezuror {

namespace {

// Settings and account tiles are a barely tinted near-white with a grey glyph; every other
// tone uses one colour for tile and glyph.
QColor toneColour(ZanIconTone tone)
{
    switch (tone) {
    case ZanIconTone::translation:
    case ZanIconTone::success:
        return WorkbenchTheme::accentGreen();
    case ZanIconTone::privacy:
        return QColor::fromRgbF(0.851f, 0.416f, 0.416f);
    case ZanIconTone::hotkey:
    case ZanIconTone::warning:
        return WorkbenchTheme::accentOrange();
    case ZanIconTone::neutral:
        return WorkbenchTheme::withOpacity(WorkbenchTheme::textTertiary(), 0.35);
    case ZanIconTone::settings:
    case ZanIconTone::account:
        return WorkbenchTheme::cardBackgroundStrong();
    default:
        return WorkbenchTheme::accentBlue();
    }
}

} // namespace

QColor zanIconToneFill(ZanIconTone tone)
{
    return toneColour(tone);
}

QColor zanIconToneGlyph(ZanIconTone tone)
{
    if (tone == ZanIconTone::settings || tone == ZanIconTone::account)
        return WorkbenchTheme::textSecondary();
    return toneColour(tone);
}

} // namespace rezuror
