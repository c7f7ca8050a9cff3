#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace rezuror {

// Runs accessibility calls one after another on a thread of its own and hands each answer to
// the thread that asked (the GUI thread) through that thread's event loop: an application that
// does not answer holds up this thread, never the asker. Each call must end by itself by its
// own deadline (every bus message is cut to it). The asker hears no value once `bound` has
// passed; an answer that comes later is dropped, and a call still queued then is not begun,
// so what the asker was told stays true. Destroying the thread waits for the call that runs
// (it ends by its deadline) and drops the calls and answers not handed over yet.
class AccessibilityCallThread {
public:
    explicit AccessibilityCallThread(const QString& name);
    ~AccessibilityCallThread();
    AccessibilityCallThread(const AccessibilityCallThread&) = delete;
    AccessibilityCallThread& operator=(const AccessibilityCallThread&) = delete;

    // `answer` runs once, on the thread that made this object: with the call's value, or with
    // none at `bound`. With a `context`, it does not run once the context is gone.
    template <typename T>
    void call(std::function<T()> work, QDeadlineTimer bound, QObject* context,
              std::function<void(std::optional<T>)> answer)
    {
        auto pending = std::make_shared<Pending<T>>();
        pending->guarded = context != nullptr;
        pending->context = context;
        pending->answer = std::move(answer);
        if (!bound.isForever()) {
            QTimer::singleShot(
                std::chrono::milliseconds(std::max<qint64>(bound.remainingTime(), 0)), &receiver_,
                [pending] { pending->finish(std::nullopt); });
        }
        QObject* receiver = &receiver_;
        post([pending, receiver, work = std::move(work)] {
            if (pending->abandoned.load())
                return;
            T value = work();
            QMetaObject::invokeMethod(
                receiver,
                [pending, value = std::move(value)]() mutable {
                    pending->finish(std::move(value));
                },
                Qt::QueuedConnection);
        });
    }

private:
    template <typename T> struct Pending {
        bool guarded = false;
        QPointer<QObject> context;
        std::function<void(std::optional<T>)> answer;
        std::atomic<bool> abandoned{false}; // the asker was told at the bound; read off-thread
        bool finished = false;

        void finish(std::optional<T> value)
        {
            if (finished)
                return;
            finished = true;
            if (!value)
                abandoned.store(true);
            auto then = std::move(answer);
            if (!guarded || context)
                then(std::move(value));
        }
    };

    void post(std::function<void()> task);

    QThread thread_;
    std::unique_ptr<QObject> runner_; // lives on thread_
    // Set before the thread is stopped: a call queued then is not begun.
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
    QObject receiver_; // lives on the asking thread
};

} // namespace rezuror
