#pragma once

#include <QUrl>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rezuror::test {

// One loopback address in front of two local stand-ins, as a provider serves its HTTP API
// and its websocket API on one host: a connection whose first request asks for a websocket
// upgrade is relayed to `webSocketPort`, every other one to `httpPort`, byte for byte in both
// directions. Each connection has a thread of its own.
class UpgradeSplittingRelay {
public:
    UpgradeSplittingRelay(quint16 httpPort, quint16 webSocketPort);
    ~UpgradeSplittingRelay();
    UpgradeSplittingRelay(const UpgradeSplittingRelay&) = delete;
    UpgradeSplittingRelay& operator=(const UpgradeSplittingRelay&) = delete;

    bool listen();
    quint16 port() const { return port_; }
    QUrl url() const; // "http://127.0.0.1:<port>"

private:
    void acceptLoop();
    void relay(int client);

    const quint16 httpPort_;
    const quint16 webSocketPort_;
    int listenSocket_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<int> sockets_; // every socket still open, shut down at the end
    std::vector<std::thread> threads_;
    std::thread acceptThread_;
};

} // namespace rezuror::test
