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

// Hands out the 45-letter tag fillers of one call, in order. A source given
// is asked once for each filler; an empty one stands for the default source,
// whose letters are drawn for many fillers at a time.
class Fillers {
public:
    explicit Fillers(const RandomLetters &random) : random_(random) {}
    std::string next();

private:
    const RandomLetters &random_;
    std::string drawn_;     // letters of the default source not handed out yet
    std::size_t used_ = 0;  // of drawn_
    std::size_t batch_ = 1; // fillers in the next draw; grows up to a limit
};

// Records one tag content in state with the next filler and answers the
// filler.
const std::string &recordTag(State &state, std::string_view content, Fillers &fillers);

} // namespace engine
