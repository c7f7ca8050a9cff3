#pragma once

#include <QList>
#include <QMargins>
#include <Qt>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace rezuror {

// One row of a settings card: what leads it (an icon or two), a column of texts that takes
// the width left over, and what trails it (a value, a switch, buttons), which the caller adds
// to `line` after the texts.
struct SettingsCardRow {
    QHBoxLayout* line = nullptr;
    QVBoxLayout* texts = nullptr;

    // The row's parts `spacing` apart and its texts `textSpacing` apart (-1: the style's),
    // with `leading` placed by `leadingAlignment`; a layout the caller places.
    static SettingsCardRow make(int spacing, int textSpacing, const QList<QWidget*>& leading = {},
                                Qt::Alignment leadingAlignment = Qt::AlignTop);
    // The same laid on `holder` within `margins`, so that the row's controls and texts are
    // siblings for a screen reader.
    static SettingsCardRow makeOn(QWidget* holder, const QMargins& margins, int spacing,
                                  int textSpacing, const QList<QWidget*>& leading = {},
                                  Qt::Alignment leadingAlignment = Qt::AlignTop);
};

} // namespace rezuror
