#include "platform/ClipboardHandOver.h"

#include "platform/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

namespace platform {

namespace {

// Ends the wait when the manager's answer to this window comes.
class ManagerAnswer : public QAbstractNativeEventFilter {
public:
    ManagerAnswer(xcb_window_t requestor, QEventLoop &loop) : m_requestor(requestor), m_loop(loop) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            return false;
        const auto *notify = static_cast<const xcb_selection_notify_event_t *>(message);
        if (notify->requestor != m_requestor)
            return false;
        m_answered = true;
        m_taken = notify->property != XCB_ATOM_NONE;
        m_loop.quit();
        return true;
    }

    bool answered() const { return m_answered; }
    bool taken() const { return m_taken; }

private:
    xcb_window_t m_requestor;
    QEventLoop &m_loop;
    bool m_answered = false;
    bool m_taken = false;
};

// Holds back every event of the program but one object's (none when it is
// null): the clipboard's traffic is served by the toolkit's X connection
// itself, before any event is made of it, so nothing else of the program
// runs meanwhile (a step queued for later, a timer, a window's own events).
class HoldBack : public QObject {
public:
    const QObject *allowed = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *) override { return allowed == nullptr || watched != allowed; }
};

// Set once the end has begun, and kept to the end.
HoldBack *g_ending = nullptr;

// Hides every window of the program: the end has begun, and nothing shown
// may take a click or a key it would not carry out.
void hideEveryWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->isVisible())
            window->hide();
    if (xcb_connection_t *x11 = x11Connection())
        xcb_flush(x11);
}

xcb_window_t selectionOwner(xcb_connection_t *x11, xcb_atom_t selection)
{
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(x11, xcb_get_selection_owner(x11, selection),
                                                                           nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_NONE);
    std::free(reply);
    return owner;
}

} // namespace

void beginTheEnd()
{
    if (g_ending || !qApp)
        return;
    hideEveryWindow();
    g_ending = new HoldBack;
    qApp->installEventFilter(g_ending);
}

bool handClipboardToManager(int milliseconds)
{
    xcb_connection_t *x11 = x11Connection();
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!x11 || !clipboard || !clipboard->ownsClipboard())
        return false;
    const xcb_atom_t manager = internAtom(x11, "CLIPBOARD_MANAGER");
    if (manager == XCB_ATOM_NONE || selectionOwner(x11, manager) == XCB_NONE)
        return false;

    hideEveryWindow();
    // A window of its own asks, so that the answer is told apart from the
    // toolkit's own selection traffic.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(x11)).data;
    const xcb_window_t requestor = xcb_generate_id(x11);
    xcb_create_window(x11, XCB_COPY_FROM_PARENT, requestor, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    QEventLoop loop;
    ManagerAnswer answer(requestor, loop);
    qApp->installNativeEventFilter(&answer);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Once the end has begun its own holding back lets the deadline through.
    HoldBack onlyTheDeadline;
    HoldBack &holdBack = g_ending ? *g_ending : onlyTheDeadline;
    holdBack.allowed = &deadline;
    if (!g_ending)
        qApp->installEventFilter(&onlyTheDeadline);
    xcb_convert_selection(x11, requestor, manager, internAtom(x11, "SAVE_TARGETS"),
                          internAtom(x11, "_SPINACZ_CLIPBOARD_SAVED"), XCB_CURRENT_TIME);
    xcb_flush(x11);
    // The manager reads the clipboard from the toolkit's owner window, which
    // answers from this loop; keys and clicks stay unread.
    deadline.start(milliseconds);
    if (!answer.answered())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    holdBack.allowed = nullptr;
    qApp->removeEventFilter(&onlyTheDeadline);
    qApp->removeNativeEventFilter(&answer);
    xcb_destroy_window(x11, requestor);
    xcb_flush(x11);
    return answer.taken();
}

} // namespace platform
