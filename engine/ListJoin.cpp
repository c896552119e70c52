#include "engine/ListJoin.h"

#include "engine/ByteScan.h"
#include "engine/CaseFold.h"
#include "engine/StringOps.h"
#include "engine/Utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string_view>

namespace engine {

namespace {

using utf8::kNbHyphen;
using utf8::kNbsp;

// The plain form under which a character of the text is searched.
char32_t plainForm(char32_t c, ListKind kind)
{
    if (c == kNbsp)
        return ' ';
    if (kind == ListKind::hyphenTerms && c == kNbHyphen)
        return '-';
    return c;
}

// The form in which a character of a list entry is searched for.
char32_t entryForm(char32_t c, ListKind kind)
{
    if (kind == ListKind::hyphenTerms)
        return c == kNbHyphen ? '-' : c;
    return c == kNbsp ? ' ' : c;
}

// The form a character at a hit is written in.
char32_t convertedForm(char32_t c, ListKind kind)
{
    if (kind == ListKind::hyphenTerms)
        return c == '-' ? kNbHyphen : c;
    return c == ' ' ? kNbsp : c;
}

// The characters other than ASCII whose searched form is an ASCII character
// (such as KELVIN SIGN for "k"), with that character.
const std::vector<std::pair<char32_t, char32_t>> &asciiTwins()
{
    static const std::vector<std::pair<char32_t, char32_t>> twins = [] {
        std::vector<std::pair<char32_t, char32_t>> found;
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (foldCase(c) < 0x80)
                found.emplace_back(c, foldCase(c));
        }
        return found;
    }();
    return twins;
}

// A test on the first two bytes of a place: can an entry begin there? Never
// says no where one can.
class BytePairFilter {
public:
    // Lets in every byte pair that can begin a character whose searched form
    // is first followed by one whose searched form is second.
    void allow(char32_t first, char32_t second, ListKind kind)
    {
        forEachStart(first, kind, [&](unsigned char b0, int b1) {
            if (b1 >= 0)
                mark(b0, static_cast<unsigned char>(b1)); // a longer first character
            else if (b0 >= 0xC0)
                markRow(b0);
            else
                forEachStart(second, kind, [&](unsigned char c0, int) { mark(b0, c0); });
        });
    }

    // 1 when an entry may begin with the bytes b0 b1, otherwise 0.
    std::uint8_t test(char b0, char b1) const
    {
        return allowed_[static_cast<unsigned char>(b0) << 8 | static_cast<unsigned char>(b1)];
    }

    // The bytes that begin some pair let in, and those that end one, in
    // ascending order.
    std::vector<unsigned char> firstBytes() const { return bytesIn(firstAllowed_); }
    std::vector<unsigned char> secondBytes() const { return bytesIn(secondAllowed_); }

private:
    // Calls visit(first byte, second byte or -1 for any) for the characters
    // whose searched form is c.
    template <class Visit>
    static void forEachStart(char32_t c, ListKind kind, Visit &&visit)
    {
        if (c >= 0x80) {
            for (int lead = 0xC0; lead < 0x100; ++lead)
                visit(static_cast<unsigned char>(lead), -1);
            return;
        }
        visit(static_cast<unsigned char>(c), -1);
        if (c >= 'a' && c <= 'z')
            visit(static_cast<unsigned char>(c - 32), -1);
        auto visitBytesOf = [&](char32_t twin) {
            std::string bytes;
            utf8::append(bytes, twin);
            visit(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]));
        };
        for (const auto &[twin, ascii] : asciiTwins()) {
            if (ascii == c)
                visitBytesOf(twin);
        }
        if (c == ' ')
            visitBytesOf(kNbsp);
        if (c == '-' && kind == ListKind::hyphenTerms)
            visitBytesOf(kNbHyphen);
    }

    void mark(unsigned char b0, unsigned char b1)
    {
        allowed_[b0 << 8 | b1] = 1;
        firstAllowed_[b0] = true;
        secondAllowed_[b1] = true;
    }

    static std::vector<unsigned char> bytesIn(const bool (&set)[0x100])
    {
        std::vector<unsigned char> bytes;
        for (int b = 0; b < 0x100; ++b) {
            if (set[b])
                bytes.push_back(static_cast<unsigned char>(b));
        }
        return bytes;
    }

    void markRow(unsigned char b0)
    {
        for (int b1 = 0; b1 < 0x100; ++b1)
            mark(b0, static_cast<unsigned char>(b1));
    }

    // One byte for each pair: the test takes no shifts. The rows of the
    // bytes that text uses most are few, so the table stays in the cache.
    std::vector<std::uint8_t> allowed_ = std::vector<std::uint8_t>(0x10000);
    bool firstAllowed_[0x100] = {};
    bool secondAllowed_[0x100] = {};
};

// A small set of bytes, tested 16 at a time.
class ByteSet {
public:
    explicit ByteSet(const std::vector<unsigned char> &bytes) : count_(bytes.size())
    {
        for (std::size_t k = 0; k < std::min(count_, kMost); ++k)
            members_[k] = bytescan::splat(bytes[k]);
    }

    bool few() const { return count_ <= kMost; }

    // All ones in the lanes of v that hold a member (when few()).
    bytescan::Bytes holds(bytescan::Bytes v) const
    {
        bytescan::Bytes any{};
        for (std::size_t k = 0; k < count_; ++k)
            any |= reinterpret_cast<bytescan::Bytes>(v == members_[k]);
        return any;
    }

private:
    static constexpr std::size_t kMost = 12;
    std::size_t count_;
    bytescan::Bytes members_[kMost];
};

struct Term {
    std::vector<char32_t> chars;  // the entry in its searched form
    std::vector<char32_t> folded; // the same, case-folded
};

// Candidate starts are bucketed by a hash of their first (up to eight)
// searched characters, so each entry only looks where it may begin. Short
// texts take fewer buckets.
constexpr std::size_t kMaxKeyChars = 8;

// Places far apart in a long text are asked for this many steps ahead.
constexpr std::size_t kFetchAhead = 16;

unsigned keyBitsFor(std::size_t textSize)
{
    unsigned bits = 8;
    while (bits < 16 && (std::size_t{1} << bits) < textSize)
        ++bits;
    return bits;
}

struct Hit {
    std::size_t begin, end; // bytes
    std::size_t term;
};

template <class Offset>
class ListJoin {
public:
    ListJoin(const std::string &text, const std::vector<Term> &terms, ListKind kind)
        : text_(text), terms_(terms), kind_(kind), keyMask_((1u << keyBitsFor(text.size())) - 1),
          masked_(text.size() / 64 + 1)
    {
    }

    std::vector<Hit> findHits()
    {
        indexCandidates();
        for (std::size_t t = 0; t < terms_.size(); ++t) {
            const std::vector<char32_t> &folded = terms_[t].folded;
            if (folded.size() == 1) {
                for (std::size_t i = 0, length = 0; i < text_.size(); i += length) {
                    utf8::decode(text_, i, length);
                    take(i, t);
                }
                continue;
            }
            const Tier &tier = tiers_[std::min(folded.size(), kMaxKeyChars)];
            const std::uint32_t key = keyOf(folded.data(), std::min(folded.size(), kMaxKeyChars));
            const std::size_t end = tier.bucketStart[key + 1];
            for (std::size_t c = tier.bucketStart[key]; c < end; ++c) {
                if (c + kFetchAhead < end)
                    prefetch(tier.candidates[c + kFetchAhead]);
                take(tier.candidates[c], t);
            }
        }
        return std::move(hits_);
    }

private:
    // Candidates of the entries whose key is made of the same number of
    // characters.
    struct Tier {
        bool active = false;
        std::vector<std::uint8_t> wanted;
        std::vector<std::pair<std::uint32_t, Offset>> found; // in text order
        std::vector<std::size_t> bucketStart;
        std::vector<Offset> candidates; // by key, in text order within a key
    };

    static constexpr std::uint32_t kKeySeed = 0x811C9DC5u;
    static std::uint32_t keyStep(std::uint32_t h, char32_t c) { return (h ^ c) * 0x01000193u; }
    std::uint32_t keyFinal(std::uint32_t h) const { return (h ^ (h >> 16)) & keyMask_; }

    std::uint32_t keyOf(const char32_t *chars, std::size_t count) const
    {
        std::uint32_t h = kKeySeed;
        for (std::size_t k = 0; k < count; ++k)
            h = keyStep(h, chars[k]);
        return keyFinal(h);
    }

    char32_t searchedAt(std::size_t i, std::size_t &length) const { return searched(text_, i, length, kind_); }

    static char32_t searched(std::string_view text, std::size_t i, std::size_t &length, ListKind kind)
    {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            length = 1;
            return (b >= 'A' && b <= 'Z') ? b + 32u : b;
        }
        return foldCase(plainForm(utf8::decode(text, i, length), kind));
    }

    // A quick filter on the first two searched characters of an entry:
    // exact for ASCII pairs, hashed otherwise.
    static std::size_t pairSlot(char32_t a, char32_t b)
    {
        if (a < 0x80 && b < 0x80)
            return a << 7 | b;
        return (std::size_t{1} << 14) + (((a * 0x9E3779B1u) ^ (b * 0x85EBCA77u)) >> 20);
    }

    void indexCandidates()
    {
        std::vector<std::uint8_t> firstPairs((std::size_t{1} << 14) + (std::size_t{1} << 12));
        bool any = false;
        for (const Term &term : terms_) {
            if (term.folded.size() < 2)
                continue;
            const std::size_t chars = std::min(term.folded.size(), kMaxKeyChars);
            Tier &tier = tiers_[chars];
            if (!tier.active) {
                tier.active = true;
                tier.wanted.assign(std::size_t{keyMask_} + 1, 0);
            }
            tier.wanted[keyOf(term.folded.data(), chars)] = 1;
            longestKey_ = std::max(longestKey_, chars);
            firstPairs[pairSlot(term.folded[0], term.folded[1])] = 1;
            any = true;
        }
        if (!any)
            return;
        BytePairFilter mayBegin;
        for (const Term &term : terms_) {
            if (term.folded.size() >= 2)
                mayBegin.allow(term.folded[0], term.folded[1], kind_);
        }
        // Most places fail the byte-pair test: this is the engine's hottest
        // loop.
        const std::uint8_t *const pairs = firstPairs.data();
        const std::string_view text = text_;
        const ListKind kind = kind_;
        const auto look = [&](std::size_t i) {
            std::size_t firstLength = 0, secondLength = 0;
            const char32_t first = searched(text, i, firstLength, kind);
            if (i + firstLength >= text.size())
                return; // a character that ends the text begins no pair
            const char32_t second = searched(text, i + firstLength, secondLength, kind);
            if (pairs[pairSlot(first, second)])
                noteCandidate(i, first, second, i + firstLength + secondLength);
        };
        const std::size_t places = text.empty() ? 0 : text.size() - 1; // every byte but the last
        std::size_t from = 0;
        const ByteSet firsts(mayBegin.firstBytes()), seconds(mayBegin.secondBytes());
        if (firsts.few() && seconds.few()) {
            // Few bytes begin an entry and few come second (as with lists of
            // words in Latin letters): places whose first byte is one of the
            // first and whose second is one of the second are found 64 at a
            // time.
            const auto isFirst = [&](bytescan::Bytes v) { return firsts.holds(v); };
            const auto isSecond = [&](bytescan::Bytes v) { return seconds.holds(v); };
            for (; from + 64 <= places; from += 64) {
                const char *const at = text.data() + from;
                std::uint64_t m = bytescan::mask64(at, isFirst);
                if (m)
                    m &= bytescan::mask64(at + 1, isSecond);
                for (; m; m &= m - 1) {
                    const std::size_t i = from + static_cast<std::size_t>(std::countr_zero(m));
                    if (mayBegin.test(text[i], text[i + 1]))
                        look(i);
                }
            }
        }
        // The other places, in blocks: each is tested without a branch, those
        // that pass are noted, and only they are looked at.
        constexpr std::size_t kBlock = 256;
        std::uint16_t passed[kBlock];
        for (std::size_t block = from; block < places; block += kBlock) {
            const std::size_t count = std::min(kBlock, places - block);
            const char *const at = text.data() + block;
            std::size_t passing = 0;
            for (std::size_t k = 0; k < count; ++k) {
                passed[passing] = static_cast<std::uint16_t>(k);
                passing += mayBegin.test(at[k], at[k + 1]);
            }
            for (std::size_t p = 0; p < passing; ++p)
                look(block + passed[p]);
        }
        for (Tier &tier : tiers_) {
            if (!tier.active)
                continue;
            tier.bucketStart.assign(std::size_t{keyMask_} + 2, 0);
            for (const auto &[key, at] : tier.found)
                ++tier.bucketStart[key + 1];
            for (std::size_t k = 1; k < tier.bucketStart.size(); ++k)
                tier.bucketStart[k] += tier.bucketStart[k - 1];
            tier.candidates.resize(tier.found.size());
            std::vector<std::size_t> fill(tier.bucketStart.begin(), tier.bucketStart.end() - 1);
            for (const auto &[key, at] : tier.found)
                tier.candidates[fill[key]++] = at;
            tier.found = {};
        }
    }

    // Records the place at (whose first two searched characters are first
    // and second; the third begins at byte next) under every key length that
    // some entry uses.
    void noteCandidate(std::size_t at, char32_t first, char32_t second, std::size_t next)
    {
        std::uint32_t h = keyStep(keyStep(kKeySeed, first), second);
        std::size_t count = 2;
        for (std::size_t length = 0;; next += length) {
            Tier &tier = tiers_[count];
            if (tier.active) {
                const std::uint32_t key = keyFinal(h);
                if (tier.wanted[key])
                    tier.found.emplace_back(key, static_cast<Offset>(at));
            }
            if (count == kMaxKeyChars || next >= text_.size() || count >= longestKey_)
                break;
            h = keyStep(h, searchedAt(next, length));
            ++count;
        }
    }

    bool isMasked(std::size_t i) const { return masked_[i / 64] >> (i % 64) & 1; }

    // Asks for the place at (a candidate) and its mask bit ahead of use.
    void prefetch(std::size_t at) const
    {
        __builtin_prefetch(text_.data() + at);
        __builtin_prefetch(&masked_[at / 64]);
    }

    // Converts the occurrence of term t at byte offset at, if there is one
    // that touches nothing masked.
    void take(std::size_t at, std::size_t t)
    {
        std::size_t i = at;
        for (char32_t wanted : terms_[t].folded) {
            std::size_t length = 0;
            if (i >= text_.size() || isMasked(i) || searchedAt(i, length) != wanted)
                return;
            i += length;
        }
        for (std::size_t k = at, length = 0; k < i; k += length) {
            utf8::decode(text_, k, length);
            masked_[k / 64] |= std::uint64_t{1} << (k % 64);
        }
        hits_.push_back({at, i, t});
    }

    const std::string &text_;
    const std::vector<Term> &terms_;
    ListKind kind_;
    std::uint32_t keyMask_;
    std::size_t longestKey_ = 2;
    Tier tiers_[kMaxKeyChars + 1];
    std::vector<std::uint64_t> masked_; // a bit by byte offset of a character's start
    std::vector<Hit> hits_;
};

} // namespace

void joinListEntries(std::string &text, const std::vector<std::string> &list, bool takeListCase, ListKind kind)
{
    std::vector<Term> terms;
    for (const std::string &entry : list) {
        if (entry.empty())
            continue;
        const std::string working = utf8::escaped(entry);
        Term term;
        for (std::size_t i = 0, length = 0; i < working.size(); i += length) {
            const char32_t c = entryForm(utf8::decode(working, i, length), kind);
            term.chars.push_back(c);
            term.folded.push_back(foldCase(c));
        }
        terms.push_back(std::move(term));
    }
    if (terms.empty() || text.empty())
        return;

    std::vector<Hit> hits = text.size() <= std::numeric_limits<std::uint32_t>::max()
                                ? ListJoin<std::uint32_t>(text, terms, kind).findHits()
                                : ListJoin<std::size_t>(text, terms, kind).findHits();
    if (hits.empty())
        return;
    std::sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.begin < b.begin; });

    // The converted forms of all hits, one after another.
    std::string converted;
    std::vector<std::size_t> convertedEnd;
    for (std::size_t k = 0; k < hits.size(); ++k) {
        const Hit &hit = hits[k];
        if (takeListCase) {
            for (char32_t c : terms[hit.term].chars)
                utf8::append(converted, convertedForm(c, kind));
        } else {
            if (k + kFetchAhead < hits.size())
                __builtin_prefetch(text.data() + hits[k + kFetchAhead].begin);
            for (std::size_t i = hit.begin, length = 0; i < hit.end; i += length)
                utf8::append(converted, convertedForm(utf8::decode(text, i, length), kind));
        }
        convertedEnd.push_back(converted.size());
    }
    applyEdits(text, hits.size(), [&](std::size_t k) {
        const std::size_t from = k ? convertedEnd[k - 1] : 0;
        return Edit{hits[k].begin, hits[k].end - hits[k].begin,
                    std::string_view(converted).substr(from, convertedEnd[k] - from)};
    });
}

} // namespace engine
