#pragma once
// Joins judged from the words themselves: one-letter words, numbers and
// placeholders. Each works on a working text and turns chosen spaces into
// hard spaces.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Replaces the single-byte space at each of the ascending byte offsets by
// joiner.
void joinSpacesAt(std::string &text, const std::vector<std::size_t> &spaces, std::string_view joiner);

// Whether the word that ends just before byte offset end of s holds mark.
bool wordBeforeHolds(std::string_view s, std::size_t end, char mark);

// Whether the word that ends just before byte offset end of s is a
// placeholder of an enabled syntax. A word runs back to the nearest U+0020,
// U+00A0 or "&nbsp;"; line breaks and tabs belong to it.
bool placeholderBefore(std::string_view s, std::size_t end, bool varA, bool varB);

// Joins the one-letter words i w u a z o I W U A Z O to the next word: after a
// space or "(", when a space follows. In a run of such words the letters are
// taken in that order, and a space that has become the joiner cannot lead the
// next word. The letter that opens the text (after a leading U+FEFF, if
// any) is joined last.
void joinOneLetterWords(std::string &text, std::string_view joiner);

// A space after a digit becomes U+00A0, unless a digit or a second space
// follows it.
void joinAfterNumbers(std::string &text);

// A space after a placeholder becomes U+00A0.
void joinAfterPlaceholders(std::string &text, bool varA, bool varB);

// Whether the joins above give the same result on the text before byte
// offset at and on the text from at on as on the whole, where a line begins
// at at (the byte before is a line feed): the text from at on must not open
// with U+FEFF or with one of the one-letter words' letters, which the rule
// for the text's first letter would join there and, with placeholders on,
// the word before at must
// hold neither "%" nor "{", as the word of the first space after at runs back
// into it. Looks back at most 4 KiB for the start of that word; false when
// it is longer.
bool wordJoinsAllowCutAt(std::string_view text, std::size_t at, bool placeholders);

} // namespace engine
