#pragma once
// The window kit: the one way a window of the program is opened, kept as a
// single instance and closed. A window class derives from ProgramWindow,
// gives it its table of handled events, and overrides only the window events
// that table names.
#include "platform/Controls.h"
#include "platform/EventQuery.h"

#include <QPointer>

#include <memory>

namespace platform {

class ProgramWindow : public Window {
public:
    explicit ProgramWindow(const HandledEvents &events);

    // Whether the class handles the window event of that name itself.
    bool IsEventImplemented(const QString &name) const { return m_events.contains(name); }

    // A window closes once and counts as gone from that moment on.
    bool isClosed() const { return m_closed; }

    // The single shared instance of a window class: the open window, or a new
    // one built and opened (and shown, when asked) when none is open. A
    // window that fails to build or open is never kept; the window deletes
    // itself once closed.
    template <typename W>
    static W *sharedInstance(QPointer<W> &slot, bool showNew = false)
    {
        if (!openInstance(slot)) {
            auto window = std::make_unique<W>();
            window->setAttribute(Qt::WA_DeleteOnClose);
            // Known while it opens, so that its own opening finds it; a
            // failure deletes it and the pointer forgets it.
            slot = window.get();
            window->open();
            if (showNew)
                window->show();
            window.release();
        }
        return slot.data();
    }
    // The open instance, or nullptr; builds nothing.
    template <typename W>
    static W *openInstance(const QPointer<W> &slot)
    {
        return slot && !slot->isClosed() ? slot.data() : nullptr;
    }

protected:
    // The window events of closing, moving and resizing. CancelClosing
    // answers true to keep the window open; Closing runs once the close goes
    // on. Moved and Resizing run only while the window is open.
    virtual bool Event_CancelClosing(bool appQuitting);
    virtual void Event_Closing() {}
    virtual void Event_Moved() {}
    virtual void Event_Resizing() {}

    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // "winMain.Closing": where a failure of the class's window event came from.
    QByteArray entryName(const char *event) const;

private:
    const HandledEvents &m_events;
    bool m_closed = false;
};

} // namespace platform
