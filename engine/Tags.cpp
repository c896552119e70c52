/*
 * Swaps tag contents in a text for fillers and back. prepareStripTags keeps each "<" and ">",
 * records the content in the call's TagRecord and writes that index's filler in its place.
 * prepareUnstripTags reads the contents in the same order and puts each one where its filler is
 * found, ignoring case. Fillers are rebuilt from the record's seed and index, so both calls must
 * see the same, unchanged record.
 */
#include "engine/Tags.h"

#include "engine/Engine.h"
#include "engine/StringOps.h"

#include <algorithm>

namespace engine {

namespace {
// Letters asked of the random source for a record's seed: 26^13 is close to
// 2^61.
constexpr std::int64_t kSeedLetters = 13;
} // namespace

void TagRecord::clear()
{
    // Swapping with an empty string gives the capacity back, which clear() alone would keep.
    std::string().swap(contents_);
    count_ = 0;
}

void TagRecord::add(std::string_view content, const RandomLetters &random)
{
    if (count_ == 0) {
        const std::string letters = random ? random(kSeedLetters) : randomLetters(kSeedLetters);
        seed_ = 0;
        // Each letter folds in as seed * 257 + byte, wrapping in 64 bits.
        for (const char c : letters)
            seed_ = seed_ * 257 + static_cast<unsigned char>(c);
    }
    // Room first, so that the record never holds half an entry.
    const std::size_t needed = contents_.size() + content.size() + 1;
    if (needed > contents_.capacity())
        contents_.reserve(std::max(needed, 2 * contents_.capacity()));
    contents_.append(content);
    contents_ += '>';
    ++count_;
}

void TagRecord::reserve(std::size_t entries, std::size_t bytes)
{
    // entries counts the ">" that ends each entry.
    contents_.reserve(contents_.size() + entries + bytes);
}

std::string_view TagRecord::nextContent(std::size_t &offset) const
{
    // offset must be where a content begins; a content never holds ">", as forEachTag cuts at the
    // first one.
    const std::size_t end = contents_.find('>', offset);
    const std::string_view content(contents_.data() + offset, end - offset);
    offset = end + 1;
    return content;
}

void TagRecord::appendFiller(std::string &out, std::size_t i) const
{
    const std::size_t at = out.size();
    out.resize(at + kFillerLength);
    fillKeyedLetters(seed_ + i, out.data() + at, kFillerLength);
}

std::vector<std::string> TagRecord::stagi() const
{
    std::vector<std::string> out;
    out.reserve(count_);
    for (std::size_t offset = 0; out.size() < count_;)
        out.emplace_back(nextContent(offset));
    return out;
}

std::vector<std::string> TagRecord::stidy() const
{
    std::vector<std::string> out(count_);
    for (std::size_t i = 0; i < count_; ++i)
        appendFiller(out[i], i);
    return out;
}

std::string prepareStripTags(std::string_view text, State &state, const RandomLetters &random)
{
    std::string out;
    out.reserve(text.size());
    TagRecord &tags = state.tags;
    forEachTag(
        text, [&](std::string_view piece) { out.append(piece); },
        [&](std::string_view content) {
            tags.add(content, random);
            tags.appendFiller(out, tags.size() - 1);
        });
    return out;
}

std::string prepareUnstripTags(std::string_view text, const State &state)
{
    // Fillers stand in the text in the order they were made, so each one is
    // looked for after the place of the one before; only a filler that is not
    // there is looked for in the whole text.
    const TagRecord &tags = state.tags;
    std::string done;
    std::string rest(text);
    std::size_t restFrom = 0;
    std::size_t contentAt = 0;
    std::string filler;
    done.reserve(text.size());
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const std::string_view content = tags.nextContent(contentAt);
        filler.clear();
        tags.appendFiller(filler, i);
        if (auto hit = findIgnoringCase(rest, filler, restFrom)) {
            done.append(rest, restFrom, hit->pos - restFrom);
            done.append(content);
            restFrom = hit->pos + hit->length;
            continue;
        }
        // Out-of-order example: fillers F0, F1 in "<F1>x<F0>". F0 is found at 6, so done becomes
        // "<F1>x<" plus content 0. F1 is then missing after it, so the whole text is searched, F1
        // is found at 1, and done restarts as "<" plus content 1. A filler found nowhere drops its
        // content.
        std::string whole = done + rest.substr(restFrom);
        if (auto hit = findIgnoringCase(whole, filler)) {
            done = whole.substr(0, hit->pos);
            done.append(content);
            rest = whole.substr(hit->pos + hit->length);
            restFrom = 0;
        }
    }
    done.append(rest, restFrom, std::string::npos);
    return done;
}

} // namespace engine
