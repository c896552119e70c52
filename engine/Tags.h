#pragma once
#include "engine/RandomLetters.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Walks the tags of text: a tag content is what lies between a "<" and the
// next ">" (it may hold line ends and further "<"); a "<" with no ">" after
// it is plain text, and so is every later "<". Calls onText for the text
// around the contents (each piece ends with its tag's "<", the next one
// begins with the ">") and onTag for each content, in text order.
template <class OnText, class OnTag>
void forEachTag(std::string_view text, OnText &&onText, OnTag &&onTag)
{
    std::size_t copied = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t open = text.find('<', from);
        if (open == std::string_view::npos)
            break;
        const std::size_t close = text.find('>', open + 1);
        if (close == std::string_view::npos)
            break; // no later "<" can have a ">" either
        onText(text.substr(copied, open + 1 - copied));
        onTag(text.substr(open + 1, close - open - 1));
        copied = close;
        from = close + 1;
    }
    onText(text.substr(copied));
}

// The tags of one call: their contents in text order, and the 45-letter
// filler that stands for each (same index).
//
// Kept small, as a record of millions of tags must be: the contents lie in
// one string, each followed by the ">" that no content holds, and the fillers
// are not kept at all. They are spelled when read from the record's seed and
// their index, so every read of filler i gives the same letters, those that
// were put in a text for it.
class TagRecord {
public:
    static constexpr std::size_t kFillerLength = 45;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The bytes of all contents together.
    std::size_t contentBytes() const { return contents_.size() - count_; }

    // Empties the record and gives its memory back.
    void clear();
    // Appends content. The first entry of an empty record asks random for the
    // letters that seed the fillers (an empty source stands for
    // randomLetters); later ones keep that seed.
    void add(std::string_view content, const RandomLetters &random);
    // Makes room for that many more entries with that many bytes of contents.
    void reserve(std::size_t entries, std::size_t bytes);

    // The content that begins at offset (0 for the first) in the record; moves
    // offset on to the next one. Reads the contents in order.
    std::string_view nextContent(std::size_t &offset) const;
    // Appends filler i (i < size()).
    void appendFiller(std::string &out, std::size_t i) const;

    // The contents and the fillers as lists.
    std::vector<std::string> stagi() const;
    std::vector<std::string> stidy() const;

private:
    std::string contents_;
    std::size_t count_ = 0;
    std::uint64_t seed_ = 0;
};

} // namespace engine
