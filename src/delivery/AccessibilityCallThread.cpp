#include "delivery/AccessibilityCallThread.h"

namespace rezuror {

AccessibilityCallThread::AccessibilityCallThread(const QString& name)
    : runner_(std::make_unique<QObject>())
{
    thread_.setObjectName(name);
    runner_->moveToThread(&thread_);
    thread_.start();
}

AccessibilityCallThread::~AccessibilityCallThread()
{
    // The call running ends by its deadline; only then do the objects it answers to go.
    stopping_->store(true);
    thread_.quit();
    thread_.wait();
    runner_.reset();
}

void AccessibilityCallThread::post(std::function<void()> task)
{
    QMetaObject::invokeMethod(
        runner_.get(),
        [stopping = stopping_, task = std::move(task)] {
            if (!stopping->load())
                task();
        },
        Qt::QueuedConnection);
}

} // namespace rezuror
