#include "DisplayServer.h"

#include "platform/X11Connection.h"

#include <QDir>
#include <QLibraryInfo>
#include <QList>
#include <QStringList>
#include <QThread>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>
// Last: its macros would take names of the toolkit's headers.
#include <X11/Xlib.h>

namespace platform {

namespace {

bool isX(const QByteArray &name)
{
    return name == "xcb";
}

bool isWayland(const QByteArray &name)
{
    return name.startsWith("wayland");
}

bool xServerAnswers(const QByteArray &display)
{
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    const bool answers = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return answers;
}

// Whether the toolkit's Wayland back end is installed where it looks for
// its back ends.
bool waylandBackEndInstalled(const QStringList &extraFolders)
{
    QStringList folders = extraFolders;
    folders << qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    for (const QString &path : qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts))
        folders << path + QStringLiteral("/platforms");
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    for (const QString &folder : folders)
        if (!folder.isEmpty() && !QDir(folder).entryList({QStringLiteral("libqwayland*.so*")}, QDir::Files).isEmpty())
            return true;
    return false;
}

// Whether the compositor accepts a connection, found as the Wayland
// client library finds it.
bool compositorAnswers()
{
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return true;
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

} // namespace

QList<QByteArray> backEndNames(const QByteArray &value)
{
    QList<QByteArray> names;
    for (const QByteArray &entry : value.split(';')) {
        const qsizetype colon = entry.indexOf(':');
        const QByteArray name = (colon < 0 ? entry : entry.left(colon)).trimmed();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

std::optional<QByteArray> chooseBackEnd(const QByteArray &asked, const QByteArray &waylandDisplay,
                                        const QByteArray &display, const DisplayProbes &probes)
{
    const auto xOpens = [&] { return !display.isEmpty() && probes.xServerAnswers && probes.xServerAnswers(); };
    const auto waylandOpens = [&] { return probes.waylandAnswers && probes.waylandAnswers(); };
    const QList<QByteArray> names = backEndNames(asked);
    if (!names.isEmpty()) {
        for (const QByteArray &name : names)
            if ((isX(name) && xOpens()) || (isWayland(name) && waylandOpens()) || (!isX(name) && !isWayland(name)))
                return asked;
        return std::nullopt;
    }
    if (xOpens())
        return QByteArray("xcb");
    if (!waylandDisplay.isEmpty() && waylandOpens())
        return QByteArray("wayland");
    return std::nullopt;
}

std::optional<NoDisplay> chooseDisplay(int argc, char **argv)
{
    NoDisplay facts;
    facts.asked = qgetenv("QT_QPA_PLATFORM");
    facts.display = qgetenv("DISPLAY");
    facts.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    QStringList pluginFolders;
    for (int i = 1; i + 1 < argc; ++i) {
        // The toolkit reads its options with one dash or two.
        const char *option = argv[i][0] == '-' && argv[i][1] == '-' ? argv[i] + 1 : argv[i];
        if (std::strcmp(option, "-platform") == 0) {
            facts.asked = argv[i + 1];
            facts.askedByOption = true;
        } else if (std::strcmp(option, "-display") == 0) {
            facts.display = argv[i + 1];
        } else if (std::strcmp(option, "-platformpluginpath") == 0) {
            pluginFolders << QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    const DisplayProbes probes{
        [&facts] { return xServerAnswers(facts.display); },
        [&pluginFolders] { return waylandBackEndInstalled(pluginFolders) && compositorAnswers(); }};
    const std::optional<QByteArray> chosen = chooseBackEnd(facts.asked, facts.waylandDisplay, facts.display, probes);
    if (chosen) {
        if (facts.asked.trimmed().isEmpty())
            qputenv("QT_QPA_PLATFORM", *chosen);
        return std::nullopt;
    }
    facts.asked = facts.asked.trimmed();
    facts.xServerAnswers = !facts.display.isEmpty() && xServerAnswers(facts.display);
    facts.waylandBackEndInstalled = waylandBackEndInstalled(pluginFolders);
    facts.compositorAnswers = compositorAnswers();
    return facts;
}

QByteArray toolkitX11Display()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11)
        return {};
    // The toolkit opens the display with Xlib, which keeps its name as
    // opened: read from the display's public fields, with no library of
    // its own to link.
    if (Display *display = x11->display(); display && DisplayString(display))
        return QByteArray(DisplayString(display));
    return qgetenv("DISPLAY");
}

namespace {

std::function<void()> g_beforeDisplayLostEnd;
int g_displayLostExitCode = 0;
QtMessageHandler g_previousMessageHandler = nullptr;

// The toolkit tells, as a warning on the UI thread, that the X connection
// broke, right before it ends the process with exit(1). That exit would
// take the program's static objects apart, some of them before anything
// registered to run at exit could save: the end is made here instead, with
// everything still in place.
void endWhenTheDisplayIsLost(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_previousMessageHandler)
        g_previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return;
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || !g_beforeDisplayLostEnd)
        return;
    xcb_connection_t *x11 = x11Connection();
    if (!x11 || !xcb_connection_has_error(x11))
        return;
    // Once: what runs before the end may warn too.
    const std::function<void()> beforeEnd = std::exchange(g_beforeDisplayLostEnd, nullptr);
    try {
        beforeEnd();
    } catch (...) {
        // Ends all the same: no display is left to tell anything on.
    }
    std::fflush(nullptr);
    std::_Exit(g_displayLostExitCode);
}

} // namespace

void onDisplayLost(std::function<void()> beforeEnd, int exitCode)
{
    static bool installed = false;
    g_beforeDisplayLostEnd = std::move(beforeEnd);
    g_displayLostExitCode = exitCode;
    if (!std::exchange(installed, true))
        g_previousMessageHandler = qInstallMessageHandler(endWhenTheDisplayIsLost);
}

} // namespace platform
