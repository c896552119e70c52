#include "platform/X11SelectionReader.h"

#include <QtGlobal>

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace x11 {

void ReadCancel::cancel()
{
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    // The read's connection breaks: shut for reading, the socket wakes
    // whatever the reader waits on, and its reads find the end, which xcb
    // takes for a broken connection, so every wait after ends at once. Its
    // writes still reach the server, which drops the connection once it
    // cannot write to it: a write after that fails, and the reading thread
    // holds SIGPIPE back for it (Connection).
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RD);
}

bool ReadCancel::cancelled() const
{
    const std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool ReadCancel::attach(int socket)
{
    const std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return false;
    m_socket = socket;
    return true;
}

void ReadCancel::detach()
{
    const std::lock_guard lock(m_mutex);
    m_socket = -1;
}

namespace {

// Holds SIGPIPE back from the calling thread while it lives. A write to a
// socket whose other end is gone (the server dropped a connection shut for
// reading, or ended) then fails with EPIPE, which xcb takes for a broken
// connection, instead of ending the process; the SIGPIPE it raised is taken
// off before the signal is let through again. One that was pending before
// is left as it was.
class PipeSignalHeld {
public:
    PipeSignalHeld()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        m_pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_before);
    }
    ~PipeSignalHeld()
    {
        if (!m_pendingBefore) {
            const timespec now{};
            while (sigtimedwait(&m_pipe, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld &) = delete;
    PipeSignalHeld &operator=(const PipeSignalHeld &) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_before;
    bool m_pendingBefore = false;
};

} // namespace

// The reader's own connection to the display, its socket told to a
// ReadCancel while a read on it is under way, so that a cancel never
// reaches a socket closed and reused meanwhile. Each step that writes to it
// (opening, asking, answering, on whichever thread runs it) holds SIGPIPE
// back meanwhile: a read that ends because its socket was shut or its
// server went away ends as broken, in any process, whatever the process
// chose for SIGPIPE.
class Connection {
public:
    explicit Connection(const QByteArray &display)
    {
        // The setup reads the X authority file, whose name its library keeps
        // in one buffer for the whole process: one connection is set up at
        // a time (never taken apart: a reader may still connect as the
        // process ends).
        static auto *setup = new std::mutex;
        const std::lock_guard lock(*setup);
        m_c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
        m_open = !xcb_connection_has_error(m_c);
    }
    ~Connection()
    {
        detach();
        xcb_disconnect(m_c);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Null when there is no display to talk to.
    xcb_connection_t *get() const { return m_open ? m_c : nullptr; }

    // Tells cancel (when given) the socket, until detach; false when the
    // read was broken off already.
    bool attach(ReadCancel *cancel)
    {
        if (cancel && !cancel->attach(xcb_get_file_descriptor(m_c)))
            return false;
        m_cancel = cancel;
        return true;
    }
    void detach()
    {
        if (m_cancel)
            m_cancel->detach();
        m_cancel = nullptr;
    }

private:
    ReadCancel *m_cancel = nullptr;
    xcb_connection_t *m_c = nullptr;
    bool m_open = false;
};

namespace {

using Clock = std::chrono::steady_clock;

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// What a wait for an event came to.
enum class Wait { Got, TimedOut, OwnerGone, Lost };

ReadEnd endOf(Wait wait)
{
    return wait == Wait::TimedOut ? ReadEnd::NoAnswer : ReadEnd::Broken;
}

// An owner's answer to one request: the value and its type, none when the
// owner refused the target, or how the read ended otherwise.
struct Answer {
    ReadEnd end = ReadEnd::Read;
    std::optional<QByteArray> value;
    xcb_atom_t type = XCB_ATOM_NONE;
};

// The names the reader asks with. Atoms are the server's, the same on
// every connection to it: those of a display are learnt once, in one round
// trip, and kept for the process.
enum Name { Property, Probe, Incr, Timestamp, Primary, Clipboard, Utf8String, TextPlainUtf8, String, NameCount };
using Atoms = std::array<xcb_atom_t, NameCount>;

std::optional<Atoms> atomsOf(xcb_connection_t *c, const QByteArray &display)
{
    static const char *const names[NameCount] = {
        "SPINACZ_SELECTION", "SPINACZ_SELECTION_TIME",   "INCR",   "TIMESTAMP", "PRIMARY", "CLIPBOARD",
        "UTF8_STRING",       "text/plain;charset=utf-8", "STRING",
    };
    // Never taken apart: a reader may still run as the process ends.
    static auto *mutex = new std::mutex;
    static auto *known = new std::map<QByteArray, Atoms>;
    const QByteArray key = display.isEmpty() ? qgetenv("DISPLAY") : display;
    {
        const std::lock_guard lock(*mutex);
        if (const auto found = known->find(key); found != known->end())
            return found->second;
    }
    std::array<xcb_intern_atom_cookie_t, NameCount> cookies{};
    for (int i = 0; i < NameCount; ++i)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(names[i])), names[i]);
    Atoms atoms{};
    bool all = true;
    for (int i = 0; i < NameCount; ++i) {
        Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        all = all && atoms[i] != XCB_ATOM_NONE;
    }
    if (!all)
        return std::nullopt;
    const std::lock_guard lock(*mutex);
    known->emplace(key, atoms);
    return atoms;
}

// One requestor window on its own connection, which asks owners for their
// selections the way the inter-client conventions describe.
class Reader {
public:
    explicit Reader(xcb_connection_t *connection) : m_c(connection) {}

    // Makes the requestor window; false when there is no display or it
    // does not answer.
    bool open(const QByteArray &display)
    {
        if (!m_c)
            return false;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        if (!screen)
            return false;
        const std::optional<Atoms> atoms = atomsOf(m_c, display);
        if (!atoms)
            return false;
        m_atoms = *atoms;
        m_window = xcb_generate_id(m_c);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          screen->root_visual, XCB_CW_EVENT_MASK, &events);
        return !xcb_connection_has_error(m_c);
    }

    // The deadlines of each owner's read and the most text it takes.
    void limit(const ReadDeadlines &deadlines, long long maxBytes)
    {
        m_deadlines = deadlines;
        m_max = maxBytes;
    }

    // For owners asked one after the other (read): a server time for
    // their requests, learnt now.
    void learnTime()
    {
        sendProbe();
        m_time = XCB_CURRENT_TIME;
        probedTime(Clock::now() + std::chrono::milliseconds(m_deadlines.baseMs));
        xcb_delete_property(m_c, m_window, m_atoms[Probe]);
    }

    xcb_atom_t selectionAtom(const char *name)
    {
        if (std::strcmp(name, "PRIMARY") == 0)
            return m_atoms[Primary];
        if (std::strcmp(name, "CLIPBOARD") == 0)
            return m_atoms[Clipboard];
        return atom(name);
    }

    SelectionContent read(xcb_atom_t selection, bool withTime)
    {
        SelectionContent content;
        if (selection == XCB_ATOM_NONE)
            return content;
        Owned<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, selection), nullptr));
        if (!owner || owner->owner == XCB_WINDOW_NONE)
            return content;

        // One set of deadlines for everything asked of this owner; its
        // window watched, so that an owner that ends midway is not waited
        // for.
        start();
        if (!watch(owner->owner))
            return content; // gone just now: nothing held
        content = readFromOwner(selection, withTime, false);
        watch(XCB_WINDOW_NONE);
        return content;
    }

    // Asks the owner of selection for its text in the first form, waiting
    // for nothing: the server routes the request to the owner it finds as
    // it takes it, so the request carries the current time, whatever time
    // that owner took the selection at. A change to a property of the
    // reader's own goes first, in the same flush: its notice tells the
    // server time at which the request was taken. The deadlines start.
    void ask(xcb_atom_t selection)
    {
        m_asked = selection;
        sendProbe();
        m_askedOwner = xcb_get_selection_owner(m_c, selection);
        xcb_convert_selection(m_c, m_window, selection, m_atoms[Utf8String], m_atoms[Property], XCB_CURRENT_TIME);
        xcb_flush(m_c);
        start();
    }

    // After ask: the text of the owner that was asked.
    SelectionContent answer()
    {
        SelectionContent content;
        Owned<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(m_c, m_askedOwner, nullptr));
        if (!owner || owner->owner == XCB_WINDOW_NONE)
            return content;
        // The time of the first request, in every later one: an owner that
        // took the selection since refuses them.
        if (const Wait wait = probedTime(bound()); wait != Wait::Got) {
            content.end = endOf(wait);
            return content;
        }
        // The owner asked may have ended since: what it sent before it did
        // is still taken.
        if (!watch(owner->owner))
            m_ownerGone = true;
        content = readFromOwner(m_asked, false, true);
        watch(XCB_WINDOW_NONE);
        return content;
    }

private:
    // The deadlines start: nothing has come yet.
    void start()
    {
        m_started = Clock::now();
        m_received = 0;
    }

    // When the read ends at the latest, whatever comes: baseMs after its
    // start, later by msPerMiB for every MiB come, capMs at most.
    Clock::time_point bound() const
    {
        const long long grown = m_deadlines.baseMs +
                                static_cast<long long>(m_deadlines.msPerMiB) * m_received / (1 << 20);
        return m_started + std::chrono::milliseconds(std::min<long long>(grown, m_deadlines.capMs));
    }

    // firstAsked: the request for the first form of the text has left.
    SelectionContent readFromOwner(xcb_atom_t selection, bool withTime, bool firstAsked)
    {
        SelectionContent content;
        // An owner that does not know the target may answer with its text:
        // only a 32-bit INTEGER is a time.
        const Answer stamp = withTime ? convert(selection, m_atoms[Timestamp]) : Answer{};
        if (stamp.end != ReadEnd::Read) {
            content.end = stamp.end;
            return content;
        }
        if (stamp.value && stamp.type == XCB_ATOM_INTEGER && stamp.value->size() == 4) {
            uint32_t time = 0;
            std::memcpy(&time, stamp.value->constData(), 4);
            if (time != XCB_CURRENT_TIME)
                content.takenAt = time;
        }
        for (const Name target : {Utf8String, TextPlainUtf8, String}) {
            Answer text = firstAsked && target == Utf8String ? answerTo(selection, m_atoms[target])
                                                             : convert(selection, m_atoms[target]);
            if (text.end != ReadEnd::Read) {
                content.end = text.end;
                return content;
            }
            if (text.value) {
                content.bytes = std::move(*text.value);
                content.latin1 = text.type == XCB_ATOM_STRING;
                break;
            }
        }
        return content;
    }

    xcb_atom_t atom(const char *name)
    {
        Owned<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // Watches window (the owner's) for its end, and stops watching the one
    // watched before; false when window is gone already.
    bool watch(xcb_window_t window)
    {
        if (m_owner != XCB_WINDOW_NONE) {
            const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(m_c, m_owner, XCB_CW_EVENT_MASK, &none);
        }
        m_owner = window;
        m_ownerGone = false;
        if (window == XCB_WINDOW_NONE)
            return true;
        const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        Owned<xcb_generic_error_t> error(
            xcb_request_check(m_c, xcb_change_window_attributes_checked(m_c, window, XCB_CW_EVENT_MASK, &structure)));
        if (error)
            m_owner = XCB_WINDOW_NONE;
        return !error;
    }

    bool isOwnerEnd(const xcb_generic_event_t *event) const
    {
        return m_owner != XCB_WINDOW_NONE && (event->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
               reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window == m_owner;
    }

    // Waits until the deadline for the event that wanted accepts (in got),
    // the others dropped. Once the owner's window is gone, whatever it sent
    // before is still taken. The clock is read at every event, so an owner
    // that always has the next one waiting does not keep the read going.
    Wait waitFor(const std::function<bool(const xcb_generic_event_t *)> &wanted, Clock::time_point until,
                 Owned<xcb_generic_event_t> *got = nullptr)
    {
        xcb_flush(m_c);
        bool synced = false;
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
                Owned<xcb_generic_event_t> owned(event);
                if (Clock::now() >= until)
                    return Wait::TimedOut;
                if (wanted(event)) {
                    if (got)
                        *got = std::move(owned);
                    return Wait::Got;
                }
                if (isOwnerEnd(event))
                    m_ownerGone = true;
            }
            if (xcb_connection_has_error(m_c))
                return Wait::Lost;
            if (m_ownerGone) {
                // Events come before the answer to a request sent after them:
                // after one round trip, all the owner sent is here.
                if (synced)
                    return Wait::OwnerGone;
                std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
                synced = true;
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0)
                return Wait::TimedOut;
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            poll(&fd, 1, int(std::min<long long>(left, 60000)));
        }
    }

    bool isPropertyEvent(const xcb_generic_event_t *event, xcb_atom_t property, uint8_t state) const
    {
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        return notify->window == m_window && notify->atom == property && notify->state == state;
    }

    // A change to a property of our own window that changes nothing: the
    // server tells the time it took it, a server time to put in requests.
    void sendProbe()
    {
        xcb_change_property(m_c, XCB_PROP_MODE_APPEND, m_window, m_atoms[Probe], XCB_ATOM_STRING, 8, 0, nullptr);
    }

    // Waits until the deadline for the notice of the probe sent last, and
    // takes its time as the time of the requests that follow (m_time is
    // left as it was when the notice does not come).
    Wait probedTime(Clock::time_point until)
    {
        Owned<xcb_generic_event_t> probe;
        const Wait wait = waitFor(
            [this](const xcb_generic_event_t *e) { return isPropertyEvent(e, m_atoms[Probe], XCB_PROPERTY_NEW_VALUE); },
            until, &probe);
        if (wait == Wait::Got)
            m_time = reinterpret_cast<const xcb_property_notify_event_t *>(probe.get())->time;
        return wait;
    }

    // Our property's value, taken off the window when it is at most room
    // bytes long (too long: tooLarge, and the value left where it is).
    struct Taken {
        Owned<xcb_get_property_reply_t> reply;
        bool tooLarge = false;
    };
    Taken takeProperty(long long room)
    {
        const long long units = std::min<long long>(room / 4 + 1, UINT32_MAX / 4);
        Taken taken;
        taken.reply.reset(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 1, m_window, m_atoms[Property], XCB_GET_PROPERTY_TYPE_ANY, 0, uint32_t(units)),
            nullptr));
        taken.tooLarge = taken.reply &&
                         (taken.reply->bytes_after > 0 || xcb_get_property_value_length(taken.reply.get()) > room);
        return taken;
    }

    static QByteArray valueOf(const xcb_get_property_reply_t *reply)
    {
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                          xcb_get_property_value_length(reply));
    }

    // The selection converted to target, whole (sent at once or in pieces),
    // within the read's deadlines and size.
    Answer convert(xcb_atom_t selection, xcb_atom_t target)
    {
        xcb_convert_selection(m_c, m_window, selection, target, m_atoms[Property], m_time);
        return answerTo(selection, target);
    }

    // The owner's answer to the request for the selection as target, once
    // that request has left.
    Answer answerTo(xcb_atom_t selection, xcb_atom_t target)
    {
        Answer answer;
        Owned<xcb_generic_event_t> event;
        const Wait wait = waitFor(
            [&](const xcb_generic_event_t *e) {
                if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                    return false;
                const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(e);
                return notify->requestor == m_window && notify->selection == selection && notify->target == target;
            },
            bound(), &event);
        if (wait != Wait::Got) {
            answer.end = endOf(wait);
            return answer;
        }
        if (reinterpret_cast<const xcb_selection_notify_event_t *>(event.get())->property == XCB_ATOM_NONE)
            return answer;
        Taken taken = takeProperty(m_max);
        if (!taken.reply || taken.reply->type == XCB_ATOM_NONE)
            return answer;
        if (taken.tooLarge) {
            answer.end = ReadEnd::TooLarge;
            return answer;
        }
        answer.type = taken.reply->type;
        if (taken.reply->type != m_atoms[Incr]) {
            answer.value = valueOf(taken.reply.get());
            return answer;
        }

        // In pieces: taking the property asked for the first; each new value
        // is the next, an empty one the end. The owner says at first how
        // long the text is at least. Each piece is waited for silenceMs
        // from the one before, within the bound that grows with what came.
        QByteArray whole;
        Clock::time_point lastPiece = Clock::now();
        if (taken.reply->format == 32 && xcb_get_property_value_length(taken.reply.get()) >= 4) {
            uint32_t atLeast = 0;
            std::memcpy(&atLeast, xcb_get_property_value(taken.reply.get()), 4);
            if (atLeast > m_max) {
                answer.end = ReadEnd::TooLarge;
                return answer;
            }
            whole.reserve(qsizetype(atLeast));
        }
        answer.type = XCB_ATOM_NONE;
        for (;;) {
            const Wait piece = waitFor(
                [this](const xcb_generic_event_t *e) {
                    return isPropertyEvent(e, m_atoms[Property], XCB_PROPERTY_NEW_VALUE);
                },
                std::min(bound(), lastPiece + std::chrono::milliseconds(m_deadlines.silenceMs)));
            if (piece != Wait::Got) {
                answer.end = endOf(piece);
                return answer;
            }
            Taken part = takeProperty(m_max - whole.size());
            if (!part.reply) {
                answer.end = ReadEnd::Broken;
                return answer;
            }
            if (part.reply->type == XCB_ATOM_NONE)
                continue; // not a piece: the value went before it was taken
            if (part.tooLarge) {
                answer.end = ReadEnd::TooLarge;
                return answer;
            }
            if (answer.type == XCB_ATOM_NONE)
                answer.type = part.reply->type;
            if (xcb_get_property_value_length(part.reply.get()) == 0) {
                answer.value = std::move(whole);
                return answer;
            }
            whole += valueOf(part.reply.get());
            m_received = whole.size();
            lastPiece = Clock::now();
        }
    }

    xcb_connection_t *m_c;
    ReadDeadlines m_deadlines;
    long long m_max = 0;
    Atoms m_atoms{};
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_timestamp_t m_time = XCB_CURRENT_TIME;
    // The selection asked for by ask, and the question who owned it then.
    xcb_atom_t m_asked = XCB_ATOM_NONE;
    xcb_get_selection_owner_cookie_t m_askedOwner{};
    // The owner being read, whether its window is gone, when the read
    // started and how much of its text has come since.
    xcb_window_t m_owner = XCB_WINDOW_NONE;
    bool m_ownerGone = false;
    Clock::time_point m_started;
    long long m_received = 0;
};

} // namespace

std::optional<Selections> readSelections(const ReadDeadlines &deadlines, long long maxBytes)
{
    const PipeSignalHeld pipeHeld;
    const Connection connection({});
    Reader reader(connection.get());
    if (!reader.open({}))
        return std::nullopt;
    reader.limit(deadlines, maxBytes);
    reader.learnTime();
    Selections selections;
    selections.primary = reader.read(reader.selectionAtom("PRIMARY"), true);
    if (selections.primary.end == ReadEnd::Read)
        selections.clipboard = reader.read(reader.selectionAtom("CLIPBOARD"), true);
    return selections;
}

struct SelectionRequest::Parts {
    explicit Parts(const QByteArray &name) : display(name), connection(name), reader(connection.get()) {}
    QByteArray display;
    Connection connection;
    Reader reader;
    bool asked = false;
};

SelectionRequest::SelectionRequest(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}

SelectionRequest::~SelectionRequest() = default;

std::unique_ptr<SelectionRequest> SelectionRequest::open(const QByteArray &display)
{
    const PipeSignalHeld pipeHeld;
    auto parts = std::make_unique<Parts>(display);
    if (!parts->reader.open(display))
        return nullptr;
    return std::unique_ptr<SelectionRequest>(new SelectionRequest(std::move(parts)));
}

const QByteArray &SelectionRequest::display() const
{
    return m_parts->display;
}

void SelectionRequest::ask(const char *selection, const ReadDeadlines &deadlines, long long maxBytes)
{
    const PipeSignalHeld pipeHeld;
    Parts &parts = *m_parts;
    parts.reader.limit(deadlines, maxBytes);
    const xcb_atom_t atom = parts.reader.selectionAtom(selection);
    if (atom == XCB_ATOM_NONE)
        return;
    parts.reader.ask(atom);
    parts.asked = true;
}

SelectionContent SelectionRequest::answer(ReadCancel *cancel)
{
    const PipeSignalHeld pipeHeld;
    const SelectionContent broken{ReadEnd::Broken, {}, false, {}};
    Parts &parts = *m_parts;
    if (!parts.connection.attach(cancel))
        return broken;
    SelectionContent content = parts.asked ? parts.reader.answer() : SelectionContent{};
    // A connection that broke (or was broken off) midway says nothing about
    // the owner: no text that ended whole.
    if (content.end == ReadEnd::Read && xcb_connection_has_error(parts.connection.get()))
        content = broken;
    parts.connection.detach();
    return content;
}

std::optional<SelectionContent> readSelection(const char *selection, const ReadDeadlines &deadlines, long long maxBytes,
                                              const QByteArray &display, ReadCancel *cancel)
{
    if (cancel && cancel->cancelled())
        return std::nullopt;
    const std::unique_ptr<SelectionRequest> request = SelectionRequest::open(display);
    if (!request)
        return std::nullopt;
    request->ask(selection, deadlines, maxBytes);
    return request->answer(cancel);
}

} // namespace x11
