#pragma once

#include <QHash>
#include <QString>

#include <chrono>

namespace rezuror {

// The time smart insertion and edit feedback give their reads and writes in another
// application, as the composition root hands them to the captor, the replacer and the
// observer, and the time a dictation gives the read of the selection it carries as context.
struct SmartInsertionBudgets {
    std::chrono::nanoseconds capture;
    std::chrono::nanoseconds write;
    std::chrono::nanoseconds editFeedbackRead;
    std::chrono::nanoseconds selectionRead;

    // The read of the selection runs on the GUI thread once the recording runs: an
    // application that does not answer holds the window back only this long.
    static constexpr std::chrono::milliseconds systemSelectionReadBudget{1000};

    // Names the least number of milliseconds each budget gets in a development build.
    static inline const QString developmentMinimumVariable =
        QStringLiteral("REZUROR_DEVELOPMENT_ACCESSIBILITY_BUDGET_MS");

    // The system's budgets (30 ms capture, 120 ms write, 50 ms edit-feedback read, 1 s
    // selection read). Only a
    // development build reads the variable, and it only ever lengthens a budget: the
    // end-to-end tests drive the real program on a machine whose load can hold up any bus
    // round trip for longer than the system's budgets allow, which the shortened readings'
    // fallbacks (tested against the system budgets elsewhere) would turn into a different
    // delivery. Anything but a positive whole number leaves the system's budgets.
    static SmartInsertionBudgets resolved(bool isDevelopmentBuild,
                                          const QHash<QString, QString>& environment);
};

} // namespace rezuror
