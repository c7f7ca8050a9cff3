/*
 * Queries and steers another process's windows as an ordinary X client over XCB. Windows are found
 * either through the window manager's client list or by walking the tree below the root, and are
 * matched to a process by the pid they carry; the other methods take a window id found that way.
 * Most answers come from window properties, read through atom() and property(). Each query waits
 * for its reply, which XCB allocates with malloc, hence the std::free deleters. All methods share
 * the connection and root window that the constructor sets up.
 */
#include "e2e/ClientWindows.h"

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace rezuror::test {

ClientWindows::ClientWindows() : connection_(xcb_connect(nullptr, nullptr))
{
    // xcb_connect() returns an object even when it fails, so the error has to be asked for. There
    // is no setup data to read then, and root_ stays 0.
    if (xcb_connection_has_error(connection_))
        return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

ClientWindows::~ClientWindows()
{
    // A connection in an error state has to be released too, so this needs no check.
    xcb_disconnect(connection_);
}

std::vector<xcb_window_t> ClientWindows::of(qint64 pid)
{
    std::vector<xcb_window_t> found;
    // The length counts 32-bit units, so up to 4096 windows are read.
    const auto clients = property(root_, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096);
    for (qsizetype index = 0; index + 4 <= clients.size(); index += 4) {
        xcb_window_t window = 0;
        // The value is a plain byte array, so each id is copied out and not read through a cast
        // pointer.
        std::memcpy(&window, clients.data() + index, 4);
        if (belongsTo(window, pid))
            found.push_back(window);
    }
    return found;
}

bool ClientWindows::isViewable(xcb_window_t window)
{
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window),
                                        nullptr),
        &std::free);
    // No reply, as for a window that is already gone, counts as not viewable. Viewable also
    // requires every ancestor to be mapped, so a mapped window in an unmapped frame does not
    // count.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool ClientWindows::hasViewableWindowOf(qint64 pid)
{
    for (const xcb_window_t window : of(pid))
        if (isViewable(window))
            return true;
    return false;
}

std::size_t ClientWindows::viewableWindowCountOf(qint64 pid)
{
    // A top-level window is a child of the root, or of the frame a window manager put it in.
    std::size_t count = 0;
    for (const xcb_window_t child : children(root_)) {
        if (!isViewable(child))
            continue;
        // A child that matches is counted once and its own children are not searched. One framed
        // window and one unmanaged panel of the process give 2: the first is found inside its
        // frame, the second directly below the root.
        if (belongsTo(child, pid)) {
            ++count;
            continue;
        }
        for (const xcb_window_t framed : children(child))
            if (isViewable(framed) && belongsTo(framed, pid))
                ++count;
    }
    return count;
}

std::vector<xcb_window_t> ClientWindows::children(xcb_window_t window)
{
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr),
        &std::free);
    if (!tree)
        return {};
    const xcb_window_t* first = xcb_query_tree_children(tree.get());
    // The ids lie inside the reply, so they are copied into the vector before the reply is freed.
    return {first, first + xcb_query_tree_children_length(tree.get())};
}

bool ClientWindows::belongsTo(xcb_window_t window, qint64 pid)
{
    const auto owner = property(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
    quint32 ownerPid = 0;
    // A window without the property gives an empty value; the size check keeps the initial 0 from
    // being taken for a pid.
    if (owner.size() == 4)
        std::memcpy(&ownerPid, owner.data(), 4);
    return owner.size() == 4 && ownerPid == pid;
}

bool ClientWindows::activateFirstViewableWindowOf(qint64 pid)
{
    for (const xcb_window_t shown : of(pid)) {
        if (!isViewable(shown))
            continue;
        QProcess xdotool;
        xdotool.start(
            QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(shown)});
        // With --sync xdotool returns only after the window became active. If it fails or takes
        // over 10 seconds, the next viewable window is tried.
        if (xdotool.waitForFinished(10000) && xdotool.exitCode() == 0)
            return true;
    }
    return false;
}

void ClientWindows::requestClose(xcb_window_t window)
{
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, here the program itself.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    // Waiting for any reply flushes the queued event and shows that the server has processed it.
    // The program may still be handling the close afterwards.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void ClientWindows::requestMinimize(xcb_window_t window)
{
    constexpr quint32 iconicState = 3;
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_CHANGE_STATE");
    message.data.data32[0] = iconicState;
    // This one goes to the root window, where the window manager listens with these masks;
    // message.window tells it which window is meant.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

xcb_window_t ClientWindows::activeWindow()
{
    const QByteArray value = property(root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
    if (value.size() < 4)
        return 0;
    xcb_window_t window = 0;
    std::memcpy(&window, value.constData(), sizeof window);
    return window;
}

bool ClientWindows::isMinimized(xcb_window_t window)
{
    const QByteArray value = property(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32);
    const xcb_atom_t hidden = atom("_NET_WM_STATE_HIDDEN");
    // The property lists all states of the window, so the hidden one may stand at any position.
    for (qsizetype offset = 0; offset + 4 <= value.size(); offset += 4) {
        xcb_atom_t state = 0;
        std::memcpy(&state, value.constData() + offset, sizeof state);
        if (state == hidden)
            return true;
    }
    return false;
}

QString ClientWindows::title(xcb_window_t window)
{
    // A property of another type than the one asked for comes back empty, so the older Latin-1
    // name is used then too.
    const QByteArray name = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 1024);
    if (!name.isEmpty())
        return QString::fromUtf8(name);
    return QString::fromLatin1(property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 1024));
}

QRect ClientWindows::geometry(xcb_window_t window)
{
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> size(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr),
        &std::free);
    // The position in the geometry reply is relative to the parent, usually the frame. A window at
    // (4, 30) in a borderless frame at (100, 200) has its origin translated to (104, 230).
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> place(
        xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr),
        &std::free);
    if (!size || !place)
        return {};
    return QRect(place->dst_x, place->dst_y, size->width, size->height);
}

QImage ClientWindows::screenArea(const QRect& area)
{
    if (area.isEmpty())
        return {};
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                                          static_cast<qint16>(area.x()),
                                          static_cast<qint16>(area.y()),
                                          static_cast<quint16>(area.width()),
                                          static_cast<quint16>(area.height()), ~0u),
                            nullptr),
        &std::free);
    // The test desktop's screen is 24 bits deep, a pixel in 32 bits: Qt's RGB32 layout.
    const qsizetype bytes = qsizetype(area.width()) * area.height() * 4;
    // The length check keeps QImage from reading past the reply: an area of 200 by 100 needs 80000
    // bytes.
    if (!reply || reply->depth != 24 || xcb_get_image_data_length(reply.get()) < bytes)
        return {};
    // This QImage only points into the reply, so copy() must take the pixels before the reply is
    // freed.
    return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(),
                  area.width() * 4, QImage::Format_RGB32)
        .copy();
}

xcb_atom_t ClientWindows::atom(const char* name)
{
    // The 0 lets the server create an atom it does not know yet, so NONE is returned only when the
    // request fails.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<quint16>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The length is in units of four bytes, whatever the property's format, and a longer value is cut
// there. A missing property and a failed request both give an empty array.
QByteArray ClientWindows::property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                   quint32 length)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, name, type, 0, length), nullptr),
        &std::free);
    if (!reply)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

QString ClientWindows::windowClass(xcb_window_t window)
{
    // WM_CLASS holds two strings, each ended by a zero byte: "app\0App\0" splits into "app", "App"
    // and an empty part, and the second is the class.
    const QList<QByteArray> names =
        property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256).split('\0');
    return names.size() >= 2 ? QString::fromLatin1(names[1]) : QString();
}

std::vector<QImage> ClientWindows::icons(xcb_window_t window)
{
    // Width, height, then width * height ARGB pixels, each a 32-bit number, size after size.
    const QByteArray data = property(window, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 1 << 22);
    const auto* numbers = reinterpret_cast<const quint32*>(data.constData());
    const qsizetype count = data.size() / qsizetype(sizeof(quint32));
    std::vector<QImage> pictures;
    for (qsizetype at = 0; at + 2 <= count;) {
        const int width = int(numbers[at]);
        const int height = int(numbers[at + 1]);
        at += 2;
        // A size that is not positive or runs past the data ends the loop, keeping the pictures
        // read so far. The product is computed in qsizetype so that large sizes do not overflow an
        // int.
        if (width <= 0 || height <= 0 || at + qsizetype(width) * height > count)
            break;
        QImage picture(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.setPixel(x, y, numbers[at + qsizetype(y) * width + x]);
        // Moves to the next size: a 16 by 16 picture takes 2 + 256 numbers, so the one after it
        // starts at 258.
        at += qsizetype(width) * height;
        pictures.push_back(picture);
    }
    return pictures;
}

} // namespace rezuror::test
