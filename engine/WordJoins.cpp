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

bool isDigit(unsigned char b)
{
    return b >= '0' && b <= '9';
}

// Marks a space chosen to be joined while a pass still looks for more, so
// the pass keeps no list as long as the text: a working text never holds
// this byte (no character begins with it, and no stand-in).
constexpr char kJoinMark = '\xFF';

// The longest joiner whose marks are replaced block by block.
constexpr std::size_t kMostBlockJoiner = 4;

// Replaces each of the count marks of text by joiner, from the back, in place
// when the text has the room.
void joinMarkedSpaces(std::string &text, std::size_t count, std::string_view joiner)
{
    if (!count)
        return;
    if (joiner.empty()) {
        text.erase(std::remove(text.begin(), text.end(), kJoinMark), text.end());
        return;
    }
    const std::size_t oldSize = text.size();
    const std::size_t newSize = oldSize + count * (joiner.size() - 1);
    text.resize(newSize);
    char *d = text.data();
    std::size_t read = oldSize, write = newSize;
    if (joiner.size() <= kMostBlockJoiner) {
        // The 64 bytes before read at a time: the block is read whole, put
        // together with its joiners in a buffer and written back from there.
        // What is written never comes before the block's first byte, so no
        // byte is overwritten before it is read. Pieces are copied 16 bytes
        // at a time, the buffers' spare bytes taking what runs over.
        char block[64 + 16] = {};
        char out[64 * kMostBlockJoiner + 16];
        char joinerBytes[kMostBlockJoiner] = {};
        std::memcpy(joinerBytes, joiner.data(), joiner.size());
        const auto copyPiece = [](char *to, const char *from, std::size_t bytes) {
            for (std::size_t k = 0; k < bytes; k += 16)
                std::memcpy(to + k, from + k, 16);
        };
        while (count && read >= 64) {
            const std::size_t from = read - 64;
            std::memcpy(block, d + from, 64);
            std::uint64_t marks = bytescan::mask64(block, [](bytescan::Bytes v) {
                return v == bytescan::splat(static_cast<unsigned char>(kJoinMark));
            });
            if (!marks) {
                write -= 64;
                std::memcpy(d + write, block, 64);
                read = from;
                continue;
            }
            std::size_t length = 0, piece = 0;
            for (; marks; marks &= marks - 1, --count) {
                const auto at = static_cast<std::size_t>(std::countr_zero(marks));
                copyPiece(out + length, block + piece, at - piece);
                length += at - piece;
                std::memcpy(out + length, joinerBytes, kMostBlockJoiner);
                length += joiner.size();
                piece = at + 1;
            }
            copyPiece(out + length, block + piece, 64 - piece);
            length += 64 - piece;
            write -= length;
            std::memcpy(d + write, out, length);
            read = from;
        }
    }
    for (; count; --count) {
        const auto at = static_cast<std::size_t>(static_cast<const char *>(memrchr(d, kJoinMark, read)) - d);
        const std::size_t tail = read - at - 1;
        write -= tail;
        std::memmove(d + write, d + at + 1, tail);
        write -= joiner.size();
        std::memcpy(d + write, joiner.data(), joiner.size());
        read = at;
    }
}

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
// one of kOneLetterWords; a space that visit() has marked to be joined still
// counts as the space it is. Finds the places where a space or "(" stands
// two bytes before a space 64 at a time (in prose, nearly all of them hold a
// one-letter word), then looks at the letter.
template <class Visit>
void forEachOneLetterWord(std::string_view s, Visit &&visit)
{
    using bytescan::Bytes;
    using bytescan::splat;
    std::size_t q = 0;
    for (; q + 2 + 64 <= s.size(); q += 64) {
        const char *p = s.data() + q;
        std::uint64_t found = bytescan::mask64(p + 2, [](Bytes v) { return v == splat(' '); });
        if (!found)
            continue;
        found &= bytescan::mask64(p, [](Bytes v) {
            return (v == splat(' ')) | (v == splat('(')) | (v == splat(static_cast<unsigned char>(kJoinMark)));
        });
        for (; found; found &= found - 1) {
            const std::size_t at = q + static_cast<std::size_t>(std::countr_zero(found));
            if (oneLetterRank(s[at + 1]) >= 0)
                visit(at);
        }
    }
    for (; q + 2 < s.size(); ++q) {
        if ((s[q] == ' ' || s[q] == '(' || s[q] == kJoinMark) && oneLetterRank(s[q + 1]) >= 0 && s[q + 2] == ' ')
            visit(q);
    }
}

// Whether s[i] ends a word looking back: a space, the last byte of U+00A0,
// or the ";" of "&nbsp;", which stands for a hard space in the program's own
// entity output and in HTML alike.
bool endsWordAt(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == ';')
        return i + 1 >= utf8::kNbspEntity.size() &&
               s.substr(i + 1 - utf8::kNbspEntity.size(), utf8::kNbspEntity.size()) == utf8::kNbspEntity;
    return b == ' ' || (b == 0xA0 && i > 0 && static_cast<unsigned char>(s[i - 1]) == 0xC2);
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
        if (endsWordAt(s, i))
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
    std::size_t joined = 0;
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
        const bool join = !(lead != '(' && previousTrail == q && previousJoined && previousRank <= rank);
        previousTrail = q + 2;
        previousJoined = join;
        previousRank = rank;
        if (join) {
            text[q + 2] = kJoinMark;
            ++joined;
        }
    });
    // The letter at the very start, followed by a space. A byte-order mark
    // (U+FEFF) that programs put before the text they hand over is invisible:
    // the letter after it still opens the text.
    const std::size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    if (text.size() >= start + 2 && oneLetterRank(text[start]) >= 0 && text[start + 1] == ' ') {
        text[start + 1] = kJoinMark;
        ++joined;
    }
    joinMarkedSpaces(text, joined, joiner);
}

void joinAfterNumbers(std::string &text)
{
    std::size_t joined = 0;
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
        if (k + 1 < text.size() && text[k + 1] == ' ') {
            afterDigit = false;
        } else if (k + 1 < text.size() && isDigit(static_cast<unsigned char>(text[k + 1]))) {
            continue;
        } else {
            text[k] = kJoinMark;
            ++joined;
        }
    }
    joinMarkedSpaces(text, joined, utf8::kNbspBytes);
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

bool wordJoinsAllowCutAt(std::string_view text, std::size_t at, bool placeholders)
{
    if (at == 0 || at > text.size() || text[at - 1] != '\n')
        return false;
    const std::string_view rest = text.substr(at);
    // Whatever follows the letter: the hard-space removal before may yet
    // turn it into a space.
    if (rest.starts_with(kByteOrderMark) || (!rest.empty() && oneLetterRank(rest[0]) >= 0))
        return false;
    if (!placeholders)
        return true;
    constexpr std::size_t kMostLookBack = 4096;
    for (std::size_t i = at; i-- > 0 && at - i <= kMostLookBack;) {
        if (endsWordAt(text, i))
            return true;
        if (text[i] == '%' || text[i] == '{')
            return false;
    }
    // The word runs back to the start of the text: nothing before it to hold a
    // mark the word after the cut could see.
    return at <= kMostLookBack;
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
