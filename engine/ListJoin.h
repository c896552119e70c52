#pragma once
#include <string>
#include <vector>

namespace engine {

enum class ListKind {
    hyphenTerms, // "Wi-Fi": the hyphens of a found term become U+2011
    phrases,     // "Apple Watch": the spaces of a found phrase become U+00A0
};

// Finds every occurrence of each entry of list in text, letter case ignored
// and with no test of word boundaries, and converts it. Hard spaces (and, for
// terms, non-breaking hyphens) of the text are found as their plain forms, so
// text converted before is found again. Entries are taken in list order; a
// stretch converted by one entry, and a protected tag, are never matched
// again in the same pass. With takeListCase the text at a hit takes the
// entry's characters, otherwise it keeps its own.
//
// With entitiesAreHardSpaces (the program writes hard spaces as "&nbsp;"),
// each "&nbsp;" of the text is a hard space too: found as one space and never
// as letters in which an entry could be found, so that the program's own
// result is read as the text it was made from. An "&nbsp;" of an entry then
// stands for U+00A0 as well. At a hit that takes the entry's characters, the
// entity becomes the character of the entry; otherwise the length of the text
// in characters never changes.
void joinListEntries(std::string &text, const std::vector<std::string> &list, bool takeListCase, ListKind kind,
                     bool entitiesAreHardSpaces);

} // namespace engine
