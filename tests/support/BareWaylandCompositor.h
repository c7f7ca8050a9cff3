#pragma once

#include <QString>

#include <atomic>
#include <thread>

struct wl_display;

namespace rezuror::test {

// A Wayland compositor that offers a seat and nothing else, on a socket in a folder of its
// own, answered from a thread of its own: a desktop whose compositor has none of the
// protocols a program may look for (as GNOME's has no data-control clipboard).
class BareWaylandCompositor {
public:
    BareWaylandCompositor();
    ~BareWaylandCompositor();
    BareWaylandCompositor(const BareWaylandCompositor&) = delete;
    BareWaylandCompositor& operator=(const BareWaylandCompositor&) = delete;

    bool isListening() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    // A whole path, as WAYLAND_DISPLAY may hold it.
    const QString& socketPath() const { return socketPath_; }

private:
    QString folder_;
    QString socketPath_;
    QString error_;
    wl_display* display_ = nullptr;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

} // namespace rezuror::test
