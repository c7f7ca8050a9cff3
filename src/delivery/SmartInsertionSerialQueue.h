#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace rezuror {

// Runs submitted tasks one after another on a thread of its own. Destroying the queue
// never waits: a task still running finishes on its own and the thread then ends.
class SmartInsertionSerialQueue {
public:
    explicit SmartInsertionSerialQueue(QString label);
    ~SmartInsertionSerialQueue();
    SmartInsertionSerialQueue(const SmartInsertionSerialQueue&) = delete;
    SmartInsertionSerialQueue& operator=(const SmartInsertionSerialQueue&) = delete;

    void async(std::function<void()> task);
    const QString& label() const { return label_; }

private:
    struct Shared;
    QString label_;
    std::shared_ptr<Shared> shared_;
};

} // namespace rezuror
