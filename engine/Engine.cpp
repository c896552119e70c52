#include "engine/Engine.h"
#include "engine/Engine_p.h"

#include "engine/ListJoin.h"
#include "engine/StringOps.h"
#include "engine/Tags.h"
#include "engine/Utf8.h"
#include "engine/WordJoins.h"
#include "engine/WorkerPool.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

namespace {

using utf8::kNbspBytes;
using utf8::kNbspEntity;

// The letters after which alone hard spaces are removed on request.
constexpr std::u32string_view kOgonki = U"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";

// The text given, as a working text: invalid bytes as their stand-ins and,
// when tags are protected, each tag content as one tag mark.
std::string workingText(std::string_view text, bool protectTags, State &state, const RandomLetters &random)
{
    std::string working;
    // Room for the hard spaces the joins put in, so they can work in place.
    const auto reserveFor = [&](std::size_t bytes) { working.reserve(bytes + bytes / 8 + 64); };
    if (!protectTags) {
        reserveFor(text.size());
        utf8::appendEscaped(working, text);
        return working;
    }
    // The record starts empty. A count first, so that neither the record nor
    // the working text grows by steps: a text of nothing but "<>" is three
    // times as long with its tag marks.
    TagRecord &tags = state.tags;
    tags.clear();
    std::size_t count = 0, contentBytes = 0;
    forEachTag(
        text, [](std::string_view) {},
        [&](std::string_view content) {
            ++count;
            contentBytes += content.size();
        });
    tags.reserve(count, contentBytes);
    const std::size_t markBytes = 4;
    reserveFor(std::max(text.size(), text.size() - contentBytes + count * markBytes));
    // Cut at "<" and ">", valid UTF-8 stays valid: then no piece needs a look.
    const bool valid = utf8::isValid(text);
    forEachTag(
        text,
        [&](std::string_view piece) {
            if (valid)
                working.append(piece);
            else
                utf8::appendEscaped(working, piece);
        },
        [&](std::string_view content) {
            tags.add(content, random);
            utf8::append(working, utf8::kTagMark);
        });
    return working;
}

// Calls onText(from, length) for the stretches of the working text between
// stand-ins, onTag() for each tag mark and onRawByte(byte) for the stand-in of
// each input byte, in order.
template <class OnText, class OnTag, class OnRawByte>
void forEachStandIn(std::string_view working, OnText &&onText, OnTag &&onTag, OnRawByte &&onRawByte)
{
    std::size_t copied = 0;
    // Every stand-in begins with the byte F4.
    for (const char *at;
         (at = static_cast<const char *>(std::memchr(working.data() + copied, '\xF4', working.size() - copied)));) {
        const auto pos = static_cast<std::size_t>(at - working.data());
        std::size_t length = 0;
        const char32_t c = utf8::decode(working, pos, length);
        if (c < utf8::kRawByteBase) {
            onText(copied, pos + length - copied);
        } else {
            onText(copied, pos - copied);
            if (c == utf8::kTagMark)
                onTag();
            else if (utf8::isRawByte(c))
                onRawByte(static_cast<char>(c - utf8::kRawByteBase));
        }
        copied = pos + length;
    }
    onText(copied, working.size() - copied);
}

// The length of the result the working text makes: stand-ins back to their
// bytes, tag marks back to the contents of tags.
std::size_t resultSize(std::string_view working, const TagRecord *tags)
{
    std::size_t size = tags ? tags->contentBytes() : 0;
    forEachStandIn(
        working, [&](std::size_t, std::size_t length) { size += length; }, [] {}, [&](char) { ++size; });
    return size;
}

// Raises ResultTooLarge when the result of the working text would pass most
// bytes.
void requireFits(std::string_view working, const TagRecord *tags, std::size_t most)
{
    // Every stand-in gives back fewer bytes than it takes, and the tag marks
    // give back the contents once: without a scan while that bound fits.
    const std::size_t contents = tags ? tags->contentBytes() : 0;
    if (working.size() <= most && contents <= most - working.size())
        return;
    if (resultSize(working, tags) > most)
        throw ResultTooLarge(most);
}

// The working text as the result: stand-ins back to their bytes, tag marks
// back to the contents of tags, in order.
std::string resultText(std::string &&working, const TagRecord *tags)
{
    if (!std::memchr(working.data(), '\xF4', working.size()))
        return std::move(working); // nothing stands in for anything
    // Measured first: the result of a text of many tags can be far shorter or
    // longer than the working text.
    std::string out;
    out.reserve(resultSize(working, tags));
    std::size_t contentAt = 0;
    std::size_t tagsLeft = tags ? tags->size() : 0;
    forEachStandIn(
        working, [&](std::size_t from, std::size_t length) { out.append(working, from, length); },
        [&] {
            if (tagsLeft) {
                --tagsLeft;
                out.append(tags->nextContent(contentAt));
            }
        },
        [&](char byte) { out += byte; });
    return out;
}

// A hashed set of the 4-byte sequences of a text. It may hold more than the
// text has but never less, so a string with a sequence it lacks cannot occur
// in the text. Lets the replacement pairs pass over the many sources that a
// text does not hold without a scan each.
class GramFilter {
public:
    explicit GramFilter(std::string_view text)
    {
        std::size_t bits = std::size_t{1} << 15;
        while (bits < (std::size_t{1} << 25) && bits < text.size() * 2)
            bits <<= 1;
        shift_ = 64 - static_cast<unsigned>(std::countr_zero(bits));
        bits_.assign(bits / 64, 0);
        add(text);
    }

    // Adds the sequences that the bytes [from, from + length) of text now take
    // part in, after a change there.
    void addAround(std::string_view text, std::size_t from, std::size_t length)
    {
        const std::size_t begin = from >= 3 ? from - 3 : 0;
        add(text.substr(begin, from + length + 3 - begin));
    }

    bool mayContain(std::string_view s) const
    {
        bool all = true;
        forEachGram(s, [&](std::size_t slot) { all = all && (bits_[slot / 64] >> (slot % 64) & 1); });
        return all;
    }

private:
    void add(std::string_view s)
    {
        forEachGram(s, [&](std::size_t slot) { bits_[slot / 64] |= std::uint64_t{1} << (slot % 64); });
    }

    template <class Visit>
    void forEachGram(std::string_view s, Visit &&visit) const
    {
        std::uint32_t gram = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            gram = gram << 8 | static_cast<unsigned char>(s[i]);
            if (i >= 3)
                visit(static_cast<std::size_t>((gram * 0x9E3779B97F4A7C15ULL) >> shift_));
        }
    }

    unsigned shift_ = 0;
    std::vector<std::uint64_t> bits_;
};

void applyReplacementPairs(std::string &text, const Options &options, std::size_t limit)
{
    // The pairs act in list order, each on the result of those before it.
    std::optional<GramFilter> filter;
    std::vector<std::size_t> found;
    for (std::size_t j = 0; j < options.modifySource.size(); ++j) {
        const std::string &source = options.modifySource[j];
        if (source.empty() || j >= options.modifyTarget.size() || options.modifyTarget[j].empty())
            continue;
        const std::string find = utf8::escaped(source);
        if (!filter)
            filter.emplace(text);
        if (!filter->mayContain(find))
            continue;
        const std::string target = utf8::escaped(options.modifyTarget[j]);
        const std::size_t growth = target.size() > find.size() ? target.size() - find.size() : 0;
        const std::size_t size = text.size();
        found.clear();
        replaceAllIf(text, find, target, [&](std::string_view, std::size_t at) {
            // Stops before the text would pass the limit.
            if (growth && size + (found.size() + 1) * growth > limit)
                throw RunawayReplacement(j, source, options.modifyTarget[j]);
            found.push_back(at);
            return true;
        });
        // The k-th replacement now stands k times the change in length
        // further on.
        for (std::size_t k = 0; k < found.size(); ++k)
            filter->addAround(text, found[k] + k * target.size() - k * find.size(), target.size());
    }
}

void removeHardSpaces(std::string &text, bool onlyAfterOgonki, bool asEntities)
{
    const std::string_view form = asEntities ? kNbspEntity : kNbspBytes;
    if (!onlyAfterOgonki) {
        replaceAllB(text, form, " ");
        return;
    }
    // Every letter of kOgonki takes two bytes.
    replaceAllIf(text, form, " ", [](std::string_view s, std::size_t at) {
        if (at < 2 || (static_cast<unsigned char>(s[at - 2]) & 0xE0) != 0xC0)
            return false;
        std::size_t length = 0;
        return kOgonki.find(utf8::decode(s, at - 2, length)) != std::u32string_view::npos;
    });
}

} // namespace

namespace {

// The passes after the replacement pairs, in their order, each when its
// switch is on. After each, checkpoint(pass may shorten the text) is called.
template <class Checkpoint>
void laterPasses(std::string &working, const Options &options, std::string_view joiner, Checkpoint &&checkpoint)
{
    const bool fixesTermCase = options.nonbreakingHyphen && options.fixWifiCase;
    const bool fixesPhraseCase = options.addNonBreakingSpaces && options.zawszeŁącz && options.fixCase;
    if (options.usuwajTwardeSpacje) {
        removeHardSpaces(working, options.onlyAfterOgonki, options.używajNBSP);
        checkpoint(true);
    }
    if (options.nonbreakingHyphen) {
        joinListEntries(working, options.wifi, options.fixWifiCase, ListKind::hyphenTerms, options.używajNBSP);
        checkpoint(fixesTermCase);
    }
    if (options.addNonBreakingSpaces) {
        if (options.zawszeŁącz) {
            joinListEntries(working, options.frazy, options.fixCase, ListKind::phrases, options.używajNBSP);
            checkpoint(fixesPhraseCase);
        }
        if (options.spinajZnaki) {
            joinOneLetterWords(working, joiner);
            checkpoint(false);
        }
        if (options.afterNumbers) {
            joinAfterNumbers(working);
            checkpoint(false);
        }
        if (options.afterVariables) {
            joinAfterPlaceholders(working, options.varA, options.varB);
            checkpoint(false);
        }
    }
    if (options.używajNBSP) {
        replaceAllB(working, kNbspBytes, kNbspEntity);
        checkpoint(false);
    }
}

bool holdsLineFeed(const std::vector<std::string> &list)
{
    return std::any_of(list.begin(), list.end(), [](const std::string &e) { return e.find('\n') != e.npos; });
}

// Where the working text can be cut into pieces that the later passes may
// convert apart, the pieces put together giving what the whole would: at the
// starts of lines, where the word joins see no difference, and only when no
// list entry holds a line feed (a hit then never crosses a cut). The
// replacement pairs have run on the whole text before. Without a limit on
// the result's size, or when the passes cannot make the result pass it (they
// add at most five bytes for a byte of the working text: a space becomes
// "&nbsp;"), so that no checkpoint between the passes is needed. Empty when
// the text is not cut.
std::vector<std::size_t> cutsFor(std::string_view working, const Options &options, const TagRecord *tags,
                                 std::size_t mostBytes, detail::Split split)
{
    const std::size_t least = std::max<std::size_t>(split.leastBytes, 1);
    if (split.pieces < 2 || working.size() < 2 * least)
        return {};
    if ((options.nonbreakingHyphen && holdsLineFeed(options.wifi)) ||
        (options.addNonBreakingSpaces && options.zawszeŁącz && holdsLineFeed(options.frazy)))
        return {};
    if (mostBytes != std::size_t(-1)) {
        // The result now is at most the working text and the tag contents,
        // as requireFits bounds it.
        const std::size_t now = working.size() + (tags ? tags->contentBytes() : 0);
        if (now > mostBytes || working.size() > (mostBytes - now) / 5)
            return {};
    }
    const bool placeholders = options.addNonBreakingSpaces && options.afterVariables && (options.varA || options.varB);
    const std::size_t pieces = std::min<std::size_t>(split.pieces, working.size() / least);
    std::vector<std::size_t> cuts;
    std::size_t last = 0;
    for (std::size_t k = 1; k < pieces; ++k) {
        std::size_t from = std::max(working.size() / pieces * k, last + least);
        // A few lines on at most; a text of short lines that never allows a
        // cut is not searched to its end.
        for (int tries = 0; tries < 64 && from < working.size(); ++tries) {
            const void *feed = std::memchr(working.data() + from, '\n', working.size() - from);
            if (!feed)
                break;
            const auto at = static_cast<std::size_t>(static_cast<const char *>(feed) - working.data()) + 1;
            if (at < working.size() && working.size() - at >= least && wordJoinsAllowCutAt(working, at, placeholders)) {
                cuts.push_back(at);
                last = at;
                break;
            }
            from = at;
        }
    }
    return cuts;
}

// Runs convert on each piece of working, cut at cuts (ascending), on this
// thread and the shared pool's workers, and puts the pieces back together.
// What a piece raises is raised here once all have ended.
template <class Convert>
void convertInPieces(std::string &working, const std::vector<std::size_t> &cuts, Convert &&convert)
{
    std::vector<std::string> rest;
    rest.reserve(cuts.size());
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        const std::size_t end = k + 1 < cuts.size() ? cuts[k + 1] : working.size();
        // Room for the hard spaces the joins put in, as the whole has.
        std::string &piece = rest.emplace_back();
        piece.reserve(end - cuts[k] + (end - cuts[k]) / 8 + 64);
        piece.append(working, cuts[k], end - cuts[k]);
    }
    working.resize(cuts.front());
    // The pool runs every piece, and raises the first failure once all
    // have ended.
    WorkerPool::shared().run(rest.size() + 1, [&](std::size_t k) { convert(k ? rest[k - 1] : working); });
    std::size_t total = working.size();
    for (const std::string &piece : rest)
        total += piece.size();
    working.reserve(total);
    for (const std::string &piece : rest)
        working.append(piece);
}

} // namespace

detail::Split detail::defaultSplit()
{
    // Worth a thread from a quarter of a megabyte on: a piece for the caller
    // and one for each of the shared pool's workers.
    return {WorkerPool::shared().workers() + 1, std::size_t{256} << 10};
}

std::string zepnijZnaki(std::string_view text, const Options &options, State &state, const RandomLetters &random,
                        std::size_t mostBytes)
{
    return detail::zepnijZnaki(text, options, state, random, mostBytes, detail::defaultSplit());
}

std::string detail::zepnijZnaki(std::string_view text, const Options &options, State &state,
                                const RandomLetters &random, std::size_t mostBytes, Split split, std::size_t *pieces)
{
    state.łącznik = kNbspBytes;
    std::string working = workingText(text, options.ignoreHTML, state, random);
    const TagRecord *tags = options.ignoreHTML ? &state.tags : nullptr;
    if (pieces)
        *pieces = 1;

    // The passes that may shorten the text: the replacement pairs, the
    // hard-space removal and the letter case the lists give (a capital may
    // take fewer bytes than its small letter). Once none is left to run, the
    // text only grows, so a result already too long is refused there.
    const bool fixesTermCase = options.nonbreakingHyphen && options.fixWifiCase;
    const bool fixesPhraseCase = options.addNonBreakingSpaces && options.zawszeŁącz && options.fixCase;
    int mayShorten = int(options.modifyPhrases) + int(options.usuwajTwardeSpacje) + int(fixesTermCase) +
                     int(fixesPhraseCase);
    const auto checkpoint = [&](bool shortening) {
        mayShorten -= int(shortening);
        if (mostBytes != std::size_t(-1) && mayShorten == 0)
            requireFits(working, tags, mostBytes);
    };
    checkpoint(false);

    if (options.modifyPhrases) {
        applyReplacementPairs(working, options, replacementLimit(text.size()));
        checkpoint(true);
    }

    // A long text is converted in pieces at once; cut only where that gives
    // the same result, and only where no checkpoint can refuse it.
    if (const std::vector<std::size_t> cuts = cutsFor(working, options, tags, mostBytes, split); !cuts.empty()) {
        convertInPieces(working, cuts,
                        [&](std::string &piece) { laterPasses(piece, options, state.łącznik, [](bool) {}); });
        if (pieces)
            *pieces = cuts.size() + 1;
        if (mostBytes != std::size_t(-1))
            requireFits(working, tags, mostBytes);
        return resultText(std::move(working), tags);
    }

    laterPasses(working, options, state.łącznik, checkpoint);
    return resultText(std::move(working), tags);
}

} // namespace engine
