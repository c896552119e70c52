/*
 * Builds strings of random lowercase letters, one bounded draw of 0..25 from the process-wide
 * generator per letter.
 */
#include "Random.h"

#include <QRandomGenerator>

namespace platform {

QString randomLetters(std::int64_t n)
{
    QString s;
    if (n <= 0)
        return s;
    s.reserve(static_cast<qsizetype>(n));
    QRandomGenerator *gen = QRandomGenerator::global();
    for (std::int64_t i = 0; i < n; ++i)
        s.append(QChar(char16_t(u'a' + gen->bounded(26))));
    return s;
}

} // namespace platform
