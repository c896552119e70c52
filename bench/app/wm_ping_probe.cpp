// How long a window takes to answer the window manager's _NET_WM_PING, the
// way a window manager asks whether a program has hung.
//
//   bench_app_wm_ping_probe WINDOW [SECONDS [INTERVAL_MS]]
//
// Sends a ping to WINDOW (its id, as xdotool gives it, decimal or 0x-hex)
// every INTERVAL_MS (default 20) for SECONDS (default 10), on the display
// of $DISPLAY. A window that lists _NET_WM_PING in WM_PROTOCOLS answers by
// sending the message back to the root window with the SubstructureNotify
// and SubstructureRedirect masks; the window manager holds the redirect, so
// the probe sees the answers by selecting SubstructureNotify on the root.
// Each ping carries its number in place of the timestamp. At the end prints
// the pings sent, answered and unanswered, and the median, 99th percentile
// and longest wait in milliseconds; a ping still unanswered at the end
// counts with its wait so far. Exits 2 when the window never answered.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                         &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WINDOW [SECONDS [INTERVAL_MS]]\n", argv[0]);
        return 1;
    }
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
    const int intervalMs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;

    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(c, "_NET_WM_PING");

    // Adds to what is selected on the root, never takes anything away.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    std::vector<Clock::time_point> sent;
    std::vector<double> waits;
    std::vector<bool> answered;
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start +
                                  std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Clock::time_point next = start;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= end)
            break;
        if (now >= next) {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = window;
            message.type = protocols;
            message.data.data32[0] = ping;
            message.data.data32[1] = std::uint32_t(sent.size() + 1);
            message.data.data32[2] = window;
            xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
            xcb_flush(c);
            sent.push_back(now);
            answered.push_back(false);
            waits.push_back(0);
            next += std::chrono::milliseconds(intervalMs);
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        const auto untilNext = std::chrono::duration_cast<std::chrono::milliseconds>(std::min(next, end) - now);
        poll(&fd, 1, int(std::max<std::int64_t>(0, untilNext.count())) + 1);
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(event);
                const std::uint32_t number = m->data.data32[1];
                if (m->window == root && m->type == protocols && m->data.data32[0] == ping &&
                    m->data.data32[2] == window && number >= 1 && number <= sent.size() && !answered[number - 1]) {
                    answered[number - 1] = true;
                    waits[number - 1] = milliseconds(Clock::now() - sent[number - 1]);
                }
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "the display went away\n");
            return 1;
        }
    }
    const Clock::time_point stop = Clock::now();
    std::size_t unanswered = 0;
    for (std::size_t i = 0; i < sent.size(); ++i)
        if (!answered[i]) {
            ++unanswered;
            waits[i] = milliseconds(stop - sent[i]);
        }
    std::vector<double> sorted = waits;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) { return sorted.empty() ? 0.0 : sorted[std::size_t(q * double(sorted.size() - 1))]; };
    std::printf("pings %zu answered %zu unanswered %zu median_ms %.1f p99_ms %.1f longest_ms %.1f\n", sent.size(),
                sent.size() - unanswered, unanswered, at(0.5), at(0.99), sorted.empty() ? 0.0 : sorted.back());
    xcb_disconnect(c);
    return unanswered == sent.size() ? 2 : 0;
}
