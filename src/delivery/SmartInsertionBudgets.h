#pragma once

#include <QHash>
#include <QString>

#include <chrono>

namespace rezuror {

// The time smart insertion and edit feedback give their reads and writes in another
// application, as the composition root hands them to the captor, the replacer and the
// observer.
struct SmartInsertionBudgets {
    std::chrono::nanoseconds capture;
    std::chrono::nanoseconds write;
    std::chrono::nanoseconds editFeedbackRead;

    // Names the least number of milliseconds each budget gets in a development build.
    static inline const QString developmentMinimumVariable =
        QStringLiteral("REZUROR_DEVELOPMENT_ACCESSIBILITY_BUDGET_MS");

    // The system's budgets (30 ms capture, 120 ms write, 50 ms edit-feedback read). Only a
    // development build reads the variable, and it only ever lengthens a budget: the
    // end-to-end tests drive the real program on a machine whose load can hold up any bus
    // round trip for longer than the system's budgets allow, which the shortened readings'
    // fallbacks (tested against the system budgets elsewhere) would turn into a different
    // delivery. Anything but a positive whole number leaves the system's budgets.
    static SmartInsertionBudgets resolved(bool isDevelopmentBuild,
                                          const QHash<QString, QString>& environment);
};

} // namespace rezuror
