/*
 * Moves the slow part of capturing and filling a field onto two threads. A capture reads the focus
 * moment on the calling thread, leaves the checks to the capture thread and hands back an open
 * AtSpiFieldCapture, which the answer later settles. An insertion runs whole on the other thread
 * and reports through its callback.
 */
#include "delivery/AtSpiFieldInsertionWorker.h"

#include <cstdio>

namespace rezuror {

AtSpiFieldInsertionWorker::AtSpiFieldInsertionWorker(std::shared_ptr<AtSpiFieldInsertion> insertion,
                                                     std::chrono::milliseconds slack)
    : insertion_(std::move(insertion)), slack_(slack),
      captures_(QStringLiteral("rezuror-atspi-capture")),
      insertions_(QStringLiteral("rezuror-atspi-insert"))
{
}

std::shared_ptr<AtSpiFieldCapture> AtSpiFieldInsertionWorker::captureFocusedField()
{
    // One deadline covers both halves, so time spent on the focus events is taken from the checks.
    // With the default 3000 ms budget and 1 s slack, waiting ends 4 s after this point.
    const QDeadlineTimer deadline(insertion_->captureBudget());
    const AtSpiFieldInsertion::FocusAtPress press = insertion_->focusAtPress(deadline);
    auto capture = std::make_shared<AtSpiFieldCapture>();
    using Captured = AtSpiFieldInsertion::Captured;
    captures_.call<Captured>(
        [insertion = insertion_, press, deadline] {
            return insertion->captureFocusedField(press, deadline);
        },
        deadline + slack_.count(), nullptr,
        [weak = std::weak_ptr<AtSpiFieldCapture>(capture)](std::optional<Captured> captured) {
            // No answer from the thread counts as a timeout, so a capture still held is settled
            // and its waiter runs.
            const Captured settled = captured.value_or(Captured{std::nullopt, true});
            std::fprintf(stderr, "[rezuror] field of the press: %s\n",
                         settled.target     ? "found"
                         : settled.timedOut ? "no answer"
                                            : "none");
            if (const auto open = weak.lock())
                open->settle(settled);
        });
    return capture;
}

void AtSpiFieldInsertionWorker::insert(const QString& text, const AtSpiFieldTarget& target,
                                       QObject* context,
                                       std::function<void(AtSpiFieldInsertion::Outcome)> answer)
{
    // The deadline is set now, not when the thread takes the call up: whatever the thread
    // did before, no message goes to the field after the caller heard the outcome.
    const QDeadlineTimer deadline(insertion_->insertionBudget());
    using Outcome = AtSpiFieldInsertion::Outcome;
    insertions_.call<Outcome>([insertion = insertion_, text, target,
                               deadline] { return insertion->insert(text, target, deadline); },
                              deadline + slack_.count(), context,
                              [answer = std::move(answer)](std::optional<Outcome> outcome) {
                                  answer(outcome.value_or(Outcome::noAnswer));
                              });
}

} // namespace rezuror
