#pragma once
// A reply's body read as text in the charset it is written in. The charset
// comes from the body's byte order mark, else the reply's Content-Type, else
// the page's own <meta charset> or <meta http-equiv="content-type"> among
// its first 1024 characters, else UTF-8. Only charsets of a short list are
// read (UTF-8, UTF-16, UTF-32, US-ASCII, ISO-8859-1, -2 and -15,
// Windows-1250 to -1252, under any of the names the system's converter gives
// them); a body in any other charset, or with bytes that are no text in its
// charset, is no text at all: it is refused, never shown garbled. UTF-16
// named without its byte order is read in the order its zero bytes show (the
// high bytes of the markup's characters), little-endian when it has none. No
// text holds a zero character: a body that names no charset and holds zero
// bytes nearly all at one side is read as UTF-16 without its byte order mark
// (little- or big-endian, as its zero bytes fall) when its own <meta> names
// UTF-16, when a unit in four has a zero byte, or when its other bytes hold
// a control character no text of one byte a letter holds; any other with a
// zero byte or character is refused.
#include <QByteArray>
#include <QString>

#include <optional>

namespace update {

// The charset a Content-Type value names ("text/html; charset=ISO-8859-2"),
// unquoted; empty when it names none.
QByteArray charsetOf(const QByteArray &contentType);

// The body as text, or nothing when it cannot be read (see above).
std::optional<QString> bodyText(const QByteArray &body, const QByteArray &contentType);

} // namespace update
