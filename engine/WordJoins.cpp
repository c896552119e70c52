#include "engine/WordJoins.h"

#include "engine/ByteScan.h"
#include "engine/Engine.h"
#include "engine/StringOps.h"
#include "engine/Utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdint>
#include <string_view>

namespace engine {

namespace {

constexpr std::string_view kOneLetterWords = "iwuazoIWUAZO";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// Position in kOneLetterWords, or -1, by byte.
struct RankTable {
    signed char rank[256];
    constexpr RankTable() : rank{}
    {
        for (int b = 0; b < 256; ++b)
            rank[b] = -1;
        for (std::size_t i = 0; i < kOneLetterWords.size(); ++i)
            rank[static_cast<unsigned char>(kOneLetterWords[i])] = static_cast<signed char>(i);
    }
};
constexpr RankTable kRanks;

int oneLetterRank(char c)
{
    return kRanks.rank[static_cast<unsigned char>(c)];
}

// Calls visit(q) for each q, in order, at which s holds " x " or "(x " with x
// one of kOneLetterWords. Tests 64 places at a time.
template <class Visit>
void forEachOneLetterWord(std::string_view s, Visit &&visit)
{
    using bytescan::Bytes;
    using bytescan::splat;
    std::size_t q = 0;
    for (; q + 2 + 64 <= s.size(); q += 64) {
        const char *p = s.data() + q;
        std::uint64_t found = bytescan::mask64(p, [](Bytes v) { return (v == splat(' ')) | (v == splat('(')); });
        if (!found)
            continue;
        found &= bytescan::mask64(p + 1, [](Bytes v) {
            // Setting bit 5 makes capitals small and leaves no other byte on
            // one of these letters.
            const Bytes small = v | splat(0x20);
            return (small == splat('i')) | (small == splat('w')) | (small == splat('u')) |
                   (small == splat('a')) | (small == splat('z')) | (small == splat('o'));
        });
        if (!found)
            continue;
        found &= bytescan::mask64(p + 2, [](Bytes v) { return v == splat(' '); });
        for (; found; found &= found - 1)
            visit(q + static_cast<std::size_t>(std::countr_zero(found)));
    }
    for (; q + 2 < s.size(); ++q) {
        if ((s[q] == ' ' || s[q] == '(') && oneLetterRank(s[q + 1]) >= 0 && s[q + 2] == ' ')
            visit(q);
    }
}

} // namespace

void joinSpacesAt(std::string &text, const std::vector<std::size_t> &spaces, std::string_view joiner)
{
    replaceAt(text, spaces, 1, joiner);
}

bool wordBeforeHolds(std::string_view s, std::size_t end, char mark)
{
    for (std::size_t i = std::min(end, s.size()); i-- > 0;) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == ' ' || (b == 0xA0 && i > 0 && static_cast<unsigned char>(s[i - 1]) == 0xC2))
            return false;
        if (b == static_cast<unsigned char>(mark))
            return true;
    }
    return false;
}

bool placeholderBefore(std::string_view s, std::size_t end, bool varA, bool varB)
{
    if (end == 0 || end > s.size())
        return false;
    const char last = s[end - 1];
    if (varA && last != '%' && wordBeforeHolds(s, end, '%'))
        return true;
    return varB && last == '}' && wordBeforeHolds(s, end, '{');
}

void joinOneLetterWords(std::string &text, std::string_view joiner)
{
    std::vector<std::size_t> spaces;
    // The letter at the very start, followed by a space. A byte-order mark
    // (U+FEFF) that programs put before the text they hand over is invisible:
    // the letter after it still opens the text.
    const std::size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    if (text.size() >= start + 2 && oneLetterRank(text[start]) >= 0 && text[start + 1] == ' ')
        spaces.push_back(start + 1);
    // Each " x " or "(x " in turn. Its trailing space stays a space when the
    // word before it (whose trailing space is this one's leading space) was
    // joined by a letter that comes no later in the order: that letter's
    // replacement ran first and took the leading space.
    std::size_t previousTrail = std::string::npos;
    bool previousJoined = false;
    int previousRank = 0;
    forEachOneLetterWord(text, [&](std::size_t q) {
        const int letter = oneLetterRank(text[q + 1]);
        const char lead = text[q];
        const int rank = lead == '(' ? letter + static_cast<int>(kOneLetterWords.size()) : letter;
        const bool joined = !(lead == ' ' && previousTrail == q && previousJoined && previousRank <= rank);
        previousTrail = q + 2;
        previousJoined = joined;
        previousRank = rank;
        if (joined)
            spaces.push_back(q + 2);
    });
    joinSpacesAt(text, spaces, joiner);
}

void joinAfterNumbers(std::string &text)
{
    std::vector<std::size_t> spaces;
    bool afterDigit = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c != ' ') {
            // Bytes of a longer character are never digits.
            afterDigit = isDigit(c);
            continue;
        }
        if (!afterDigit)
            continue;
        if (k + 1 < text.size() && text[k + 1] == ' ')
            afterDigit = false;
        else if (k + 1 < text.size() && isDigit(static_cast<unsigned char>(text[k + 1])))
            continue;
        else
            spaces.push_back(k);
    }
    joinSpacesAt(text, spaces, utf8::kNbspBytes);
}

void joinAfterPlaceholders(std::string &text, bool varA, bool varB)
{
    if (!varA && !varB)
        return;
    // A space turned into U+00A0 ends a word just as the space did, so every
    // test can be made on the text as it was.
    std::vector<std::size_t> spaces;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == ' ' && placeholderBefore(text, k, varA, varB))
            spaces.push_back(k);
    }
    joinSpacesAt(text, spaces, utf8::kNbspBytes);
}

bool isNumber(std::string_view c)
{
    return !c.empty() && isDigit(static_cast<unsigned char>(c[0]));
}

bool isVariableBefore(std::string_view text, std::int64_t n, const Options &options)
{
    if (n <= 0)
        return false;
    std::size_t end = 0;
    std::int64_t chars = 0;
    for (std::size_t length = 0; chars < n && end < text.size(); ++chars, end += length)
        utf8::decodeRaw(text, end, length);
    // An index beyond the end: the character before it is none (neither "%"
    // nor "}") and the scan starts from the end of the text.
    if (chars < n)
        return options.varA && wordBeforeHolds(text, text.size(), '%');
    return placeholderBefore(text, end, options.varA, options.varB);
}

} // namespace engine
