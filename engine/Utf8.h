#pragma once
// UTF-8 helpers. Inside the engine the working text is UTF-8 in which a few
// code points above U+10FFFF stand for what is not text: a protected tag
// content, and each byte of the input that belongs to no valid UTF-8
// sequence. They are written in the UTF-8 bit pattern (four bytes, lead F4),
// so byte-wise searches still only ever match whole characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine::utf8 {

inline constexpr char32_t kNbsp = 0x00A0;
inline constexpr char32_t kNbHyphen = 0x2011;
inline constexpr char32_t kTagMark = 0x110001;
inline constexpr char32_t kRawByteBase = 0x110000; // + the byte (0x80..0xFF)
inline constexpr std::string_view kNbspBytes = "\xC2\xA0";
// The hard space as the entity output writes it.
inline constexpr std::string_view kNbspEntity = "&nbsp;";
inline constexpr std::string_view kNbHyphenBytes = "\xE2\x80\x91";

inline bool isRawByte(char32_t c)
{
    return c >= kRawByteBase + 0x80 && c <= kRawByteBase + 0xFF;
}

// Length of the valid UTF-8 sequence that begins at s[i]; 0 when the byte
// there begins none (stray continuation, overlong form, surrogate, > U+10FFFF,
// cut short).
std::size_t validLongerLength(std::string_view s, std::size_t i);
inline std::size_t validLength(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF) // the two-byte letters of Polish
        return i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80 ? 2 : 0;
    return validLongerLength(s, i);
}

// Whether s is valid UTF-8 throughout.
bool isValid(std::string_view s);

// Appends s, writing every byte that belongs to no valid sequence as its
// stand-in character.
void appendEscaped(std::string &out, std::string_view s);
std::string escaped(std::string_view s);

// Appends the code point (up to 0x1FFFFF) in the UTF-8 bit pattern.
void append(std::string &out, char32_t c);

// The character at s[i] of a working text (well formed by construction) and
// its length in bytes.
inline char32_t decode(std::string_view s, std::size_t i, std::size_t &length)
{
    const auto b = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    if (b < 0x80) {
        length = 1;
        return b;
    }
    if (b < 0xE0) {
        length = 2;
        return (static_cast<char32_t>(b & 0x1F) << 6) | cont(1);
    }
    if (b < 0xF0) {
        length = 3;
        return (static_cast<char32_t>(b & 0x0F) << 12) | (cont(1) << 6) | cont(2);
    }
    length = 4;
    return (static_cast<char32_t>(b & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
}

// The character at s[i] of any byte string: a byte that begins no valid
// sequence is one character, its stand-in.
char32_t decodeRaw(std::string_view s, std::size_t i, std::size_t &length);

} // namespace engine::utf8
