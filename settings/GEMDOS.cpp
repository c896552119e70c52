/*
 * Keeps the debug journal as one growing text in a single instance built on first use, with its
 * length in code points added up as each message arrives, so length and tail queries never rescan
 * it. The remaining functions pass platform facts through, taking the OS version from the kernel
 * release.
 */
#include "GEMDOS.h"

#include "platform/Random.h"
#include "platform/SystemFacts.h"
#include "platform/SystemLog.h"

namespace GEMDOS {

bool isDebugEnabled = false;

namespace {

struct Journal {
    QString text;
    std::int64_t codePoints = 0;
};

Journal &journal()
{
    static Journal j;
    return j;
}

std::int64_t countCodePoints(const QString &s)
{
    // UTF-16 units minus one per low surrogate: "a😀" has 3 units and counts as 2.
    std::int64_t n = s.size();
    for (const QChar c : s)
        if (c.isLowSurrogate())
            --n;
    return n;
}

} // namespace

void DebugLog(const QString &message, bool /*flag*/)
{
    if (isDebugEnabled)
        platform::systemLog(message);
    Journal &j = journal();
    // The cap is checked before appending, so the last message taken may carry the journal past
    // it.
    if (j.codePoints > kJournalCap)
        return;
    const bool isHtml = message.contains(QLatin1String("<html>"), Qt::CaseInsensitive);
    const QString entry = isHtml ? QStringLiteral("<H>") : message;
    j.text += entry;
    j.text += QChar(u'\n');
    j.codePoints += countCodePoints(entry) + 1;
}

const QString &dziennik_all()
{
    return journal().text;
}

std::int64_t journalLength()
{
    return journal().codePoints;
}

QString journalTail(std::int64_t n)
{
    const QString &t = journal().text;
    if (n <= 0)
        return {};
    // Walk back n code points from the end.
    qsizetype i = t.size();
    std::int64_t taken = 0;
    while (i > 0 && taken < n) {
        --i;
        // A surrogate pair steps back two units but counts once: for "ab😀" and n = 1 the walk
        // stops at index 2 and returns the whole emoji.
        if (t.at(i).isLowSurrogate() && i > 0 && t.at(i - 1).isHighSurrogate())
            --i;
        ++taken;
    }
    return t.mid(i);
}

void clearJournalForTesting()
{
    journal() = Journal{};
}

QString getRandomString(std::int64_t n)
{
    return platform::randomLetters(n);
}

QString Resources()
{
    return platform::resourcesFolder();
}

OSVersionInfo OSVersion()
{
    // The kernel's release numbers stand for the operating-system version.
    const platform::VersionTriple v = platform::kernelVersion();
    return OSVersionInfo{v.major, v.minor, v.patch};
}

std::int64_t ver_1()
{
    return OSVersion().major;
}

std::int64_t ver_2()
{
    const OSVersionInfo v = OSVersion();
    // Major 11, minor 2 gives 16.
    return v.major >= 11 ? v.minor + 14 : v.minor;
}

std::int64_t ver_3()
{
    return OSVersion().patch;
}

double appKitVersionNumber()
{
    return 0.0;
}

bool isAppleSilicon()
{
    return platform::cpuIsAppleM1();
}

} // namespace GEMDOS
