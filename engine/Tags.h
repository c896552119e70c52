#pragma once
#include "engine/Options.h"
#include "engine/RandomLetters.h"

#include <cstddef>
#include <string>
#include <string_view>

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

// Records one tag content in state with a new filler of 45 letters and
// answers the filler.
const std::string &recordTag(State &state, std::string_view content, const RandomLetters &random);

} // namespace engine
