/*
 * Byte search with memmem, replacement of fixed-length ranges through applyEdits, replace-all
 * through replaceAllIf with an accept-all predicate, and a case-folding search that folds the
 * needle once and compares it character by character.
 */
#include "engine/StringOps.h"

#include "engine/CaseFold.h"
#include "engine/Utf8.h"

#include <cstring>
#include <vector>

namespace engine {

namespace detail {
std::size_t findBytes(std::string_view s, std::string_view find, std::size_t from)
{
    // Checked before memmem so that s.size() - from cannot wrap around.
    if (from > s.size() || s.size() - from < find.size())
        return std::string::npos;
    const void *hit = memmem(s.data() + from, s.size() - from, find.data(), find.size());
    return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - s.data()) : std::string::npos;
}
} // namespace detail

void replaceAt(std::string &s, const std::vector<std::size_t> &positions, std::size_t length,
               std::string_view replacement)
{
    applyEdits(s, positions.size(), [&](std::size_t k) { return Edit{positions[k], length, replacement}; });
}

bool replaceAllB(std::string &s, std::string_view find, std::string_view replacement)
{
    return replaceAllIf(s, find, replacement, [](std::string_view, std::size_t) { return true; });
}

std::optional<Match> findIgnoringCase(std::string_view hay, std::string_view needle, std::size_t from)
{
    std::vector<char32_t> folded;
    for (std::size_t i = 0, length = 0; i < needle.size(); i += length)
        folded.push_back(foldCase(utf8::decodeRaw(needle, i, length)));
    if (folded.empty())
        return std::nullopt;
    for (std::size_t start = from; start < hay.size();) {
        std::size_t first = 0;
        // first is the byte length of the character at start, so a failed start moves on by a
        // whole character and starts stay on character boundaries.
        utf8::decodeRaw(hay, start, first);
        std::size_t i = start;
        std::size_t k = 0;
        // Running out of hay leaves k short of folded.size(), so a needle cut off at the end is no
        // match.
        for (std::size_t length = 0; k < folded.size() && i < hay.size(); ++k, i += length) {
            if (foldCase(utf8::decodeRaw(hay, i, length)) != folded[k])
                break;
        }
        // The length is counted in hay bytes up to i.
        if (k == folded.size())
            return Match{start, i - start};
        start += first;
    }
    return std::nullopt;
}

} // namespace engine
