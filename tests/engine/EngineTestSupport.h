#pragma once
// Helpers shared by the engine tests.
#include "engine/Engine.h"

#include <string>
#include <string_view>

namespace enginetest {

// Test texts are written with "␣" for U+00A0 and "¬" for U+2011.
inline std::string T(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s.substr(i, 3) == "␣") {
            out += "\xC2\xA0";
            i += 3;
        } else if (s.substr(i, 2) == "¬") {
            out += "\xE2\x80\x91";
            i += 2;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// A source of letters that makes every filler the same letter.
inline engine::RandomLetters sameLetter(char c)
{
    return [c](std::int64_t n) { return std::string(n > 0 ? static_cast<std::size_t>(n) : 0, c); };
}

inline std::string run(std::string_view text, const engine::Options &options,
                       const engine::RandomLetters &random = sameLetter('a'))
{
    engine::State state;
    return engine::zepnijZnaki(text, options, state, random);
}

inline std::string run(std::string_view text, const engine::Options &options, engine::State &state,
                       const engine::RandomLetters &random = sameLetter('a'))
{
    return engine::zepnijZnaki(text, options, state, random);
}

} // namespace enginetest
