// A selection owner for the client's tests, which hands its text over well or
// badly on purpose.
//
//   selection_owner SELECTION MODE [TEXT]
//
// takes SELECTION (PRIMARY or CLIPBOARD), goes to the background and prints
// the process id of the owner that stays. It tells its time (TIMESTAMP) in
// every mode but silent, and offers UTF8_STRING as MODE says:
//   silent   answers no request at all
//   pieces   "w domu " 200,000 times, in pieces of 64 KiB, as it should
//   stall    one piece of 64 KiB, then nothing more
//   quit     one piece of 64 KiB, then ends at the next request for a piece
//   slow     a piece of one byte every 400 ms, forever
//   endless  pieces of 1 MiB, forever
//   flood    pieces of 64 bytes, forever, each written 32 times as soon as
//            the last is taken, so that the reader always has one waiting
//   huge     announces 200 MiB before the first piece, then as endless
//   text     TEXT, whole in one answer
//   string   TEXT, whole in one answer, as STRING alone (no UTF8_STRING)
//   gradual  as pieces, one piece every 60 ms
// A request made as of a time before it took the selection is refused. It
// ends when another program takes the selection, or after two minutes.
// When SELECTION_OWNER_ASKED names a file, it makes the file once it is
// first asked for its text; when SELECTION_OWNER_HANDED does, once the
// requestor has taken the last piece of a text in pieces.
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name),
                                                           nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

void notify(xcb_connection_t *c, const xcb_selection_request_event_t *request, xcb_atom_t property)
{
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request->time;
    event.requestor = request->requestor;
    event.selection = request->selection;
    event.target = request->target;
    event.property = property;
    xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
}

// The one transfer in pieces under way.
struct Transfer {
    bool active = false;
    xcb_window_t requestor = XCB_WINDOW_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    std::size_t sent = 0;
    int pieces = 0;
    bool pending = false; // the requestor took the last piece: send the next
    Clock::time_point due;
};

int serve(const std::string_view selectionName, const std::string_view mode, const std::string_view whole, int ready)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t selection = atom(c, std::string(selectionName).c_str());
    const xcb_atom_t timestamp = atom(c, "TIMESTAMP");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t incr = atom(c, "INCR");
    const xcb_atom_t stamp = atom(c, "SELECTION_OWNER_STAMP");

    // A server time to take the selection with.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, stamp, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    xcb_timestamp_t takenAt = XCB_CURRENT_TIME;
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        const bool got = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (got)
            takenAt = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
        std::free(event);
        if (got)
            break;
    }
    xcb_set_selection_owner(c, window, selection, takenAt);
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection),
                                                                           nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    if (!owns)
        return 1;
    (void)!write(ready, "1", 1);
    close(ready);

    std::string text;
    const bool inPieces = mode == "pieces" || mode == "gradual";
    if (inPieces)
        for (int i = 0; i < 200000; ++i)
            text += "w domu ";
    const std::size_t pieceSize = mode == "endless" || mode == "huge" ? (1u << 20)
                                  : mode == "slow"                    ? 1u
                                  : mode == "flood"                   ? 64u
                                                                      : (64u << 10);
    const std::string filler(pieceSize, 'a');
    Transfer transfer;
    const Clock::time_point end = Clock::now() + std::chrono::minutes(2);

    auto sendPiece = [&] {
        transfer.pending = false;
        if (mode == "quit" && transfer.pieces == 1)
            std::exit(0);
        if (mode == "stall" && transfer.pieces == 1)
            return;
        std::string_view piece;
        if (inPieces)
            piece = std::string_view(text).substr(transfer.sent, pieceSize);
        else
            piece = filler;
        for (int times = mode == "flood" ? 32 : 1; times > 0; --times)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, utf8, 8,
                                uint32_t(piece.size()), piece.data());
        transfer.sent += piece.size();
        ++transfer.pieces;
        if (piece.empty()) {
            transfer.active = false;
            if (const char *handed = std::getenv("SELECTION_OWNER_HANDED"); handed && *handed)
                close(open(handed, O_WRONLY | O_CREAT, 0644));
        }
        xcb_flush(c);
    };

    for (;;) {
        xcb_flush(c);
        if (xcb_connection_has_error(c))
            return 0;
        const Clock::time_point now = Clock::now();
        if (now >= end)
            return 0;
        if (transfer.pending && now >= transfer.due) {
            sendPiece();
            continue;
        }
        const Clock::time_point until = transfer.pending ? transfer.due : end;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        if (!xcb_poll_for_queued_event(c))
            poll(&fd, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1);
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_CLEAR) {
                std::free(event);
                return 0;
            }
            if (type == XCB_SELECTION_REQUEST && mode != "silent") {
                const auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
                const xcb_atom_t property = request->property ? request->property : request->target;
                if (request->time != XCB_CURRENT_TIME && request->time < takenAt) {
                    // Asked as of a time before it took the selection: not
                    // its text to give.
                    notify(c, request, XCB_ATOM_NONE);
                } else if (request->target == timestamp) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_INTEGER, 32, 1,
                                        &takenAt);
                    notify(c, request, property);
                } else if (mode == "text" || mode == "string") {
                    const xcb_atom_t type = mode == "text" ? utf8 : xcb_atom_t(XCB_ATOM_STRING);
                    if (request->target == type)
                        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, type, 8,
                                            uint32_t(whole.size()), whole.data());
                    notify(c, request, request->target == type ? property : xcb_atom_t(XCB_ATOM_NONE));
                } else if (request->target == utf8 && !transfer.active) {
                    if (const char *asked = std::getenv("SELECTION_OWNER_ASKED"); asked && *asked)
                        close(open(asked, O_WRONLY | O_CREAT, 0644));
                    transfer = Transfer{};
                    transfer.active = true;
                    transfer.requestor = request->requestor;
                    transfer.property = property;
                    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(c, request->requestor, XCB_CW_EVENT_MASK, &events);
                    const uint32_t size = mode == "huge" ? (200u << 20) : inPieces ? uint32_t(text.size()) : 0u;
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property, incr, 32, 1, &size);
                    notify(c, request, property);
                } else {
                    notify(c, request, XCB_ATOM_NONE);
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto *change = reinterpret_cast<xcb_property_notify_event_t *>(event);
                if (transfer.active && change->window == transfer.requestor && change->atom == transfer.property &&
                    change->state == XCB_PROPERTY_DELETE) {
                    transfer.pending = true;
                    transfer.due = Clock::now() + std::chrono::milliseconds(mode == "slow"      ? 400
                                                                            : mode == "gradual" ? 60
                                                                                                : 0);
                }
            }
            std::free(event);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const bool withText = argc == 4 && (std::string_view(argv[2]) == "text" || std::string_view(argv[2]) == "string");
    if (argc != 3 && !withText) {
        std::fprintf(stderr, "usage: selection_owner PRIMARY|CLIPBOARD "
                             "silent|pieces|stall|quit|slow|endless|flood|huge|gradual|text TEXT|string TEXT\n");
        return 64;
    }
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
        return serve(argv[1], argv[2], withText ? argv[3] : "", fds[1]);
    }
    close(fds[1]);
    char ok = 0;
    if (read(fds[0], &ok, 1) != 1)
        return 1;
    std::printf("%d\n", int(child));
    return 0;
}
