/*
 * Checks what the running program tells its user by polling its accessible controls until a
 * matching name or row appears or the time runs out. Both checks look the program up by process
 * id, and their errors list the controls on show at the end, so a failed test says what was there
 * instead.
 */
#include "e2e/DeliveryWayOnScreen.h"

#include "e2e/AccessibleControls.h"

#include "support/EventLoopWait.h"

#include <QRegularExpression>

namespace rezuror::test {

using namespace std::chrono_literals;

std::expected<void, QString> resultPanelSays(qint64 processIdentifier, const QString& way,
                                             std::chrono::milliseconds within)
{
    AccessibleControls controls(processIdentifier);
    // The way is escaped so its punctuation matches literally, and the closing $ makes it the end
    // of the name, not a phrase within the dictated text.
    const QRegularExpression result(
        QStringLiteral("^Recording window, transcription complete: .* \u2014 ") +
        QRegularExpression::escape(way) + QLatin1Char('$'));
    if (waitUntil([&] { return controls.nameMatching(result).has_value(); }, within))
        return {};
    return std::unexpected(QStringLiteral("no result panel said \"%1\"; showing:\n%2")
                               .arg(way, controls.describe().join(QLatin1Char('\n'))));
}

std::expected<void, QString> dictationsRowSays(qint64 processIdentifier, const QString& way)
{
    AccessibleControls controls(processIdentifier);
    if (!waitUntil(
            [&] {
                // "Clipboard" alone matches, as does "Clipboard, " with more after it, but not a
                // longer name such as "Clipboard history".
                return controls.press(QRegularExpression(QStringLiteral("^Clipboard(, .*)?$")))
                    .has_value();
            },
            60s))
        return std::unexpected(QStringLiteral("no Clipboard tab to open; showing:\n") +
                               controls.describe().join(QLatin1Char('\n')));
    if (waitUntil(
            [&] {
                return controls.showsBeside(exactly(way),
                                            QRegularExpression(QStringLiteral("^Copy ")));
            },
            30s))
        return {};
    return std::unexpected(QStringLiteral("no row said \"%1\" beside its Copy button; showing:\n%2")
                               .arg(way, controls.describe().join(QLatin1Char('\n'))));
}

} // namespace rezuror::test
