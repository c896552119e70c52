// The X11 selection reader on an X server of the test's own, with a
// clipboard owner of the test's own that hands a text over in pieces, at a
// pace of its choosing: a read broken off from another thread, and the
// deadlines, which let an owner that keeps handing its text over go on to
// the end and no other.
#include "platform/X11Connection.h"
#include "platform/X11SelectionReader.h"
#include "tests/support/TestEnv.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// An X server of the test's own, on a display it picks itself. Started
// with a plain fork, which the thread sanitizer follows: after the
// toolkit's way of starting a process, the sanitizer no longer saw this
// thread's locks, and took the reads it guards for races.
class OwnServer {
public:
    OwnServer()
    {
        int number[2];
        if (pipe2(number, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // It ends with the test, also when a fault ends the test's
            // process; it tells its display's number on standard output.
            // It keeps its state when its last client goes (as a desktop's
            // does): started again, it would give the names the reader
            // learnt of the display other numbers.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(number[1], STDOUT_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(number[1]);
        QByteArray said;
        const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
        while (m_pid > 0 && !said.contains('\n') && Clock::now() < until) {
            pollfd fd{number[0], POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0)
                continue;
            char buffer[32];
            const ssize_t n = read(number[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            said.append(buffer, n);
        }
        close(number[0]);
        if (said.contains('\n'))
            m_display = ':' + said.trimmed();
    }
    ~OwnServer()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    OwnServer(const OwnServer &) = delete;
    OwnServer &operator=(const OwnServer &) = delete;

    // Empty when it did not start.
    const QByteArray &display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
};

// How an owner hands its text over: in pieces of pieceSize, each pause
// after the reader took the one before. After silentAfter pieces (when not
// 0) it hands nothing more over, though it stays; endless, it hands the
// start of its text over again and again, without end.
struct Pace {
    std::size_t pieceSize = 0;
    std::chrono::microseconds pause{};
    int silentAfter = 0;
    bool endless = false;
};

// Owns the clipboard on a connection and a thread of its own, and hands
// its text over as UTF8_STRING in pieces, at its pace. A new request starts
// the text again for its reader: the one before was broken off.
class SlowOwner {
public:
    SlowOwner(const QByteArray &display, std::string text, Pace pace) : m_text(std::move(text)), m_pace(pace)
    {
        m_c = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        m_clipboard = platform::internAtom(m_c, "CLIPBOARD");
        m_utf8 = platform::internAtom(m_c, "UTF8_STRING");
        m_incr = platform::internAtom(m_c, "INCR");
        xcb_set_selection_owner(m_c, m_window, m_clipboard, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
            m_c, xcb_get_selection_owner(m_c, m_clipboard), nullptr);
        m_owns = owner && owner->owner == m_window;
        std::free(owner);
        if (m_owns)
            m_thread = std::thread([this] { serve(); });
    }
    ~SlowOwner()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        xcb_disconnect(m_c);
    }
    SlowOwner(const SlowOwner &) = delete;
    SlowOwner &operator=(const SlowOwner &) = delete;

    bool owns() const { return m_owns; }

private:
    void notify(const xcb_selection_request_event_t *request, xcb_atom_t property)
    {
        xcb_selection_notify_event_t event{};
        event.response_type = XCB_SELECTION_NOTIFY;
        event.time = request->time;
        event.requestor = request->requestor;
        event.selection = request->selection;
        event.target = request->target;
        event.property = property;
        xcb_send_event(m_c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    }

    void serve()
    {
        xcb_window_t requestor = XCB_WINDOW_NONE;
        xcb_atom_t property = XCB_ATOM_NONE;
        std::size_t sent = 0;
        int pieces = 0;
        std::optional<Clock::time_point> nextPiece;
        while (!m_stop && !xcb_connection_has_error(m_c)) {
            if (nextPiece && Clock::now() >= *nextPiece) {
                nextPiece.reset();
                if (m_pace.silentAfter == 0 || pieces < m_pace.silentAfter) {
                    const std::size_t from = m_pace.endless ? 0 : sent;
                    const std::size_t size = std::min(m_pace.pieceSize, m_text.size() - from);
                    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, requestor, property, m_utf8, 8, uint32_t(size),
                                        m_text.data() + from);
                    sent += size;
                    ++pieces;
                    if (size == 0)
                        requestor = XCB_WINDOW_NONE;
                }
            }
            xcb_flush(m_c);
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            poll(&fd, 1, nextPiece ? 0 : 10);
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
                const uint8_t type = event->response_type & 0x7f;
                if (type == XCB_SELECTION_REQUEST) {
                    const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
                    if (request->target == m_utf8 && request->property != XCB_ATOM_NONE) {
                        requestor = request->requestor;
                        property = request->property;
                        sent = 0;
                        pieces = 0;
                        nextPiece.reset();
                        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                        xcb_change_window_attributes(m_c, requestor, XCB_CW_EVENT_MASK, &events);
                        const auto size = uint32_t(m_text.size());
                        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, requestor, property, m_incr, 32, 1, &size);
                        notify(request, property);
                    } else {
                        notify(request, XCB_ATOM_NONE);
                    }
                } else if (type == XCB_PROPERTY_NOTIFY) {
                    const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
                    if (change->window == requestor && change->atom == property && change->state == XCB_PROPERTY_DELETE)
                        nextPiece = Clock::now() + m_pace.pause;
                }
                // Errors about the windows of readers gone meanwhile are
                // dropped with the rest.
                std::free(event);
            }
        }
    }

    const std::string m_text;
    const Pace m_pace;
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE, m_utf8 = XCB_ATOM_NONE, m_incr = XCB_ATOM_NONE;
    bool m_owns = false;
    std::atomic<bool> m_stop = false;

    std::thread m_thread;
};

// The server of all the tests: the reader keeps the names it learnt of a
// display for the process, and a server started later on the same display
// would give them other numbers.
const OwnServer &sharedServer()
{
    static const OwnServer server;
    return server;
}

bool pipeSignalIsDefault()
{
    struct sigaction action {};
    sigaction(SIGPIPE, nullptr, &action);
    return action.sa_handler == SIG_DFL;
}

// Reads broken off at random moments, from the connection's first request
// to the last piece, in a process where SIGPIPE ends the process (as it
// does in any program that does not say otherwise): none ends the process,
// each ends as broken off or, when the cancel came after its end, with the
// whole text, never with a part of it.
TEST(SelectionReader, AReadBrokenOffAtAnyMomentEndsBrokenAndEndsNoProcess)
{
    if (const QString tool = testenv::missingTool({"Xvfb"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " missing";
    const OwnServer &server = sharedServer();
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    std::string text;
    for (int i = 0; text.size() < (1u << 20); ++i)
        text += "Ala ma kota nr " + std::to_string(i) + ", a kot ma Alę.\n";
    const SlowOwner owner(server.display(), text, {16 << 10, std::chrono::microseconds(300)});
    ASSERT_TRUE(owner.owns());

    // Whatever the toolkit or a library chose for the process, SIGPIPE is
    // at its default here: a write to a socket shut ends the process.
    ASSERT_NE(signal(SIGPIPE, SIG_DFL), SIG_ERR);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);

    constexpr x11::ReadDeadlines kDeadlines{.baseMs = 30000, .silenceMs = 30000};
    constexpr long long kMaxBytes = 64 << 20;
    const QByteArray whole = QByteArray::fromStdString(text);
    // One read left alone: the text comes whole, and how long that takes
    // sets the span the breaks are spread over.
    const Clock::time_point start = Clock::now();
    const std::optional<x11::SelectionContent> alone = x11::readSelection("CLIPBOARD", kDeadlines, kMaxBytes,
                                                                          server.display());
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    ASSERT_TRUE(alone && alone->end == x11::ReadEnd::Read);
    ASSERT_TRUE(alone->bytes == whole) << alone->bytes.size() << " bytes";

    QRandomGenerator random(QRandomGenerator::global()->generate());
    // Connections that hold the server's client slots the last reads used
    // a while: a read whose connection took the slot of the one just broken
    // off would get the same window id, and with it the owner's late
    // answers to the read before (which the reader does not tell from its
    // own).
    std::deque<xcb_connection_t *> slotsHeld;
    int broken = 0;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(4);
    for (int round = 0; round < 2000 && Clock::now() < until; ++round) {
        // Most breaks come among the first requests, where one lands
        // between an answer and the next request most often; the rest
        // anywhere in the read and a little beyond.
        const auto within = round % 8 == 0 ? span + span / 5 : std::chrono::microseconds(3000);
        const std::chrono::microseconds after(random.bounded(qint64(within.count()) + 1));
        x11::ReadCancel cancel;
        std::optional<x11::SelectionContent> content;
        std::atomic<bool> ended = false;
        std::thread reader([&] {
            content = x11::readSelection("CLIPBOARD", kDeadlines, kMaxBytes, server.display(), &cancel);
            ended = true;
        });
        std::this_thread::sleep_for(after);
        cancel.cancel();
        // Broken off, it ends at once: far within the read's deadline even
        // on a loaded machine.
        const Clock::time_point cancelled = Clock::now();
        while (!ended && Clock::now() - cancelled < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(ended) << "round " << round << ": the read goes on after it was broken off";
        reader.join();
        slotsHeld.push_back(xcb_connect(server.display().constData(), nullptr));
        if (slotsHeld.size() > 8) {
            xcb_disconnect(slotsHeld.front());
            slotsHeld.pop_front();
        }
        // Nothing: broken off before the read reached the display.
        if (!content)
            continue;
        if (content->end == x11::ReadEnd::Broken) {
            ++broken;
            EXPECT_TRUE(content->bytes.isEmpty()) << "round " << round;
            continue;
        }
        ASSERT_EQ(content->end, x11::ReadEnd::Read)
            << "round " << round << ", broken off after " << after.count() << " us";
        ASSERT_TRUE(content->bytes == whole)
            << "round " << round << ": " << content->bytes.size() << " bytes of " << whole.size();
    }
    for (xcb_connection_t *held : slotsHeld)
        xcb_disconnect(held);
    EXPECT_GT(broken, 0) << "no read was broken off midway: the test broke nothing";
    EXPECT_TRUE(pipeSignalIsDefault()) << "something set SIGPIPE aside during the test: it proved nothing";
}

// Owners at different paces, each read with short deadlines. One that keeps
// handing pieces over is read whole, long past the deadline it had to
// answer; one that goes silent midway, and stays, is cut once it has been
// silent a while, long before its overall bound; one that drips a byte at a
// time without end, and one that hands much over without end, are cut by
// the bound that grows with what came and by the cap. Every read is broken
// off after a generous while, so a read that would go on for ever fails the
// case rather than the whole run.
TEST(SelectionReader, AnOwnerIsReadAsLongAsItKeepsHandingItsTextOver)
{
    if (const QString tool = testenv::missingTool({"Xvfb"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " missing";
    const OwnServer &server = sharedServer();
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    std::string text;
    for (int i = 0; text.size() < (192u << 10); ++i)
        text += "Ala ma kota nr " + std::to_string(i) + ", a kot ma Alę.\n";
    using std::chrono::milliseconds;
    const struct {
        const char *name;
        Pace pace;
        x11::ReadDeadlines deadlines;
        x11::ReadEnd end;
        // The read ends no sooner, or the case proves nothing: the steady
        // text came past the deadline to answer, the capped read went on
        // past it.
        int atLeastMs;
    } cases[] = {
        // 48 pieces, 20 ms apart: about a second, past the 300 ms it had to
        // answer; each piece buys far more time than the pause before it.
        {"steady", {4 << 10, milliseconds(20)}, {300, 1000, 60000, 60000}, x11::ReadEnd::Read, 300},
        // Four pieces, then nothing: cut after 300 ms of silence, not at 20 s.
        {"silent midway", {4 << 10, milliseconds(1), 4}, {20000, 300, 1000, 60000}, x11::ReadEnd::NoAnswer, 0},
        // A byte every 5 ms, never silent long enough: cut at about 400 ms.
        {"dripping", {1, milliseconds(5), 0, true}, {400, 300, 1000, 60000}, x11::ReadEnd::NoAnswer, 0},
        // 16 KiB every 2 ms, each piece buying a second: cut by the cap.
        {"capped", {16 << 10, milliseconds(2), 0, true}, {300, 300, 60000, 800}, x11::ReadEnd::NoAnswer, 800},
    };
    const QByteArray whole = QByteArray::fromStdString(text);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SlowOwner owner(server.display(), text, c.pace);
        ASSERT_TRUE(owner.owns());
        x11::ReadCancel cancel;
        std::optional<x11::SelectionContent> content;
        std::atomic<bool> ended = false;
        const Clock::time_point start = Clock::now();
        std::thread reader([&] {
            content = x11::readSelection("CLIPBOARD", c.deadlines, 256 << 20, server.display(), &cancel);
            ended = true;
        });
        while (!ended && Clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(milliseconds(5));
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        const bool endedInTime = ended;
        EXPECT_TRUE(endedInTime) << "still reading after " << took.count() << " ms";
        cancel.cancel();
        reader.join();
        if (!endedInTime)
            continue;
        ASSERT_TRUE(content);
        EXPECT_EQ(content->end, c.end) << "after " << took.count() << " ms";
        if (c.end == x11::ReadEnd::Read) {
            EXPECT_TRUE(content->bytes == whole) << content->bytes.size() << " bytes of " << whole.size();
        }
        EXPECT_GE(took.count(), c.atLeastMs);
    }
}

} // namespace
