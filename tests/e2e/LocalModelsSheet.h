#pragma once

#include "e2e/AccessibleControls.h"
#include "support/EventLoopWait.h"

#include <QRegularExpression>

#include <chrono>

namespace rezuror::test {

// The Local Models sheet as a user reaches it: the sidebar's model card opens the Models
// settings, whose "Manage" opens the sheet; the presses are tried again until the sheet's
// close button shows.
inline bool openLocalModelsSheet(AccessibleControls& window,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const QRegularExpression sheetShown(QStringLiteral("^Close local models$"));
    const QRegularExpression manage(QStringLiteral("^Manage$"));
    const QRegularExpression modelsCard(QStringLiteral("^Open Models settings$"));
    return waitUntil(
        [&] {
            if (window.shows(sheetShown))
                return true;
            if (!window.shows(manage))
                (void)window.press(modelsCard);
            (void)window.press(manage);
            return window.shows(sheetShown);
        },
        timeout);
}

// Closes the sheet with its own button, then the settings with theirs.
inline bool
closeLocalModelsSheetAndSettings(AccessibleControls& window,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    const QRegularExpression closeSheet(QStringLiteral("^Close local models$"));
    const QRegularExpression closeSettings(QStringLiteral("^Close settings$"));
    // The settings are closed once their header is gone from the bus: a step that comes next
    // and finds the header of settings still on their way out would take them as open.
    const QRegularExpression settingsHeader(QStringLiteral("^Settings \u00B7 "));
    return waitUntil([&] { return window.press(closeSheet).has_value(); }, timeout) &&
           waitUntil([&] { return window.press(closeSettings).has_value(); }, timeout) &&
           waitUntil([&] { return !window.shows(settingsHeader); }, timeout);
}

} // namespace rezuror::test
