#pragma once
// Where the keyboard focus is at this moment, asked of the X server itself
// on a connection of its own: any thread can ask when it needs to know,
// without waiting for the toolkit's event loop to hear of a change.
#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

// The ids of the windows one client of an X server makes: the server gives
// each connection a range of its own, and every window that connection
// makes, at any depth, has its id there.
struct X11ClientIds {
    std::uint32_t base = 0;
    std::uint32_t mask = 0; // 0: no range, nothing is in it
    bool contains(std::uint32_t window) const { return mask != 0 && (window & ~mask) == base; }
};

// The range of the toolkit's connection, where every window of the program
// is made (the windows, dialogs, alerts, menus and their native children);
// empty on another display server.
X11ClientIds toolkitWindowIds();

class X11Focus {
public:
    // How long a question may wait for the server's answer.
    static constexpr int kDeadlineMs = 500;

    // Connects to the display (a DISPLAY value) at once, so a question later
    // finds the connection open; the windows of ours are those in ours. On
    // another display server, or with a display that cannot be reached,
    // every question is answered with nothing.
    X11Focus(const QByteArray &display, X11ClientIds ours, int deadlineMs = kDeadlineMs);
    // The toolkit's display and the toolkit's windows.
    X11Focus();
    ~X11Focus();
    X11Focus(const X11Focus &) = delete;
    X11Focus &operator=(const X11Focus &) = delete;

    // Any thread: whether the keyboard focus is on one of our windows now,
    // as the server has it: the window that holds the input focus is ours,
    // or it is a frame the window manager put around our active window.
    // Focus on no window, on the root or following the pointer is not ours.
    // Nothing when there is no connection, when the server does not answer
    // within the deadline, or while it still owes the answer to an earlier
    // question (a server that is stuck holds no caller for long).
    std::optional<bool> ourWindowHasTheFocus() const;

private:
    class Connection;
    std::unique_ptr<Connection> m_x11;
};

} // namespace platform
