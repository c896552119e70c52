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

// Records the tags of one call in state, each content in stagi and a new
// 45-letter filler in stidy, in text order: after the entries state holds, or
// afresh, as if both lists were emptied first. Afresh, the old entries are
// written over (their strings are reused, not made again), and those not
// written over are dropped when the recorder goes, by an exception too.
//
// The fillers come from random, one call for each; an empty source stands
// for the default one, whose letters are drawn for many fillers at a time.
class TagRecorder {
public:
    enum class Start { afterEntries, afresh };
    TagRecorder(State &state, Start start, const RandomLetters &random);
    ~TagRecorder();
    TagRecorder(const TagRecorder &) = delete;
    TagRecorder &operator=(const TagRecorder &) = delete;

    // Records content and answers its filler.
    const std::string &record(std::string_view content);

private:
    void drawFiller(std::string &into);

    State &state_;
    std::size_t contents_; // entries of stagi written, the first ones kept
    std::size_t fillers_;  // entries of stidy written, the first ones kept
    const RandomLetters &random_;
    std::string drawn_;     // letters of the default source not handed out yet
    std::size_t used_ = 0;  // of drawn_
    std::size_t batch_ = 1; // fillers in the next draw; grows up to a limit
};

} // namespace engine
