/*
 * Finds out which application owns a window, from the window's properties on the X server and from
 * /proc. frontmostApplication() and applicationOfWindow() take the mutex, make sure of a working
 * connection and end in identify(), which tries one source of identity after another until one
 * gives an id. The connection, the root, the atom cache and the desktop-entry index are shared
 * under that mutex, so the private helpers expect it to be held and do not lock again. The static
 * helpers read only /proc and touch no member.
 */
#include "platform/workspace/X11Workspace.h"

#include "platform/workspace/ProcessApplicationScan.h"
#include "platform/x11/X11DisplayConnection.h"

#include <QFile>
#include <QFileInfo>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace rezuror::platform {

X11Workspace::X11Workspace(QByteArray displayName) : displayName_(std::move(displayName))
{
}

X11Workspace::~X11Workspace()
{
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

// Run at the start of each query. A failed attempt leaves the connection null, so the next query
// tries again.
bool X11Workspace::ensureConnected()
{
    if (connection_ != nullptr) {
        if (xcb_connection_has_error(connection_) == 0) {
            return true;
        }
        // The server went away or the connection broke; try again with a fresh one.
        xcb_disconnect(connection_);
        connection_ = nullptr;
        // Atom numbers belong to one server run; a restarted server may give the same name another
        // number.
        atoms_.clear();
    }
    connection_ = connectToX11Display(displayName_, root_);
    return connection_ != nullptr;
}

quint32 X11Workspace::atom(const char* name)
{
    // Each is asked of the server once per connection: a query of the frontmost application
    // needs several, right when a paste waits for it.
    if (const auto known = atoms_.find(name); known != atoms_.end()) {
        return known->second;
    }
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_,
        // Made when no client has yet, so that it can be kept: a window without the property
        // just has no value for it.
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    // A failure is not cached, so the next call asks again; properties() sends no request for the
    // atom that is returned here.
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    const quint32 result = reply->atom;
    std::free(reply);
    atoms_.emplace(name, result);
    return result;
}

QByteArray X11Workspace::property(quint32 window, quint32 property, quint32 type, quint32 maxLongs)
{
    // properties() returns one value for each request, so front() exists even when the window
    // lacks the property.
    return properties(window, {PropertyRequest{property, type, maxLongs}}).front();
}

std::vector<QByteArray> X11Workspace::properties(quint32 window,
                                                 const std::vector<PropertyRequest>& requests)
{
    // All asked at once and then collected: one trip to the server instead of one each.
    std::vector<std::optional<xcb_get_property_cookie_t>> cookies;
    cookies.reserve(requests.size());
    for (const PropertyRequest& request : requests) {
        // A request without a valid atom is not sent but keeps its place, so that values still
        // match requests by index. The length limit counts units of four bytes: 1024 allows 4096
        // bytes.
        cookies.push_back(request.property == XCB_ATOM_NONE
                              ? std::nullopt
                              : std::optional(xcb_get_property(connection_, 0, window,
                                                               request.property, request.type,
                                                               0, request.maxLongs)));
    }
    std::vector<QByteArray> values(requests.size());
    for (std::size_t index = 0; index < cookies.size(); ++index) {
        if (!cookies[index]) {
            continue;
        }
        // A window that vanished answers with an error, which xcb hands back here instead of
        // aborting the process.
        xcb_generic_error_t* error = nullptr;
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection_, *cookies[index], &error);
        std::free(error);
        if (reply == nullptr) {
            continue;
        }
        // No type means the window lacks the property. A property of another type than the one
        // asked for comes back without bytes, so its value is empty as well.
        if (reply->type != XCB_ATOM_NONE) {
            values[index] = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                                       xcb_get_property_value_length(reply));
        }
        std::free(reply);
    }
    return values;
}

// Takes the file name from the launcher's path and drops the suffix:
// "/usr/share/applications/org.gnome.Terminal.desktop" gives "org.gnome.Terminal".
std::optional<QString> X11Workspace::launchedDesktopFileId(qint64 processIdentifier)
{
    if (processIdentifier <= 0) {
        return std::nullopt;
    }
    const QByteArray desktopFile =
        processEnvironmentVariable(processIdentifier, "GIO_LAUNCHED_DESKTOP_FILE").value_or(QByteArray());
    const QByteArray launchedPid =
        processEnvironmentVariable(processIdentifier, "GIO_LAUNCHED_DESKTOP_FILE_PID").value_or(QByteArray());
    // Children inherit the variables; only the process the launcher started is that entry.
    if (desktopFile.isEmpty() || launchedPid.toLongLong() != processIdentifier) {
        return std::nullopt;
    }
    QString id = QFileInfo(QString::fromUtf8(desktopFile)).fileName();
    if (id.endsWith(QLatin1String(".desktop"))) {
        // The suffix ".desktop" has 8 characters. A file named just that leaves an empty id, which
        // counts as none.
        id.chop(8);
    }
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

QString X11Workspace::processName(qint64 processIdentifier)
{
    if (processIdentifier <= 0) {
        return {};
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(processIdentifier));
    if (!comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    // The kernel ends the name with a newline, which trimmed() removes.
    return QString::fromLocal8Bit(comm.read(64)).trimmed();
}

std::optional<RunningApplication> X11Workspace::frontmostApplication()
{
    // Held for the whole query, so that no other thread can replace the connection between a
    // request and its reply.
    std::lock_guard lock(mutex_);
    if (!ensureConnected()) {
        return std::nullopt;
    }
    const QByteArray active = property(root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
    // Fewer than four bytes is no window id: the property is missing, as without an EWMH window
    // manager, or could not be read.
    if (active.size() < 4) {
        return std::nullopt;
    }
    quint32 window = 0;
    // Copied rather than cast, since the bytes need not be aligned. The server already sends
    // 32-bit values in this client's byte order.
    std::memcpy(&window, active.constData(), 4);
    if (window == XCB_WINDOW_NONE) {
        return std::nullopt;
    }

    return identify(window);
}

std::optional<RunningApplication> X11Workspace::applicationOfWindow(quint32 window)
{
    std::lock_guard lock(mutex_);
    if (!ensureConnected()) {
        return std::nullopt;
    }
    return identify(window);
}

// Always gives an application, if need be with nothing but its window id: for a vanished window
// all four properties come back empty. The mutex must be held and the connection open.
RunningApplication X11Workspace::identify(quint32 window)
{
    RunningApplication application;
    application.windowId = window;
    const quint32 utf8 = atom("UTF8_STRING");
    const std::vector<QByteArray> values =
        properties(window, {{atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1},
                            {XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 1024},
                            {atom("_GTK_APPLICATION_ID"), utf8, 1024},
                            // Qt and KDE applications name their desktop entry here.
                            {atom("_KDE_NET_WM_DESKTOP_FILE"), utf8, 1024}});
    const QByteArray& pid = values[0];
    // Without this property the process id stays 0, and the /proc lookups below then give nothing.
    if (pid.size() >= 4) {
        quint32 value = 0;
        std::memcpy(&value, pid.constData(), 4);
        application.processIdentifier = value;
    }

    // WM_CLASS is two NUL-terminated strings: instance, then class.
    const QList<QByteArray> wmClass = values[1].split('\0');
    const QString instanceName =
        wmClass.size() > 0 ? QString::fromLocal8Bit(wmClass[0]) : QString();
    const QString className = wmClass.size() > 1 ? QString::fromLocal8Bit(wmClass[1]) : QString();

    // From here on each source is tried only while the id is still empty, so what the window
    // itself declares wins over what is inferred from its process or class.
    QString applicationId = QString::fromUtf8(values[2]);
    if (applicationId.isEmpty()) {
        applicationId = QString::fromUtf8(values[3]);
    }
    if (applicationId.isEmpty()) {
        applicationId = launchedDesktopFileId(application.processIdentifier).value_or(QString());
    }
    // Built on first use and then kept. It is needed even when the id is already known, for the
    // terminal question at the end.
    if (!desktopEntries_) {
        desktopEntries_ = std::make_unique<DesktopEntryIndex>();
    }
    if (applicationId.isEmpty() && (!className.isEmpty() || !instanceName.isEmpty())) {
        applicationId = desktopEntries_->desktopFileId(instanceName, className).value_or(QString());
    }
    if (applicationId.isEmpty()) {
        // No desktop entry matched, so the bare class serves as id, or the instance name when
        // there is no class.
        applicationId = className.isEmpty() ? instanceName : className;
    }
    if (applicationId.isEmpty()) {
        applicationId = processName(application.processIdentifier);
    }
    application.applicationId = applicationId;
    // The name shown prefers the class even when the id came from elsewhere.
    application.localizedName = className.isEmpty() ? applicationId : className;
    application.isTerminalEmulator = desktopEntries_->isTerminalEmulator(applicationId);
    return application;
}

} // namespace rezuror::platform
