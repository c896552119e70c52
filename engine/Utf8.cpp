#include "engine/Utf8.h"

#include "engine/ByteScan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace engine::utf8 {

std::size_t validLongerLength(std::string_view s, std::size_t i)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const auto isCont = [&](std::size_t k) { return i + k < s.size() && (at(k) & 0xC0) == 0x80; };
    const unsigned char b = at(0);
    if (b >= 0xE0 && b <= 0xEF) {
        if (!isCont(1) || !isCont(2))
            return 0;
        if ((b == 0xE0 && at(1) < 0xA0) || (b == 0xED && at(1) > 0x9F))
            return 0; // overlong, or a surrogate
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!isCont(1) || !isCont(2) || !isCont(3))
            return 0;
        if ((b == 0xF0 && at(1) < 0x90) || (b == 0xF4 && at(1) > 0x8F))
            return 0; // overlong, or above U+10FFFF
        return 4;
    }
    return 0;
}

namespace {

// How many bytes from p on are whole characters of one or two bytes, all well
// formed (as most of a Polish text is): 64, or 65 when a character begins at
// the last of the 64 bytes (the byte after them is then looked at only when
// mayReadOneMore); 0 when the 64 bytes are not all such characters. One look
// at each 16 bytes.
std::size_t shortCharactersAt(const char *p, bool mayReadOneMore)
{
    using bytescan::Bytes;
    using bytescan::splat;
    std::uint64_t leads = 0, twoByteLeads = 0, continuations = 0;
#pragma GCC unroll 4
    for (int part = 0; part < 4; ++part) {
        Bytes v;
        std::memcpy(&v, p + 16 * part, 16);
        const std::uint64_t high = bytescan::topBits(v);
        const std::uint64_t continuation = bytescan::topBits((v & splat(0xC0)) == splat(0x80));
        // C2 to DF: the leads of well-formed two-byte characters.
        const std::uint64_t twoByteLead = bytescan::topBits(static_cast<Bytes>(v - splat(0xC2)) < splat(0x1E));
        leads |= (high & ~continuation) << (16 * part);
        twoByteLeads |= twoByteLead << (16 * part);
        continuations |= continuation << (16 * part);
    }
    // Every lead begins a two-byte character and is followed by a
    // continuation, and each continuation follows a lead.
    if (leads != twoByteLeads || (leads << 1) != continuations)
        return 0;
    if (!(leads >> 63))
        return 64;
    return mayReadOneMore && (static_cast<unsigned char>(p[64]) & 0xC0) == 0x80 ? 65 : 0;
}

// Calls onInvalid(i) for each byte s[i] that begins no valid sequence, in
// order.
template <class OnInvalid>
void forEachInvalidByte(std::string_view s, OnInvalid &&onInvalid)
{
    constexpr std::size_t kBlock = 64;
    std::size_t i = 0;
    while (i < s.size()) {
        if (i + kBlock <= s.size()) {
            if (const std::size_t whole = shortCharactersAt(s.data() + i, i + kBlock < s.size())) {
                i += whole;
                continue;
            }
        }
        // Character by character to the end of the block.
        for (const std::size_t blockEnd = std::min(i + kBlock, s.size()); i < blockEnd;) {
            const std::size_t length = validLength(s, i);
            if (!length)
                onInvalid(i);
            i += length ? length : 1;
        }
    }
}

} // namespace

bool isValid(std::string_view s)
{
    bool valid = true;
    forEachInvalidByte(s, [&](std::size_t) { valid = false; });
    return valid;
}

void appendEscaped(std::string &out, std::string_view s)
{
    std::size_t runStart = 0;
    forEachInvalidByte(s, [&](std::size_t i) {
        out.append(s.data() + runStart, i - runStart);
        append(out, kRawByteBase + static_cast<unsigned char>(s[i]));
        runStart = i + 1;
    });
    out.append(s.data() + runStart, s.size() - runStart);
}

std::string escaped(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    appendEscaped(out, s);
    return out;
}

void append(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t decodeRaw(std::string_view s, std::size_t i, std::size_t &length)
{
    if (validLength(s, i))
        return decode(s, i, length);
    length = 1;
    return kRawByteBase + static_cast<unsigned char>(s[i]);
}

} // namespace engine::utf8
