#pragma once

namespace engine {

// Unicode simple case folding of one code point ("Ł" -> "ł", "K" -> "k");
// code points above U+10FFFF are returned as they are.
char32_t foldCase(char32_t c);

} // namespace engine
