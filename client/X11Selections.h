#pragma once
// Reads the X11 primary selection and clipboard as their owners hand them
// over: the bytes of their text and the server time each was taken, so that
// nothing is decoded or guessed on the way.
#include <QByteArray>

#include <cstdint>
#include <optional>

namespace x11 {

struct SelectionContent {
    // The bytes of the text, empty when the owner offered none (or there is
    // no owner, or it did not answer in time).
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

// Both selections of the display named by $DISPLAY; nothing when there is no
// X11 display to talk to. Each owner gets timeoutMs to answer a request.
std::optional<Selections> readSelections(int timeoutMs = 5000);

} // namespace x11
