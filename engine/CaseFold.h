#pragma once

namespace engine {

char32_t foldCaseBeyondAscii(char32_t c);

// Unicode simple case folding of one code point ("Ł" -> "ł", "K" -> "k");
// code points above U+10FFFF are returned as they are.
inline char32_t foldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return foldCaseBeyondAscii(c);
}

} // namespace engine
