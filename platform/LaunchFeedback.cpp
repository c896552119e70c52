#include "LaunchFeedback.h"

#include "platform/X11Connection.h"

#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {

namespace {

const QString kStartupIdKey = QStringLiteral("desktop-startup-id");
const QString kActivationTokenKey = QStringLiteral("activation-token");
constexpr qsizetype kLongestLaunchText = 512;

struct Launch {
    QByteArray startupId;
    QByteArray activationToken;
};

int g_quietOpenings = 0;

Launch &pendingLaunch()
{
    static Launch launch;
    return launch;
}

xcb_window_t rootWindow(xcb_connection_t *c)
{
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    return screens.rem ? screens.data->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// A value of a startup message, quoted when it holds a space, a quote or a
// backslash.
QByteArray messageValue(const QByteArray &value)
{
    if (!value.contains(' ') && !value.contains('"') && !value.contains('\\'))
        return value;
    QByteArray quoted = "\"";
    for (char ch : value) {
        if (ch == '"' || ch == '\\')
            quoted += '\\';
        quoted += ch;
    }
    return quoted + '"';
}

// A startup-notification message to the root window: 20 bytes a client
// message, the first one marked as the beginning, the text ending in a NUL.
void sendStartupMessage(xcb_connection_t *c, const QByteArray &message)
{
    const xcb_window_t root = rootWindow(c);
    const xcb_atom_t begin = internAtom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = internAtom(c, "_NET_STARTUP_INFO");
    if (root == XCB_WINDOW_NONE || begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    const QByteArray text = message + '\0';
    for (qsizetype sent = 0; sent < text.size(); sent += 20) {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = root;
        event.type = sent == 0 ? begin : more;
        const auto chunk = static_cast<size_t>(std::min<qsizetype>(20, text.size() - sent));
        std::memcpy(event.data.data8, text.constData() + sent, chunk);
        xcb_send_event(c, false, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&event));
    }
}

// The launch is complete: the desktop drops its busy cursor.
void endStartup(xcb_connection_t *c, const QByteArray &startupId)
{
    sendStartupMessage(c, "remove: ID=" + messageValue(startupId));
    xcb_flush(c);
}

} // namespace

QVariantMap launchPlatformData(const QByteArray &startupId, const QByteArray &activationToken)
{
    QVariantMap data;
    if (!startupId.isEmpty())
        data.insert(kStartupIdKey, QString::fromUtf8(startupId));
    if (!activationToken.isEmpty())
        data.insert(kActivationTokenKey, QString::fromUtf8(activationToken));
    return data;
}

void setPendingLaunch(const QVariantMap &platformData)
{
    // Any program on the session bus may ask: only a short printable text
    // can be a launch's id or token.
    const auto launchText = [&platformData](const QString &key) {
        const QByteArray text = platformData.value(key).toString().toUtf8();
        const bool printable = std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; });
        return printable && text.size() <= kLongestLaunchText ? text : QByteArray();
    };
    pendingLaunch() = {launchText(kStartupIdKey), launchText(kActivationTokenKey)};
}

void raiseWindow(QWidget *window)
{
    if (!window)
        return;
    const Launch launch = std::exchange(pendingLaunch(), {});
    xcb_connection_t *x11 = launch.startupId.isEmpty() ? nullptr : x11Connection();
    if (x11) {
        // The window manager gives the focus to the window of a launch it
        // knows, whether the window is newly mapped or already shown.
        const auto id = static_cast<xcb_window_t>(window->winId());
        const xcb_atom_t property = internAtom(x11, "_NET_STARTUP_ID");
        const xcb_atom_t utf8 = internAtom(x11, "UTF8_STRING");
        if (property != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
            xcb_change_property(x11, XCB_PROP_MODE_REPLACE, id, property, utf8, 8,
                                static_cast<uint32_t>(launch.startupId.size()), launch.startupId.constData());
    }
    // The toolkit's Wayland back end activates with this token, once.
    if (!launch.activationToken.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", launch.activationToken);
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
    if (x11)
        endStartup(x11, launch.startupId);
}

void endPendingLaunch()
{
    const Launch launch = std::exchange(pendingLaunch(), {});
    if (launch.startupId.isEmpty())
        return;
    if (xcb_connection_t *x11 = x11Connection())
        endStartup(x11, launch.startupId);
}

QuietOpening::QuietOpening()
{
    ++g_quietOpenings;
}

QuietOpening::~QuietOpening()
{
    --g_quietOpenings;
}

void showNewWindow(QWidget *window)
{
    if (g_quietOpenings == 0) {
        window->show();
        return;
    }
    // The window manager is told the window wants no focus (a user time of
    // 0 on X11), and the window goes below the others once mapped, so the
    // focused program stays in front. The toolkit copies the attribute to
    // the native window only when it creates one: a native window made
    // earlier (a frame query while the window opened) is told here.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    if (QWindow *native = window->windowHandle())
        native->setProperty("_q_showWithoutActivating", true);
    window->show();
    window->lower();
}

} // namespace platform
