#pragma once

#include <QString>

#include <iterator>
#include <random>

namespace benchtexts {

// Polish words in short lines, some joined by hard spaces, up to bytes of
// UTF-8; the same text every time.
inline QString shortLines(qsizetype bytes)
{
    static const char *const words[] = {"tekst",  "składu", "spacja", "twarda", "łączy", "wyrazy", "zdania",
                                        "strona", "wiersz", "koniec", "żółty",  "gęś",   "trawy",  "autor"};
    std::mt19937 random(20261215);
    QString text;
    text.reserve(bytes);
    qsizetype utf8 = 0;
    while (utf8 < bytes) {
        QString line;
        const int count = 2 + int(random() % 6);
        for (int i = 0; i < count; ++i) {
            if (i)
                line += random() % 4 == 0 ? QStringLiteral("\u00A0") : QStringLiteral(" ");
            line += QString::fromUtf8(words[random() % std::size(words)]);
        }
        line += u'\n';
        utf8 += line.toUtf8().size();
        text += line;
    }
    return text;
}

} // namespace benchtexts
