#pragma once
// String operations of the engine.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Replaces every occurrence of find in s, comparing bytes exactly, in one
// left-to-right scan: the search resumes after the bytes replaced, so
// occurrences never overlap and a replacement is never looked at again.
// An empty find changes nothing. Answers whether anything was replaced.
bool replaceAllB(std::string &s, std::string_view find, std::string_view replacement);

// The same, but replaces only the occurrences at whose byte offset
// accept(s, offset) answers true.
template <class Accept>
bool replaceAllIf(std::string &s, std::string_view find, std::string_view replacement, Accept &&accept);

struct Match {
    std::size_t pos;    // byte offset
    std::size_t length; // bytes (may differ from the needle's: "K" matches "k")
};

// The first occurrence of needle in hay at or after byte offset from,
// character by character with letter case ignored (simple case folding).
// A byte that begins no valid UTF-8 sequence is a character of its own and
// matches only the same byte. An empty needle is never found.
std::optional<Match> findIgnoringCase(std::string_view hay, std::string_view needle, std::size_t from = 0);

// Replaces the length bytes at each of the ascending, non-overlapping byte
// offsets by replacement, in place: a growing text is filled from the back,
// a shrinking one from the front.
void replaceAt(std::string &s, const std::vector<std::size_t> &positions, std::size_t length,
               std::string_view replacement);

namespace detail {
std::size_t findBytes(std::string_view s, std::string_view find, std::size_t from);
}

template <class Accept>
bool replaceAllIf(std::string &s, std::string_view find, std::string_view replacement, Accept &&accept)
{
    if (find.empty())
        return false;
    std::vector<std::size_t> positions;
    for (std::size_t pos = detail::findBytes(s, find, 0); pos != std::string::npos;
         pos = detail::findBytes(s, find, pos + find.size())) {
        if (accept(std::string_view(s), pos))
            positions.push_back(pos);
    }
    replaceAt(s, positions, find.size(), replacement);
    return !positions.empty();
}

} // namespace engine
