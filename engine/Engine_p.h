#pragma once
// For the engine's tests only.
#include "engine/Engine.h"

#include <cstddef>

namespace engine::detail {

// How a long text's conversion is shared among threads: in at most pieces
// pieces, none shorter than leastBytes.
struct Split {
    unsigned pieces = 1;
    std::size_t leastBytes = 0;
};

// The sharing zepnijZnaki uses: a piece for the caller and one for each
// worker of the shared pool.
Split defaultSplit();

// zepnijZnaki, with the passes after the replacement pairs run on pieces of
// the text at once, cut as split allows where that leaves the result the
// same. Sets *pieces to the number of pieces converted.
std::string zepnijZnaki(std::string_view text, const Options &options, State &state, const RandomLetters &random,
                        std::size_t mostBytes, Split split, std::size_t *pieces = nullptr);

} // namespace engine::detail
