#pragma once

#include <QString>

#include <chrono>
#include <expected>

namespace rezuror::test {

// Where the running program tells its user the way a dictated text took, read over the
// accessibility bus as a screen reader reads it.

// The result panel's name ends in the way, after the dictated text. The panel shows for a
// few seconds only: look from the moment the result can come.
std::expected<void, QString> resultPanelSays(qint64 processIdentifier, const QString& way,
                                             std::chrono::milliseconds within);
// The main window's Clipboard tab (opened here) lists the dictation with the way in the
// dictation's own row: beside the row's Copy button.
std::expected<void, QString> dictationsRowSays(qint64 processIdentifier, const QString& way);

} // namespace rezuror::test
