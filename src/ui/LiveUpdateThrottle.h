#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace rezuror {

// Paces the redraw of a view that follows fast-changing values (an input level, a
// download's progress): a change of those values alone is shown at most once per interval,
// the latest one winning, while any other change is shown at once.
class LiveUpdateThrottle : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInterval{100};

    LiveUpdateThrottle(std::function<void()> apply,
                       std::chrono::milliseconds interval = defaultInterval,
                       QObject* parent = nullptr);

    // Runs `apply` now, or once the interval since the last run is over when the change is
    // only in live values.
    void request(bool onlyLiveValues);

private:
    void run();

    std::function<void()> apply_;
    std::chrono::milliseconds interval_;
    QElapsedTimer lastRun_;
    QTimer pending_;
};

} // namespace rezuror
