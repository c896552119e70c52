#pragma once
// Reads the X11 primary selection and clipboard as their owners hand them
// over, on a connection of its own: the bytes of their text and the server
// time each was taken, so that nothing is decoded or guessed on the way. The
// toolkit's own read waits on the owner with the whole program; this one
// runs on any thread, within deadlines that let an owner still handing its
// text over go on (ReadDeadlines) and one size cap, and can be broken off
// from another thread at any moment.
#include <QByteArray>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace x11 {

// How the read of one selection ended.
enum class ReadEnd {
    Read,     // whole: its text, or none when there is no owner or it offers no text
    NoAnswer, // the owner did not hand its text over, whole, within the deadlines
    Broken,   // the owner (or its window) went away before it had handed the text over,
              // or the read was broken off (ReadCancel)
    TooLarge, // the text is longer than the reader takes
};

// How long a read waits on an owner. The owner has baseMs from the first
// request to answer; a text it hands over in pieces is then read for as
// long as they keep coming, each within silenceMs of the one before (or of
// its answer), so that a large text on a busy machine is read to its end.
// Still, the read ends once baseMs and msPerMiB for every MiB come so far
// have passed since the first request, and after capMs in any case: an
// owner that hands a few bytes over now and then ends it within about
// baseMs, one that hands at least a MiB over each msPerMiB is never cut but
// by capMs.
struct ReadDeadlines {
    int baseMs = 15000;
    int silenceMs = 5000;
    int msPerMiB = 1000;
    int capMs = 120000;
};

struct SelectionContent {
    ReadEnd end = ReadEnd::Read;
    // The bytes of the text, empty when the owner offered none (or there is
    // no owner, or the read did not end in Read).
    QByteArray bytes;
    // The owner offered only STRING: the bytes are Latin-1, not UTF-8.
    bool latin1 = false;
    // The server time at which the owner took the selection (its TIMESTAMP
    // target), when it says and was asked.
    std::optional<std::uint32_t> takenAt;
};

struct Selections {
    SelectionContent primary;
    SelectionContent clipboard;
};

// Breaks a read off from another thread: the read under way, or one that
// starts later with it, ends at once in ReadEnd::Broken (or nothing, when
// it had not reached the display yet). Thread-safe.
class ReadCancel {
public:
    void cancel();
    bool cancelled() const;

private:
    friend class Connection;
    // The socket of the read's connection while it is open, -1 otherwise.
    bool attach(int socket);
    void detach();

    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    int m_socket = -1;
};

// One read of one selection in two steps, for a program that must ask the
// moment a key is handled: the server routes a request to whoever owns the
// selection as it takes it, so what a later copy does no longer matters once
// the request has left. The connection, with its requestor window, is
// opened ahead (that waits on the display: on a worker); ask() then sends
// the request without waiting for anything, on any thread; answer() waits
// for the owner's text, on one thread at a time.
class SelectionRequest {
public:
    // A connection to the display named display ($DISPLAY when empty) and
    // its requestor window; nothing when there is no X11 display to talk
    // to. Waits on the display: a round trip to connect, one more the first
    // time on a display, for the names the reader asks with.
    static std::unique_ptr<SelectionRequest> open(const QByteArray &display = {});
    ~SelectionRequest();
    SelectionRequest(const SelectionRequest &) = delete;
    SelectionRequest &operator=(const SelectionRequest &) = delete;

    // The display as given to open.
    const QByteArray &display() const;
    // Asks the owner of selection ("PRIMARY" or "CLIPBOARD") for its text
    // now, waiting for no answer; the deadlines, for everything up to the
    // last piece of the text, start here, and at most maxBytes are taken.
    // Once.
    void ask(const char *selection, const ReadDeadlines &deadlines, long long maxBytes);
    // After ask: the text of the owner that was asked, or how its read
    // ended; its time is not asked. Later requests to it (for another form
    // of the text) carry the server time of the first, so that an owner
    // that took the selection since refuses them. cancel, when given,
    // breaks it off (Broken, also when it was broken off before). Once.
    SelectionContent answer(ReadCancel *cancel = nullptr);

private:
    struct Parts;
    explicit SelectionRequest(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> m_parts;
};

// Both selections of the display named by $DISPLAY, the primary selection
// first, with the time each was taken; nothing when there is no X11 display
// to talk to. The read of each, from the first request to its owner to the
// last piece of its text, has the deadlines of its own, and takes at most
// maxBytes of text. When the primary selection's read does not end in Read,
// the clipboard is not asked.
std::optional<Selections> readSelections(const ReadDeadlines &deadlines, long long maxBytes);

// One selection ("PRIMARY" or "CLIPBOARD") of the display named display
// ($DISPLAY when empty), its text alone (no time), within the deadlines and
// maxBytes; cancel, when given, breaks it off. Nothing when there is no X11
// display to talk to or the read was broken off before it reached the
// display. SelectionRequest's steps, one after the other.
std::optional<SelectionContent> readSelection(const char *selection, const ReadDeadlines &deadlines, long long maxBytes,
                                              const QByteArray &display = {}, ReadCancel *cancel = nullptr);

} // namespace x11
