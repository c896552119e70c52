#pragma once
// Helpers of the main text area's tests.
#include <QString>

#include <ostream>

// Failures show a text with its code points.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"';
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            *os << char(c.unicode());
        else
            *os << "\\u" << std::hex << unsigned(c.unicode()) << std::dec;
    }
    *os << '"';
}
