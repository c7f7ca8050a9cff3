#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace rezuror::test {

// Runs pactl against the test services' server; its trimmed standard output, or no value
// when it failed.
inline std::optional<QString> pactl(const QStringList& arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Loads a module for the lifetime of the object.
class LoadedModule {
public:
    explicit LoadedModule(const QStringList& arguments)
        : index_(pactl(QStringList{QStringLiteral("load-module")} + arguments).value_or(QString()))
    {
    }
    ~LoadedModule() { unload(); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool isLoaded() const { return !index_.isEmpty(); }
    void unload()
    {
        if (!index_.isEmpty()) {
            pactl({QStringLiteral("unload-module"), index_});
            index_.clear();
        }
    }

private:
    QString index_;
};

// Puts the server's default source back when the test ends.
class DefaultSourceGuard {
public:
    DefaultSourceGuard()
        : previous_(pactl({QStringLiteral("get-default-source")}).value_or(QString()))
    {
    }
    ~DefaultSourceGuard()
    {
        if (!previous_.isEmpty()) {
            pactl({QStringLiteral("set-default-source"), previous_});
        }
    }

private:
    QString previous_;
};

// A condition another thread makes true; waits end at a deadline, never on a guess.
class Signal {
public:
    void notify(const std::function<void()>& change = {})
    {
        {
            std::lock_guard guard(mutex_);
            if (change) {
                change();
            }
        }
        changed_.notify_all();
    }
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, timeout, condition);
    }
    std::mutex& mutex() { return mutex_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

} // namespace rezuror::test
