#pragma once
// String operations of the engine.
#include <cstddef>
#include <optional>
#include <cstring>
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

struct Edit {
    std::size_t pos;    // byte offset
    std::size_t length; // bytes replaced
    std::string_view replacement;
};

// Applies count edits, edit(0) to edit(count - 1), at ascending,
// non-overlapping byte ranges. Works in place when no edit shrinks the text
// (filled from the back) or none grows it (filled from the front).
template <class EditAt>
void applyEdits(std::string &s, std::size_t count, EditAt &&edit);

// Replaces the length bytes at each of the ascending, non-overlapping byte
// offsets by replacement.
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

template <class EditAt>
void applyEdits(std::string &s, std::size_t count, EditAt &&edit)
{
    bool grows = false, shrinks = false;
    std::size_t newSize = s.size();
    for (std::size_t k = 0; k < count; ++k) {
        const Edit e = edit(k);
        grows = grows || e.replacement.size() > e.length;
        shrinks = shrinks || e.replacement.size() < e.length;
        newSize = newSize - e.length + e.replacement.size();
    }
    const std::size_t oldSize = s.size();
    if (!grows) {
        char *d = s.data();
        std::size_t write = count ? edit(0).pos : 0;
        for (std::size_t k = 0; k < count; ++k) {
            const Edit e = edit(k);
            std::memcpy(d + write, e.replacement.data(), e.replacement.size());
            write += e.replacement.size();
            const std::size_t to = k + 1 < count ? edit(k + 1).pos : oldSize;
            std::memmove(d + write, d + e.pos + e.length, to - e.pos - e.length);
            write += to - e.pos - e.length;
        }
        s.resize(newSize);
    } else if (!shrinks) {
        s.resize(newSize);
        char *d = s.data();
        std::size_t readEnd = oldSize;
        std::size_t write = newSize;
        for (std::size_t k = count; k-- > 0;) {
            const Edit e = edit(k);
            const std::size_t tail = readEnd - (e.pos + e.length);
            write -= tail;
            std::memmove(d + write, d + e.pos + e.length, tail);
            write -= e.replacement.size();
            std::memcpy(d + write, e.replacement.data(), e.replacement.size());
            readEnd = e.pos;
        }
    } else {
        std::string out;
        out.reserve(newSize);
        std::size_t copied = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const Edit e = edit(k);
            out.append(s, copied, e.pos - copied);
            out.append(e.replacement);
            copied = e.pos + e.length;
        }
        out.append(s, copied, std::string::npos);
        s.swap(out);
    }
}

} // namespace engine
