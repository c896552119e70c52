/*
 * Reads the text of the PRIMARY and CLIPBOARD selections over a connection of its own.
 * readSelections connects to the display named by the environment and opens a Reader. The Reader
 * creates a hidden window that listens for changes to its own property, and learns a server time
 * from such a change. Reader::read then asks each owner for TIMESTAMP and after that for text
 * targets, in order of preference. Every wait goes through waitFor, which polls the connection
 * until a matching event arrives or that wait's deadline passes. open must run before read,
 * because read uses the window, atoms and time that open sets.
 */
#include "X11Selections.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace x11 {
namespace {

using Clock = std::chrono::steady_clock;

// xcb hands back replies and events allocated with malloc, so Owned frees them with free when they
// go out of scope.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// One requestor window on its own connection, which asks owners for their
// selections the way the inter-client conventions describe.
class Reader {
public:
    // The connection is borrowed, not owned. timeoutMs bounds each single wait, not the whole
    // read.
    Reader(xcb_connection_t *connection, int timeoutMs) : m_c(connection), m_timeout(timeoutMs) {}

    bool open()
    {
        const xcb_setup_t *setup = xcb_get_setup(m_c);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
        if (!screen)
            return false;
        m_window = xcb_generate_id(m_c);
        // Only property changes are selected: they carry the server time and the INCR pieces.
        // SelectionNotify reaches the requestor without any mask.
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        m_property = atom("SPINACZ_SELECTION");
        m_incr = atom("INCR");
        // Used in every ConvertSelection. It stays CurrentTime when no PropertyNotify came in
        // time.
        m_time = serverTime();
        return m_property != XCB_ATOM_NONE && !xcb_connection_has_error(m_c);
    }

    SelectionContent read(const char *selectionName)
    {
        SelectionContent content;
        const xcb_atom_t selection = atom(selectionName);
        if (selection == XCB_ATOM_NONE)
            return content;
        Owned<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, selection), nullptr));
        // With no atom or no owner the content stays empty: no bytes and no takenAt.
        if (!owner || owner->owner == XCB_WINDOW_NONE)
            return content;

        // An owner that does not know the target may answer with its text:
        // only a 32-bit INTEGER is a time.
        bool answered = true;
        xcb_atom_t type = XCB_ATOM_NONE;
        if (std::optional<QByteArray> stamp = convert(selection, atom("TIMESTAMP"), &answered, &type);
            stamp && type == XCB_ATOM_INTEGER && stamp->size() == 4) {
            uint32_t time = 0;
            std::memcpy(&time, stamp->constData(), 4);
            // CurrentTime carries no time, so takenAt stays empty and chooseSource cannot rank
            // this selection by it.
            if (time != XCB_CURRENT_TIME)
                content.takenAt = time;
        }
        if (!answered)
            return content; // an owner that hangs is not asked again
        // The first target the owner converts wins. An owner that refuses UTF8_STRING but gives
        // STRING yields Latin-1 bytes (latin1 true).
        for (const char *target : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"}) {
            if (std::optional<QByteArray> bytes = convert(selection, atom(target), &answered, &type)) {
                content.bytes = *bytes;
                content.latin1 = type == XCB_ATOM_STRING;
                break;
            }
            // After a time-out, each further target would wait the full timeout again.
            if (!answered)
                break;
        }
        return content;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        Owned<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    Clock::time_point deadline() const { return Clock::now() + std::chrono::milliseconds(m_timeout); }

    // The next event that wanted accepts, the others dropped; nothing at the
    // deadline or when the connection breaks.
    Owned<xcb_generic_event_t> waitFor(const std::function<bool(const xcb_generic_event_t *)> &wanted,
                                       Clock::time_point until)
    {
        // Queued requests must reach the server before waiting, or no answer can come.
        xcb_flush(m_c);
        for (;;) {
            // Events already queued are checked first. Each one that is not wanted is freed and
            // lost.
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
                Owned<xcb_generic_event_t> owned(event);
                if (wanted(event))
                    return owned;
            }
            if (xcb_connection_has_error(m_c))
                return nullptr;
            // The time left is recomputed each round, so a wake-up with no matching event never
            // stretches the wait past until.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0)
                return nullptr;
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            poll(&fd, 1, int(left));
        }
    }

    bool isPropertyEvent(const xcb_generic_event_t *event, uint8_t state) const
    {
        // The high bit marks events sent by another client. Owners send SelectionNotify that way,
        // so the bit is masked off.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        return notify->window == m_window && notify->atom == m_property && notify->state == state;
    }

    // A server time to put in requests: the time of a change to our own
    // window's property.
    xcb_timestamp_t serverTime()
    {
        // An empty append changes nothing, yet the server still sends a PropertyNotify stamped
        // with its current time.
        xcb_change_property(m_c, XCB_PROP_MODE_APPEND, m_window, m_property, XCB_ATOM_STRING, 8, 0, nullptr);
        Owned<xcb_generic_event_t> event = waitFor(
            [this](const xcb_generic_event_t *e) { return isPropertyEvent(e, XCB_PROPERTY_NEW_VALUE); }, deadline());
        const xcb_timestamp_t time =
            event ? reinterpret_cast<const xcb_property_notify_event_t *>(event.get())->time : XCB_CURRENT_TIME;
        // This deletion also queues a delete notification, which later waits drop as unwanted.
        xcb_delete_property(m_c, m_window, m_property);
        return time;
    }

    // Takes our property off the window: its type and value.
    Owned<xcb_get_property_reply_t> takeProperty()
    {
        // delete=1 removes the property as it is read, which in an INCR transfer asks the owner
        // for the next piece. The length is in 32-bit units, so UINT32_MAX/4 covers any value.
        return Owned<xcb_get_property_reply_t>(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
            nullptr));
    }

    static QByteArray valueOf(const xcb_get_property_reply_t *reply)
    {
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                          xcb_get_property_value_length(reply));
    }

    // The selection converted to target, whole (sent at once or in pieces);
    // nothing when the owner refused it or did not answer in time (then
    // answered is false). type, when given, learns the type of the value.
    std::optional<QByteArray> convert(xcb_atom_t selection, xcb_atom_t target, bool *answered,
                                      xcb_atom_t *type = nullptr)
    {
        *answered = false;
        if (target == XCB_ATOM_NONE)
            return std::nullopt;
        xcb_convert_selection(m_c, m_window, selection, target, m_property, m_time);
        Owned<xcb_generic_event_t> event = waitFor(
            [&](const xcb_generic_event_t *e) {
                if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                    return false;
                const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(e);
                // Matching requestor, selection and target keeps another request's notification
                // from being taken as this answer.
                return notify->requestor == m_window && notify->selection == selection && notify->target == target;
            },
            deadline());
        if (!event)
            return std::nullopt;
        *answered = true;
        // A NONE property means the owner refused this target. answered stays true, so read goes
        // on to the next target.
        if (reinterpret_cast<const xcb_selection_notify_event_t *>(event.get())->property == XCB_ATOM_NONE)
            return std::nullopt;
        Owned<xcb_get_property_reply_t> reply = takeProperty();
        if (!reply || reply->type == XCB_ATOM_NONE)
            return std::nullopt;
        if (type)
            *type = reply->type;
        // The value of an INCR property is only a size hint and is not kept.
        if (reply->type != m_incr)
            return valueOf(reply.get());

        // In pieces: taking the property asked for the first; each new value
        // is the next, an empty one the end.
        QByteArray whole;
        for (;;) {
            // Each piece gets a fresh deadline, so an owner that keeps sending can take longer
            // than m_timeout in total.
            Owned<xcb_generic_event_t> piece = waitFor(
                [this](const xcb_generic_event_t *e) { return isPropertyEvent(e, XCB_PROPERTY_NEW_VALUE); },
                deadline());
            if (!piece) {
                *answered = false;
                return std::nullopt;
            }
            Owned<xcb_get_property_reply_t> part = takeProperty();
            if (!part) {
                *answered = false;
                return std::nullopt;
            }
            // A zero-length piece ends the transfer. An owner that sends nothing at all yields an
            // empty array, not nullopt.
            if (xcb_get_property_value_length(part.get()) == 0)
                return whole;
            whole += valueOf(part.get());
        }
    }

    xcb_connection_t *m_c;
    int m_timeout;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    // The server time learned in open, sent with every conversion request.
    xcb_timestamp_t m_time = XCB_CURRENT_TIME;
};

} // namespace

// xcb_disconnect closes the connection on every return. Returns nullopt when no display is reached
// or open fails; PRIMARY is read before CLIPBOARD.
std::optional<Selections> readSelections(int timeoutMs)
{
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> connection(xcb_connect(nullptr, nullptr),
                                                                               xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return std::nullopt;
    Reader reader(connection.get(), timeoutMs);
    if (!reader.open())
        return std::nullopt;
    Selections selections;
    selections.primary = reader.read("PRIMARY");
    selections.clipboard = reader.read("CLIPBOARD");
    return selections;
}

} // namespace x11
