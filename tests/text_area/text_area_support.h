#pragma once
// Helpers of the main text area's tests.
#include <QString>

#include <iterator>
#include <ostream>
#include <random>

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

// Lines of the word, a number and a hard space, just over what is put in
// at once: built away from the UI thread, and quickly.
inline QString builtAwayText(const QString &word)
{
    QString text;
    for (int line = 0; line < 4200; ++line)
        text += word + QString::number(line) + QStringLiteral(" w\u00A0domu\n");
    return text;
}

// Random words: hard spaces, a non-breaking hyphen, a letter with a
// combining mark, a character outside the basic plane among them, and with
// rightToLeft a word of Hebrew too.
inline QString sampleText(std::mt19937 &random, int words, bool rightToLeft = false)
{
    static const QString pieces[] = {
        QStringLiteral("ala "),        QStringLiteral("ma "),         QStringLiteral("kota "),
        QStringLiteral("w\u00A0"),     QStringLiteral("Wi\u2011Fi "), QStringLiteral("e\u0301te "),
        QStringLiteral("\U0001F600 "), QStringLiteral("zdjęcie, "),   QStringLiteral("długo. "),
        QStringLiteral("שלום "),
    };
    // The Hebrew word is last, so the other words come out the same either way.
    const unsigned count = unsigned(std::size(pieces)) - (rightToLeft ? 0 : 1);
    QString text;
    for (int i = 0; i < words; ++i)
        text += pieces[random() % count];
    return text;
}
