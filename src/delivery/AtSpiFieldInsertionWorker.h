#pragma once

#include "delivery/AccessibilityCallThread.h"
#include "delivery/AtSpiFieldCapture.h"
#include "delivery/AtSpiFieldInsertion.h"

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace rezuror {

// The capture at the press and the insertion at delivery, with the same checks and budgets
// as AtSpiFieldInsertion, asked of the target's application off the GUI thread: a target
// whose accessibility does not answer holds up a thread of ours, never the windows, the tray
// or the recording panel. Captures and insertions each have a thread, so that a hung capture
// never holds up the next delivery's insertion. Answers come back on the GUI thread.
class AtSpiFieldInsertionWorker {
public:
    // `slack`: past a call's budget, how long its answer may take to come back before the
    // caller hears none (the call's own messages all end by the budget).
    explicit AtSpiFieldInsertionWorker(std::shared_ptr<AtSpiFieldInsertion> insertion,
                                       std::chrono::milliseconds slack = std::chrono::seconds(1));

    // At the press, on the GUI thread: what the focus events say now is taken at once (no
    // application is asked for it), the checks on the field they name follow off it.
    std::shared_ptr<AtSpiFieldCapture> captureFocusedField();

    // `answer` on the GUI thread with the outcome (`noAnswer` when none came within the
    // budget and slack), unless `context` is gone by then.
    void insert(const QString& text, const AtSpiFieldTarget& target, QObject* context,
                std::function<void(AtSpiFieldInsertion::Outcome)> answer);

private:
    std::shared_ptr<AtSpiFieldInsertion> insertion_;
    std::chrono::milliseconds slack_;
    AccessibilityCallThread captures_;
    AccessibilityCallThread insertions_;
};

} // namespace rezuror
