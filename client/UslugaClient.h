#pragma once
// The other side of the text service: what spinacz-usluga does with a text.
#include "platform/X11SelectionReader.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace usluga {

// How spinacz-usluga ends (its exit code); the README lists them.
enum class Exit : int {
    Converted = 0,         // the converted text is on the clipboard
    NoText = 1,            // neither the selection nor the clipboard holds text
    UnusableText = 2,      // the text is not valid UTF-8, or holds U+0000
    NoDisplay = 3,         // no X11 display to read the selection from
    NoSessionBus = 4,      // no session bus to reach the program through
    NotInstalled = 5,      // the program does not run and the bus cannot start it
    Refused = 6,           // the program answered with an error
    NoAnswer = 7,          // no answer in time, or the program ended first
    ClipboardNotTaken = 8, // the result could not be put on the clipboard
    OwnerNoAnswer = 9,     // the selection's owner did not hand its text over in time
    TransferBroken = 10,   // the selection's owner went away before it had handed the text over
    TooLarge = 11,         // the text is larger than the program takes
    Usage = 64,            // an option it does not know
};

struct Failure {
    Exit code = Exit::Converted;
    QString message; // in Polish, saying what to do
};

// How long the program has to answer a call: the time GLib and the bus give
// a call when none is said.
inline constexpr int kCallTimeoutMs = 25000;

// How long the bus has to say who holds the program's name before the
// text is read.
inline constexpr int kOwnerQuestionMs = 3000;

// The unique name of the process that holds the program's name on the bus at
// address (the session bus when empty), empty when none does or the bus
// could not be asked within timeoutMs. Asked in a short-lived process of
// its own: this one starts no thread (GLib's bus worker would), so that it
// can still fork safely after.
QByteArray ownerOfTheName(const QString &address, int timeoutMs = kOwnerQuestionMs);

// Sends the text through ConvertText on the bus at address (the session bus
// when empty) and answers the converted text, or nothing when the program
// could not be reached or refused (what went wrong in failure). A text
// longer in UTF-8 than a bus message carries is not sent (Exit::TooLarge).
// Starts the program through the bus when it is not running. The call is
// made with GLib's asynchronous calls, answered in this thread's event loop,
// which runs meanwhile. A program that does not answer within timeoutMs
// (the bus's usual time for a call; a stopped one never answers) is given up.
// heldAtStart: who held the program's name before the text was read
// (ownerOfTheName), so that a program that ended meanwhile is told from one
// that is not installed.
std::optional<QString> convert(const QString &address, const QString &text, Failure *failure = nullptr,
                               int timeoutMs = kCallTimeoutMs, const QByteArray &heldAtStart = {});

// What became of the program that held its name on the bus, as far as a
// failed call tells.
enum class HolderEnd {
    None,       // it did not end, or nothing says it did
    BeforeCall, // it held the name before the text was read, and nobody held it as the call went out
    DuringCall, // it held the name as the call went out, and has given it up since
};

// What a failed call means for the user: remoteName is the D-Bus error name
// of the answer (empty for a failure on this side, such as a time-out or a
// lost connection), message its text. A program that ended (holderEnd) is
// installed: what the bus answers for a program gone means it ended, with a
// message that says when.
Failure failureOfCall(const QString &remoteName, const QString &message, HolderEnd holderEnd = HolderEnd::None);

// What a read of the selection (fromSelection) or the clipboard that did not
// end in x11::ReadEnd::Read means for the user; silenceMs is how long the
// owner may keep silent (to answer, or between two pieces of its text).
Failure failureOfRead(x11::ReadEnd end, bool fromSelection, int silenceMs);

// Why no X11 display could be read, from the environment as the client
// found it: display is DISPLAY (empty when unset: none is named; else the
// one named does not let the client in), waylandDisplay WAYLAND_DISPLAY and
// sessionType XDG_SESSION_TYPE. In a Wayland session without DISPLAY the
// user is in a graphical session all the same: the message says that the
// client reads the X11 selection and clipboard and needs the session's X11
// display (XWayland). Always Exit::NoDisplay.
Failure failureOfNoDisplay(const QByteArray &display, const QByteArray &waylandDisplay, const QByteArray &sessionType);

// Where a text to convert comes from.
enum class Source { None, Selection, Clipboard };

// What one X11 selection holds: text or not, and the server time at which
// its owner took it, when the owner says.
struct Held {
    bool hasText = false;
    std::optional<std::uint32_t> takenAt;
};

// The selection or the clipboard, whichever holds text; when both do, the
// one taken later (server times wrap after 49.7 days, so "later" is the
// shorter way round), and the selection when that cannot be told.
Source chooseSource(const Held &selection, const Held &clipboard);

// The text of a selection's bytes, exactly: UTF-8 (latin1 false) must be
// valid and a leading U+FEFF stays; Latin-1 maps byte to character. A text
// with U+0000, which the bus cannot carry, or invalid UTF-8 is refused
// (Exit::UnusableText in failure); from names where it came from in the
// message ("Zaznaczony tekst", "Tekst ze schowka").
std::optional<QString> decodeText(const QByteArray &bytes, bool latin1, const QString &from, Failure *failure);

} // namespace usluga
