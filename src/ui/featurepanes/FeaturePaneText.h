#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "cloud/ProviderAPIKeyStatus.h"

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMessageBox;
class QLayout;
class QProgressBar;
class QWidget;

namespace rezuror::FeaturePaneText {

// A label of the feature panes: `points` in the given weight and colour, wrapping unless
// told not to. Its accessible name is its text, so that a screen reader (and the desktop
// tests) read what it says.
QLabel* label(const QString& text, qreal points, QFont::Weight weight, const QColor& color,
              bool wraps = true);
void setText(QLabel* label, const QString& text);
void setColor(QLabel* label, const QColor& color);

// The pane's card around `content`: rounded, filled and outlined; an emphasised card (a
// running activity, the wizard) is outlined in the blue accent.
QWidget* card(QLayout* content, bool emphasized);

// The red of failures (the system red of the other windows).
QColor failureRed();

// The line under a key's controls: the save's or test's message, `testingText` while a test
// runs, nothing while idle; and its colour (green, red, else the secondary text colour).
std::optional<QString> keyStatusText(const ProviderAPIKeyStatus& status, const QString& testingText);
QColor keyStatusColor(const ProviderAPIKeyStatus& status);
void showKeyStatus(QLabel* line, const ProviderAPIKeyStatus& status, const QString& testingText);

// The confirmation of a removal, opened without waiting: `title` over `message`, a
// destructive `actionTitle` ("Remove" unless told otherwise) that calls `onRemove`, and
// Cancel as the default. Closing deletes it, once the event that closed it is over.
QMessageBox* confirmRemoval(QWidget* parent, const QString& title, const QString& message,
                            std::function<void()> onRemove,
                            const QString& actionTitle = QStringLiteral("Remove"));

// A horizontal rule of the stroke colour.
QWidget* divider();

// The widget a pane's scroll view holds, in the panes' base font (14 pt medium).
QWidget* scrolledContent();

// The field a key is typed into: it shows dots, and the typed key is never offered to input
// methods' dictionaries or the selection.
QLineEdit* secretField();

// The small busy bar beside a key's buttons while a test runs.
QProgressBar* busySpinner();

} // namespace rezuror::FeaturePaneText
