#include "X11Focus.h"

#include "platform/DisplayServer.h"
#include "platform/X11Connection.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <poll.h>
#include <xcb/xcb.h>
// xcb_poll_for_reply: a reply taken only when it is there.
#include <xcb/xcbext.h>

namespace platform {

X11ClientIds toolkitWindowIds()
{
    xcb_connection_t *x11 = x11Connection();
    if (!x11)
        return {};
    const xcb_setup_t *setup = xcb_get_setup(x11);
    return {setup->resource_id_base, setup->resource_id_mask};
}

class X11Focus::Connection {
public:
    using Clock = std::chrono::steady_clock;

    Connection(const QByteArray &display, X11ClientIds ours, int deadlineMs) : m_ours(ours), m_deadline(deadlineMs)
    {
        int screenNumber = 0;
        m_c = xcb_connect(display.constData(), &screenNumber);
        if (xcb_connection_has_error(m_c))
            return;
        for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c)); it.rem;
             xcb_screen_next(&it), --screenNumber)
            if (screenNumber == 0) {
                m_root = it.data->root;
                break;
            }
        static const char kActiveWindow[] = "_NET_ACTIVE_WINDOW";
        Question question(*this);
        const unsigned interned = question.send(
            xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(kActiveWindow)), kActiveWindow).sequence);
        if (auto *reply = static_cast<xcb_intern_atom_reply_t *>(question.answer(interned))) {
            m_activeWindow = reply->atom;
            std::free(reply);
        }
    }
    ~Connection() { xcb_disconnect(m_c); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    std::optional<bool> ourWindowHasTheFocus()
    {
        const std::lock_guard lock(m_lock);
        if (m_root == XCB_WINDOW_NONE || xcb_connection_has_error(m_c) || !answeredAllOwed())
            return std::nullopt;
        Question question(*this);
        // Both go out at once: one wait for the two answers.
        const unsigned focusAsked = question.send(xcb_get_input_focus(m_c).sequence);
        unsigned activeAsked = 0;
        if (m_activeWindow != XCB_ATOM_NONE)
            activeAsked = question.send(
                xcb_get_property(m_c, 0, m_root, m_activeWindow, XCB_ATOM_WINDOW, 0, 1).sequence);

        auto *focusReply = static_cast<xcb_get_input_focus_reply_t *>(question.answer(focusAsked));
        if (!focusReply)
            return std::nullopt;
        const xcb_window_t focus = focusReply->focus;
        std::free(focusReply);
        if (focus == XCB_WINDOW_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == m_root)
            return false;
        if (m_ours.contains(focus))
            return true;

        // The focus on a window not ours: it may be the frame the window
        // manager made around our active window, which some window managers
        // give the focus to.
        if (!activeAsked)
            return false;
        // Without an answer: nothing when the server was late, else no.
        const auto unanswered = [&question]() -> std::optional<bool> {
            if (question.late())
                return std::nullopt;
            return false;
        };
        auto *activeReply = static_cast<xcb_get_property_reply_t *>(question.answer(activeAsked));
        if (!activeReply)
            return unanswered();
        xcb_window_t active = XCB_WINDOW_NONE;
        if (activeReply->type == XCB_ATOM_WINDOW && activeReply->format == 32 &&
            xcb_get_property_value_length(activeReply) >= 4)
            std::memcpy(&active, xcb_get_property_value(activeReply), 4);
        std::free(activeReply);
        if (!m_ours.contains(active))
            return false;
        // Up from our window to the root: the frames around it.
        constexpr int kDeepest = 16;
        xcb_window_t window = active;
        for (int depth = 0; depth < kDeepest; ++depth) {
            auto *tree = static_cast<xcb_query_tree_reply_t *>(
                question.answer(question.send(xcb_query_tree(m_c, window).sequence)));
            if (!tree)
                return unanswered();
            window = tree->parent;
            std::free(tree);
            if (window == XCB_WINDOW_NONE || window == m_root)
                return false;
            if (window == focus)
                return true;
        }
        return false;
    }

private:
    // The requests of one question to the server, all answered within one
    // deadline. When the server is late, those it has not answered are
    // owed, and the next question waits for nothing until they are in.
    class Question {
    public:
        explicit Question(Connection &x11)
            : m_x11(x11), m_until(Clock::now() + std::chrono::milliseconds(x11.m_deadline))
        {
        }
        ~Question()
        {
            // Answers not read yet are right behind those read: taken and
            // let go within the deadline.
            while (!m_unanswered.empty() && !m_late)
                std::free(answer(m_unanswered.front()));
            m_x11.m_owed.insert(m_x11.m_owed.end(), m_unanswered.begin(), m_unanswered.end());
        }
        Question(const Question &) = delete;
        Question &operator=(const Question &) = delete;

        unsigned send(unsigned sequence)
        {
            m_unanswered.push_back(sequence);
            return sequence;
        }

        // The reply, or nullptr for an error, a broken connection or no
        // answer by the deadline (late() then tells which).
        void *answer(unsigned sequence)
        {
            if (m_late)
                return nullptr;
            xcb_flush(m_x11.m_c);
            for (;;) {
                void *reply = nullptr;
                xcb_generic_error_t *error = nullptr;
                if (xcb_poll_for_reply(m_x11.m_c, sequence, &reply, &error)) {
                    std::free(error);
                    std::erase(m_unanswered, sequence);
                    return reply;
                }
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_until - Clock::now()).count();
                if (left <= 0) {
                    m_late = true;
                    return nullptr;
                }
                pollfd fd{xcb_get_file_descriptor(m_x11.m_c), POLLIN, 0};
                ::poll(&fd, 1, int(left));
            }
        }

        bool late() const { return m_late; }

    private:
        Connection &m_x11;
        const Clock::time_point m_until;
        std::vector<unsigned> m_unanswered;
        bool m_late = false;
    };

    // Whether the server has answered every request an earlier question
    // gave up waiting for; the answers are let go.
    bool answeredAllOwed()
    {
        while (!m_owed.empty()) {
            void *reply = nullptr;
            xcb_generic_error_t *error = nullptr;
            if (!xcb_poll_for_reply(m_c, m_owed.front(), &reply, &error))
                return false;
            std::free(reply);
            std::free(error);
            m_owed.erase(m_owed.begin());
        }
        return true;
    }

    std::mutex m_lock;
    xcb_connection_t *m_c = nullptr;
    const X11ClientIds m_ours;
    const int m_deadline;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
    std::vector<unsigned> m_owed; // in the order they were sent
};

X11Focus::X11Focus(const QByteArray &display, X11ClientIds ours, int deadlineMs)
{
    if (!display.isEmpty() && ours.mask != 0)
        m_x11 = std::make_unique<Connection>(display, ours, deadlineMs);
}

X11Focus::X11Focus() : X11Focus(toolkitX11Display(), toolkitWindowIds()) {}

X11Focus::~X11Focus() = default;

std::optional<bool> X11Focus::ourWindowHasTheFocus() const
{
    if (!m_x11)
        return std::nullopt;
    return m_x11->ourWindowHasTheFocus();
}

} // namespace platform
