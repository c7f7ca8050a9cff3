#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace rezuror {

class SettingsCalmButton;
class SettingsCalmCard;
class ZanCalmCard;

// The pieces every general settings pane is laid out from: a vertical scroll view filling
// the pane with one leading column, texts in the system font at a fixed size, and the two
// card looks of the main window.
namespace SettingsPaneParts {

// Fills `pane` with a scroll view and returns its column (top aligned, `spacing` apart,
// default font 14 pt medium).
QVBoxLayout* makeScrollingColumn(QWidget* pane, int spacing);

// A wrapping text in the system font at `pointSize`, added to `layout` when one is given.
QLabel* addText(QBoxLayout* layout, const QString& text, int pointSize, QFont::Weight weight,
                const QColor& color);
void setTextColor(QLabel* label, const QColor& color);

// The caption above a group: capitals, 10 pt semibold, spaced out, secondary colour.
QLabel* addCaption(QBoxLayout* layout, const QString& text);

// A push button whose accessible name is its title, so that screen readers find it.
QPushButton* addButton(QBoxLayout* layout, const QString& title);
// The accent fill of a prominent button, or the plain look without a tint.
void setButtonTint(QPushButton* button, const QColor& tint);

// The settings panes' capsule button, named for screen readers by its title.
SettingsCalmButton* addCalmButton(QBoxLayout* layout, const QString& title, bool emphasized);
// The settings panes' card, its rows `spacing` apart; `content` is where they go.
SettingsCalmCard* makeCalmCard(int padding, int spacing, QVBoxLayout** content);

// The main window's card (radius 18, white, a light stroke; the accent stroke when
// emphasized) with its content column padded by `padding`.
ZanCalmCard* makeCard(int padding, int spacing, QVBoxLayout** content);
void setCardEmphasized(ZanCalmCard* card, bool emphasized);

// Tints a single-colour icon (or any widget drawn in its foreground colour).
void setForegroundColor(QWidget* widget, const QColor& color);

} // namespace SettingsPaneParts

} // namespace rezuror
