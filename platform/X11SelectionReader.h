#pragma once
// Reads the X11 primary selection and clipboard as their owners hand them
// over, on a connection of its own: the bytes of their text and the server
// time each was taken, so that nothing is decoded or guessed on the way. The
// toolkit's own read waits on the owner with the whole program; this one
// runs on any thread, within one deadline and one size cap, and can be
// broken off from another thread at any moment.
#include <QByteArray>

#include <cstdint>
#include <mutex>
#include <optional>

namespace x11 {

// How the read of one selection ended.
enum class ReadEnd {
    Read,     // whole: its text, or none when there is no owner or it offers no text
    NoAnswer, // the owner did not hand its text over, whole, before the deadline
    Broken,   // the owner (or its window) went away before it had handed the text over,
              // or the read was broken off (ReadCancel)
    TooLarge, // the text is longer than the reader takes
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

// Both selections of the display named by $DISPLAY, the primary selection
// first, with the time each was taken; nothing when there is no X11 display
// to talk to. The read of each, from the first request to its owner to the
// last piece of its text, has one deadline of timeoutMs, and takes at most
// maxBytes of text. When the primary selection's read does not end in Read,
// the clipboard is not asked.
std::optional<Selections> readSelections(int timeoutMs, long long maxBytes);

// One selection ("PRIMARY" or "CLIPBOARD") of the display named display
// ($DISPLAY when empty), its text alone (no time), within one deadline of
// timeoutMs and maxBytes; cancel, when given, breaks it off. Nothing when
// there is no X11 display to talk to or the read was broken off before it
// reached the display.
std::optional<SelectionContent> readSelection(const char *selection, int timeoutMs, long long maxBytes,
                                              const QByteArray &display = {}, ReadCancel *cancel = nullptr);

} // namespace x11
