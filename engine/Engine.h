#pragma once
// The text engine: prepares Polish text for typesetting. Plain C++ on UTF-8
// strings; the application object wraps these functions and keeps the State.
#include "engine/Options.h"
#include "engine/RandomLetters.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// The most bytes the replacement pairs may make of a text of inputBytes
// bytes: sixteen times as many and 1 MB more, but never more than 256 MB.
constexpr std::size_t replacementLimit(std::size_t inputBytes)
{
    constexpr std::size_t kMost = std::size_t{256} << 20;
    return inputBytes >= kMost / 16 ? kMost : std::min(16 * inputBytes + (std::size_t{1} << 20), kMost);
}

// Raised when a replacement pair would make the text longer than
// replacementLimit allows, as pairs that each act on the result of those
// before them can ("a" -> "aa" forty times over). Names the pair by its index
// in the lists and as written there.
class RunawayReplacement : public std::length_error {
public:
    RunawayReplacement(std::size_t pair, std::string source, std::string target)
        : std::length_error("the replacement pairs make the text grow without end"), pair(pair),
          source(std::move(source)), target(std::move(target))
    {
    }

    std::size_t pair;
    std::string source, target;
};

// Raised when the result would be longer than the most bytes the caller can
// take (mostBytes of zepnijZnaki), as soon as a pass has made that certain:
// once no pass that may shorten the text is left to run, a working text whose
// result is already too long can only grow.
class ResultTooLarge : public std::length_error {
public:
    explicit ResultTooLarge(std::size_t most) : std::length_error("the result would be too long"), most(most) {}

    std::size_t most;
};

// Runs the passes in their fixed order, each when its switch is on: tag
// protection, replacement pairs, hard-space removal, non-breaking hyphens,
// then (under the master switch) phrases, one-letter words, numbers and
// placeholders, then entity output and tag restoring. Sets state.łącznik to
// U+00A0; with ignoreHTML on, empties state.tags and fills it afresh. Takes any text; raises RunawayReplacement when the
// replacement pairs would make the text grow past replacementLimit (the
// state then holds this call's tags, as after a conversion), and nothing else
// of its own: what the random source or an allocation raises goes on to the
// caller.
//
// Tag contents come back exactly as they were, whatever the pairs and lists
// hold, and the result does not depend on the random letters: text masked by
// a hit or standing for a tag is never matched again.
//
// Input that is not valid UTF-8: every byte that begins no valid sequence is
// kept as it is, in its place, and counts as one character that matches only
// the same byte in a pair or list entry.
//
// A source given is asked once, at the first tag, for the letters that seed
// the tag fillers; the default, an empty source, stands for randomLetters.
//
// A result longer than mostBytes bytes is never made: the call raises
// ResultTooLarge instead, after the first pass that makes it certain.
//
// A long text is cut where lines begin and its pieces converted on a few
// threads at once, wherever that gives the same result.
std::string zepnijZnaki(std::string_view text, const Options &options, State &state, const RandomLetters &random = {},
                        std::size_t mostBytes = std::size_t(-1));

// True when the first character of c is a digit 0..9; false for "".
bool isNumber(std::string_view c);

// True when the characters before the 0-based character index n (a space)
// end a placeholder of a syntax that options.varA / options.varB enable:
// "%" syntax: the word before the space holds a "%" and does not end with one;
// "{}" syntax: the word before the space ends with "}" and holds a "{".
// A word runs back to the nearest U+0020, U+00A0 or "&nbsp;".
bool isVariableBefore(std::string_view text, std::int64_t n, const Options &options);

// Takes each tag content out of text: appends it to state.tags and puts its
// filler of 45 letters in its place. The brackets stay. A text without tags
// comes back unchanged. An empty record asks random as zepnijZnaki does.
std::string prepareStripTags(std::string_view text, State &state, const RandomLetters &random = {});

// Puts each tag content of state.tags back in place of its filler (letter
// case ignored in the search); a filler that cannot be found is skipped.
std::string prepareUnstripTags(std::string_view text, const State &state);

} // namespace engine
