#pragma once
// Reads the X11 primary selection and clipboard as their owners hand them
// over: the bytes of their text and the server time each was taken, so that
// nothing is decoded or guessed on the way.
#include "service/BusNames.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace x11 {

// How the read of one selection ended.
enum class ReadEnd {
    Read,     // whole: its text, or none when there is no owner or it offers no text
    NoAnswer, // the owner did not hand its text over, whole, before the deadline
    Broken,   // the owner (or its window) went away before it had handed the text over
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
    // target), when it says.
    std::optional<std::uint32_t> takenAt;
};

struct Selections {
    SelectionContent primary;
    SelectionContent clipboard;
};

// Both selections of the display named by $DISPLAY, the primary selection
// first; nothing when there is no X11 display to talk to. The read of each,
// from the first request to its owner to the last piece of its text, has one
// deadline of timeoutMs, and takes at most maxBytes of text. When the primary
// selection's read does not end in Read, the clipboard is not asked.
std::optional<Selections> readSelections(int timeoutMs = 5000, long long maxBytes = busnames::kMaxStringBytes);

} // namespace x11
