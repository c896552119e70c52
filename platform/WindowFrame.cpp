#include "WindowFrame.h"

#include "platform/X11Connection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace platform {
namespace {

// Where the frame announced for a window is kept once asked for.
constexpr char kAnnouncedProperty[] = "spinaczAnnouncedFrame";
// How long a window manager that says it announces frames is waited for.
constexpr int kAnnounceDeadlineMs = 300;
// No frame edge of a real window manager comes near this (pixels).
constexpr std::uint32_t kMaxFrameEdge = 256;

std::function<std::optional<QMargins>(const QWidget *)> &announcedOverride()
{
    static std::function<std::optional<QMargins>(const QWidget *)> f;
    return f;
}

bool frameKnown(const QWidget *window)
{
    return window->isVisible() && window->frameGeometry() != window->geometry();
}

QMargins marginsOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

bool framed(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return !window->windowFlags().testFlag(Qt::FramelessWindowHint) && type != Qt::Popup && type != Qt::ToolTip &&
           type != Qt::SplashScreen && type != Qt::Desktop;
}

using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

PropertyReply property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t words)
{
    return PropertyReply(xcb_get_property_reply(c, xcb_get_property(c, false, window, name, type, 0, words), nullptr),
                         &std::free);
}

// _NET_FRAME_EXTENTS of the window (left, right, top, bottom) when it holds
// four plausible edges.
std::optional<QMargins> frameExtents(xcb_connection_t *c, xcb_window_t window, xcb_atom_t extents)
{
    const PropertyReply reply = property(c, window, extents, XCB_ATOM_CARDINAL, 4);
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto *edge = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < 4; ++i)
        if (edge[i] > kMaxFrameEdge)
            return std::nullopt;
    return QMargins(int(edge[0]), int(edge[2]), int(edge[1]), int(edge[3]));
}

// Asks the window manager for the frame it will give the window, and waits
// a moment for the answer. Nothing when it does not say it answers, or does
// not answer in time.
std::optional<QMargins> askWindowManager(const QWidget *window)
{
    xcb_connection_t *c = x11Connection();
    if (!c)
        return std::nullopt;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!screens.rem)
        return std::nullopt;
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE || !windowManagerSupports(c, request))
        return std::nullopt;
    // The window exists for the window manager from here on, unmapped.
    const auto id = static_cast<xcb_window_t>(const_cast<QWidget *>(window)->winId());
    if (std::optional<QMargins> known = frameExtents(c, id, extents))
        return known;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = request;
    xcb_send_event(c, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(c);
    QElapsedTimer waited;
    waited.start();
    do {
        QThread::msleep(5);
        if (std::optional<QMargins> answer = frameExtents(c, id, extents))
            return answer;
    } while (waited.elapsed() < kAnnounceDeadlineMs);
    return std::nullopt;
}

// The frame the window manager announces for the window, in the toolkit's
// units; asked once for each window. Nothing where it announces none.
std::optional<QMargins> announcedFrame(const QWidget *window)
{
    const QVariant kept = window->property(kAnnouncedProperty);
    if (kept.isValid())
        return kept.metaType() == QMetaType::fromType<QMargins>() ? std::optional<QMargins>(kept.value<QMargins>())
                                                                  : std::nullopt;
    std::optional<QMargins> announced;
    if (announcedOverride()) {
        announced = announcedOverride()(window);
    } else if (x11Connection()) {
        announced = askWindowManager(window);
        if (announced) {
            // Our sizes are in device-independent pixels.
            const qreal ratio = std::max<qreal>(window->devicePixelRatioF(), 1);
            const auto scaled = [ratio](int edge) { return int(std::ceil(edge / ratio)); };
            announced = QMargins(scaled(announced->left()), scaled(announced->top()), scaled(announced->right()),
                                 scaled(announced->bottom()));
        }
    } else {
        return std::nullopt;
    }
    const_cast<QWidget *>(window)->setProperty(kAnnouncedProperty,
                                               announced ? QVariant::fromValue(*announced) : QVariant(false));
    return announced;
}

// Whether a frame can be asked for at all: under X11, or from a test.
bool frameAnnounceable()
{
    return announcedOverride() || x11Connection();
}

} // namespace

QMargins frameMargins(const QWidget *window)
{
    if (window && frameKnown(window))
        return marginsOf(window);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return {};
    // The window manager's word for this very window first: the frames of
    // one program differ with the window (a resizable one may get a grip
    // along its bottom edge, a fixed one none).
    if (window && framed(window))
        if (const std::optional<QMargins> frame = announcedFrame(window))
            return *frame;
    for (const QWidget *other : QApplication::topLevelWidgets())
        if (other != window && other->windowType() == Qt::Window && frameKnown(other))
            return marginsOf(other);
    if (window && framed(window) && frameAnnounceable())
        return kEstimatedFrame;
    return {};
}

void setAnnouncedFrameForTesting(std::function<std::optional<QMargins>(const QWidget *)> announced)
{
    announcedOverride() = std::move(announced);
}

} // namespace platform
