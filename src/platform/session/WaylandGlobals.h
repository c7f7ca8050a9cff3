#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <expected>

namespace rezuror::platform {

// One global the compositor offers ("zwlr_data_control_manager_v1", version 2).
struct WaylandGlobal {
    QString interface;
    quint32 version = 0;
    friend bool operator==(const WaylandGlobal&, const WaylandGlobal&) = default;
};

// The compositor's globals as its registry lists them, read over a connection of their own
// to `display` (a socket name in XDG_RUNTIME_DIR or a whole path, as WAYLAND_DISPLAY holds
// it). A compositor that does not answer within `timeout` is an error, never a wait without
// end.
std::expected<QList<WaylandGlobal>, QString>
readWaylandGlobals(const QString& display, std::chrono::milliseconds timeout);

// The highest version of `interface` among `globals`; 0 when it is not offered.
quint32 offeredVersion(const QList<WaylandGlobal>& globals, const QString& interface);

} // namespace rezuror::platform
