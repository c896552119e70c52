#include "engine/ListJoin.h"
#include "engine/ListJoin_p.h"

#include "engine/ByteScan.h"
#include "engine/CaseFold.h"
#include "engine/StringOps.h"
#include "engine/Utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>

namespace engine {

namespace {

using utf8::kNbHyphen;
using utf8::kNbsp;
using utf8::kNbspEntity;

// How the text is read for a list: the pass, and whether "&nbsp;" is a hard
// space there (searched as one space, as U+00A0 is) or six letters.
struct Reading {
    ListKind kind;
    bool entities;
};

// Whether the hard-space entity begins at text[i].
bool entityAt(std::string_view text, std::size_t i)
{
    return text.compare(i, kNbspEntity.size(), kNbspEntity) == 0;
}

// Whether text[i] is one of the letters after the "&" of an entity.
[[gnu::always_inline]] inline bool insideEntity(std::string_view text, std::size_t i)
{
    // Each of those letters stands in one place of the entity: by byte, how
    // far after the "&" (0 for the bytes that are none of them).
    static constexpr auto kPlace = [] {
        std::array<std::uint8_t, 0x100> place{};
        for (std::size_t k = 1; k < kNbspEntity.size(); ++k)
            place[static_cast<unsigned char>(kNbspEntity[k])] = static_cast<std::uint8_t>(k);
        return place;
    }();
    const std::size_t at = kPlace[static_cast<unsigned char>(text[i])];
    return at && at <= i && text[i - at] == '&' && entityAt(text, i - at);
}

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
    void allow(char32_t first, char32_t second, Reading reading)
    {
        forEachStart(first, reading, [&](unsigned char b0, int b1) {
            if (b1 >= 0)
                mark(b0, static_cast<unsigned char>(b1)); // a longer first character
            else if (b0 >= 0xC0)
                markRow(b0);
            else
                forEachStart(second, reading, [&](unsigned char c0, int) { mark(b0, c0); });
        });
    }

    // Lets in every place where a character whose searched form is c begins.
    void allowAlone(char32_t c, Reading reading)
    {
        forEachStart(c, reading, [&](unsigned char b0, int) { markRow(b0); });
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
    static void forEachStart(char32_t c, Reading reading, Visit &&visit)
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
        if (c == ' ' && reading.entities)
            visit(static_cast<unsigned char>(kNbspEntity[0]), static_cast<unsigned char>(kNbspEntity[1]));
        if (c == '-' && reading.kind == ListKind::hyphenTerms)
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

// A small set of bytes, tested 16 at a time, in groups of four. Bytes are
// tested with bit 5 set, so that a letter and its capital take one test: the
// test may let in a byte that differs from a member in that bit alone, never
// less than the set.
class ByteSet {
public:
    static constexpr std::size_t kGroup = 4;
    static constexpr std::size_t kMostGroups = 3;

    explicit ByteSet(const std::vector<unsigned char> &bytes)
    {
        std::vector<unsigned char> tested;
        for (const unsigned char b : bytes) {
            const auto withBit5 = static_cast<unsigned char>(b | 0x20);
            if (std::find(tested.begin(), tested.end(), withBit5) == tested.end())
                tested.push_back(withBit5);
        }
        groups_ = (tested.size() + kGroup - 1) / kGroup;
        if (!few())
            return;
        // The last group filled up with the first member.
        for (std::size_t k = 0; k < groups_ * kGroup; ++k)
            members_[k] = bytescan::splat(k < tested.size() ? tested[k] : tested[0]);
    }

    bool few() const { return groups_ <= kMostGroups; }
    // 1 to kMostGroups when few(); 0 for an empty set.
    std::size_t groups() const { return groups_; }

    // All ones in the lanes of v that may hold a member, when the set has
    // that many groups.
    template <std::size_t Groups>
    [[gnu::always_inline]] bytescan::Bytes holds(bytescan::Bytes v) const
    {
        const bytescan::Bytes withBit5 = v | bytescan::splat(0x20);
        bytescan::Bytes any{};
#pragma GCC unroll 12
        for (std::size_t k = 0; k < Groups * kGroup; ++k)
            any |= reinterpret_cast<bytescan::Bytes>(withBit5 == members_[k]);
        return any;
    }

private:
    std::size_t groups_ = 0;
    bytescan::Bytes members_[kMostGroups * kGroup] = {};
};

// The places of the 64 from at on whose first byte may be one of firsts and
// whose second may be one of seconds, for sets of F and S groups.
using CandidateTest = std::uint64_t (*)(const char *at, const ByteSet &firsts, const ByteSet &seconds);

template <std::size_t F, std::size_t S>
std::uint64_t candidatesOf(const char *at, const ByteSet &firsts, const ByteSet &seconds)
{
    std::uint64_t candidates = bytescan::mask64(at, [&](bytescan::Bytes v) { return firsts.holds<F>(v); });
    if (candidates)
        candidates &= bytescan::mask64(at + 1, [&](bytescan::Bytes v) { return seconds.holds<S>(v); });
    return candidates;
}

template <std::size_t F, std::size_t... S>
constexpr std::array<CandidateTest, sizeof...(S)> candidateTestsWith(std::index_sequence<S...>)
{
    return {&candidatesOf<F, S>...};
}

template <std::size_t... F>
constexpr auto candidateTestsOf(std::index_sequence<F...>)
{
    return std::array{candidateTestsWith<F>(std::make_index_sequence<ByteSet::kMostGroups + 1>())...};
}

// By the groups of the first bytes and of the second.
constexpr auto kCandidateTests = candidateTestsOf(std::make_index_sequence<ByteSet::kMostGroups + 1>());

// The searched form of the character at text[i], and its length in bytes;
// with Entities (read as hard spaces), an entity is one character.
template <bool Entities>
[[gnu::always_inline]] inline char32_t searchedAt(std::string_view text, std::size_t i, std::size_t &length,
                                                  ListKind kind)
{
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        if (Entities && b == '&' && entityAt(text, i)) {
            length = kNbspEntity.size();
            return ' ';
        }
        length = 1;
        return (b >= 'A' && b <= 'Z') ? b + 32u : b;
    }
    return foldCase(plainForm(utf8::decode(text, i, length), kind));
}

struct Term {
    std::vector<char32_t> chars;  // the entry in its searched form
    std::vector<char32_t> folded; // the same, case-folded
};

// A test on the first characters of a place: can an entry begin there? Each
// entry is known by its first two characters and by a hash of its first (up
// to eight); a place passes when its first two characters begin some entry
// and, for some entry, as many of its characters hash the same. Never says
// no where an entry can begin. No entry begins inside an entity read as a
// hard space.
class BeginningFilter {
public:
    BeginningFilter(std::string_view text, Reading reading) : text_(text), reading_(reading) {}

    void allow(const std::vector<char32_t> &folded)
    {
        const std::size_t count = std::min(folded.size(), kMostChars);
        std::uint32_t h = kSeed;
        for (std::size_t k = 0; k < count; ++k)
            h = mix(h, folded[k]);
        const std::uint32_t slot = slotOf(h, count);
        slots_[slot / 64] |= std::uint64_t{1} << (slot % 64);
        counts_ |= 1u << count;
        longest_ = std::max(longest_, count);
        if (folded.size() >= 2)
            pairs_[pairSlot(folded[0], folded[1])] = 1;
    }

    bool mayBeginAt(std::size_t i) const { return reading_.entities ? mayBeginAt<true>(i) : mayBeginAt<false>(i); }

private:
    template <bool Entities>
    bool mayBeginAt(std::size_t i) const
    {
        if (Entities && insideEntity(text_, i))
            return false;
        const ListKind kind = reading_.kind;
        std::size_t length = 0;
        const char32_t first = searchedAt<Entities>(text_, i, length, kind);
        std::uint32_t h = mix(kSeed, first);
        if (counts_ & 2 && has(slotOf(h, 1)))
            return true;
        if ((i += length) >= text_.size())
            return false;
        const char32_t second = searchedAt<Entities>(text_, i, length, kind);
        if (!pairs_[pairSlot(first, second)])
            return false;
        // Then as many characters as the longest key, with no branch on what
        // they hold.
        h = mix(h, second);
        std::uint64_t found = 0;
        for (std::size_t count = 2;; ++count) {
            if (counts_ >> count & 1)
                found |= has(slotOf(h, count));
            i += length;
            if (count == longest_ || i >= text_.size())
                return found;
            h = mix(h, searchedAt<Entities>(text_, i, length, kind));
        }
    }

    static constexpr std::size_t kMostChars = 8;
    static constexpr unsigned kSlotBits = 16;
    static constexpr std::uint32_t kSeed = 0x811C9DC5u;
    static std::uint32_t mix(std::uint32_t h, char32_t c) { return (h ^ c) * 0x01000193u; }
    static std::uint32_t slotOf(std::uint32_t h, std::size_t count)
    {
        return ((h + static_cast<std::uint32_t>(count)) * 0x9E3779B1u) >> (32 - kSlotBits);
    }
    std::uint64_t has(std::uint32_t slot) const { return slots_[slot / 64] >> (slot % 64) & 1; }

    // The first two characters: exact for ASCII pairs, hashed otherwise.
    static std::size_t pairSlot(char32_t a, char32_t b)
    {
        if (a < 0x80 && b < 0x80)
            return a << 7 | b;
        return (std::size_t{1} << 14) + (((a * 0x9E3779B1u) ^ (b * 0x85EBCA77u)) >> 20);
    }

    std::string_view text_;
    Reading reading_;
    std::uint32_t counts_ = 0; // bit k: some entry is known by its first k characters
    std::size_t longest_ = 0;
    std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>((std::size_t{1} << kSlotBits) / 64);
    std::vector<std::uint8_t> pairs_ = std::vector<std::uint8_t>((std::size_t{1} << 14) + (std::size_t{1} << 12));
};

// The places where an entry may begin: those that pass the test on their
// first two bytes, worked out for the 64 places of a block at a time, and
// then the one on their first characters, made only for the places asked
// about.
class PlaceFinder {
public:
    PlaceFinder(std::string_view text, const BytePairFilter &pairs, const BeginningFilter &beginnings)
        : text_(text), pairs_(pairs), beginnings_(beginnings), firsts_(pairs.firstBytes()),
          seconds_(pairs.secondBytes())
    {
        if (firsts_.few() && seconds_.few())
            candidatesAt_ = kCandidateTests[firsts_.groups()][seconds_.groups()];
    }

    bool mayBeginAt(std::size_t i)
    {
        reach(i);
        return passesBoth(i % 64);
    }

    // The first place at or after from where an entry may begin; the size of
    // the text when there is none.
    std::size_t next(std::size_t from)
    {
        while (from < text_.size()) {
            reach(from);
            for (std::uint64_t m = pairPassing_ >> (from % 64) << (from % 64); m; m &= m - 1) {
                const auto k = static_cast<unsigned>(std::countr_zero(m));
                if (passesBoth(k))
                    return blockStart_ + k;
            }
            from = blockStart_ + 64;
        }
        return text_.size();
    }

private:
    void reach(std::size_t i)
    {
        if (i - i % 64 != blockStart_)
            fill(i - i % 64);
    }

    void fill(std::size_t from)
    {
        blockStart_ = from;
        const char *const at = text_.data() + from;
        std::uint64_t m = 0;
        if (from + 65 <= text_.size() && candidatesAt_) {
            // Few bytes begin an entry and few come second (as with lists of
            // words in Latin letters): the places whose first byte is one of
            // the first and whose second is one of the second are found by
            // vector tests, and only they are looked up.
            for (std::uint64_t candidates = candidatesAt_(at, firsts_, seconds_); candidates;
                 candidates &= candidates - 1) {
                const int k = std::countr_zero(candidates);
                m |= std::uint64_t{pairs_.test(at[k], at[k + 1])} << k;
            }
        } else if (from + 65 <= text_.size()) {
            // Every place is looked up, without a branch.
            for (std::size_t k = 0; k < 64; ++k)
                m |= std::uint64_t{pairs_.test(at[k], at[k + 1])} << k;
        } else {
            // The last block: the byte after the text counts as 0.
            const std::size_t count = text_.size() - from;
            for (std::size_t k = 0; k < count; ++k)
                m |= std::uint64_t{pairs_.test(at[k], k + 1 < count ? at[k + 1] : '\0')} << k;
        }
        pairPassing_ = m;
        tested_ = passing_ = 0;
    }

    // Whether the place k of the block passes both tests; the second is made
    // only when asked, once.
    bool passesBoth(unsigned k)
    {
        const std::uint64_t bit = std::uint64_t{1} << k;
        if (!(pairPassing_ & bit))
            return false;
        if (!(tested_ & bit)) {
            tested_ |= bit;
            if (beginnings_.mayBeginAt(blockStart_ + k))
                passing_ |= bit;
        }
        return passing_ & bit;
    }

    std::string_view text_;
    const BytePairFilter &pairs_;
    const BeginningFilter &beginnings_;
    ByteSet firsts_, seconds_;
    CandidateTest candidatesAt_ = nullptr;            // when both sets are few
    std::size_t blockStart_ = std::string_view::npos; // the block the masks are of
    std::uint64_t pairPassing_ = 0;                   // by place: passes the test on two bytes
    std::uint64_t tested_ = 0;                        // ... and has been given the other
    std::uint64_t passing_ = 0;                       // ... and passes it
};

constexpr std::uint32_t kNoTerm = std::numeric_limits<std::uint32_t>::max();

// A multi-pattern automaton (Aho-Corasick) over the case-folded entries: fed
// the searched characters of a text one by one, it tells at each which
// entries end there. Entries that hold an earlier entry are left out: the
// earlier one, or what held it back, always covers part of them, so they are
// never taken.
class EntryAutomaton {
public:
    // A state is a node of the trie, with a flag that saves the look-ups of
    // the common case: whether some entry ends there.
    static constexpr std::uint32_t kEnding = 1u << 31;
    static constexpr std::uint32_t kRoot = 0;

    explicit EntryAutomaton(const std::vector<Term> &terms) : kept_(terms.size())
    {
        for (const Term &term : terms)
            alphabet_.insert(alphabet_.end(), term.folded.begin(), term.folded.end());
        std::sort(alphabet_.begin(), alphabet_.end());
        alphabet_.erase(std::unique(alphabet_.begin(), alphabet_.end()), alphabet_.end());
        for (char32_t c = 0; c < 0x80; ++c)
            asciiSymbols_[c] = lookUp(c);
        buildTrie(terms);
        linkSuffixes();
        keepTerms(terms);
        tabulateMoves();
        breadthFirst_ = {};
    }

    // The symbol of a searched character; 0 for one that no entry holds.
    std::uint32_t symbolOf(char32_t c) const { return c < 0x80 ? asciiSymbols_[c] : lookUp(c); }

    std::uint32_t step(std::uint32_t state, std::uint32_t symbol) const
    {
        const std::uint32_t node = state & kNodeBits;
        if (!moves_.empty())
            return moves_[node * (alphabet_.size() + 1) + symbol];
        return withFlags(move(node, symbol));
    }

    static bool isRoot(std::uint32_t state) { return state == kRoot; }

    // The characters that state stands for.
    std::size_t depthOf(std::uint32_t state) const { return depth_[state & kNodeBits]; }

    // The longest proper suffix of state that is a state too.
    std::uint32_t shorter(std::uint32_t state) const { return withFlags(fail_[state & kNodeBits]); }

    // Calls found(term) for each entry kept that ends where state was
    // reached, the longest first.
    template <class Found>
    void forEachEnding(std::uint32_t state, Found &&found) const
    {
        if (!(state & kEnding))
            return;
        std::uint32_t node = state & kNodeBits;
        if (term_[node] == kNoTerm)
            node = output_[node];
        for (; node != 0; node = output_[node])
            found(term_[node]);
    }

    bool isKept(std::size_t term) const { return kept_[term]; }

private:
    struct Edge {
        std::uint32_t symbol, child;
    };

    std::uint32_t lookUp(char32_t c) const
    {
        const auto it = std::lower_bound(alphabet_.begin(), alphabet_.end(), c);
        return it != alphabet_.end() && *it == c ? static_cast<std::uint32_t>(it - alphabet_.begin()) + 1 : 0;
    }

    static constexpr std::uint32_t kNodeBits = kEnding - 1;

    std::uint32_t withFlags(std::uint32_t node) const
    {
        return node | (term_[node] != kNoTerm || output_[node] != 0 ? kEnding : 0);
    }

    // The node that the automaton moves to from node on symbol.
    std::uint32_t move(std::uint32_t node, std::uint32_t symbol) const
    {
        if (!symbol)
            return 0;
        for (;;) {
            if (const std::uint32_t next = child(node, symbol))
                return next;
            if (node == 0)
                return 0;
            node = fail_[node];
        }
    }

    // The node reached from node by symbol, or 0 (the root is nobody's child).
    std::uint32_t child(std::uint32_t node, std::uint32_t symbol) const
    {
        if (node == 0)
            return rootChildren_[symbol];
        const Edge *first = edges_.data() + edgeStart_[node];
        const Edge *last = edges_.data() + edgeStart_[node + 1];
        const Edge *at = std::lower_bound(first, last, symbol,
                                          [](const Edge &e, std::uint32_t s) { return e.symbol < s; });
        return at != last && at->symbol == symbol ? at->child : 0;
    }

    // The trie of the entries, built in their sorted order: each shares its
    // beginning with the one before it and adds its last child to a node on
    // that one's path, so nothing is looked up.
    void buildTrie(const std::vector<Term> &terms)
    {
        std::vector<std::uint32_t> order(terms.size());
        for (std::size_t t = 0; t < terms.size(); ++t)
            order[t] = static_cast<std::uint32_t>(t);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return terms[a].folded < terms[b].folded; });
        struct ParentEdge {
            std::uint32_t parent;
            Edge edge;
        };
        std::size_t chars = 0;
        for (const Term &term : terms)
            chars += term.folded.size();
        std::vector<ParentEdge> made;
        made.reserve(chars);
        term_.reserve(chars + 1);
        depth_.reserve(chars + 1);
        std::vector<std::uint32_t> path{0};
        term_.assign(1, kNoTerm);
        depth_.assign(1, 0);
        const std::vector<char32_t> *previous = nullptr;
        for (std::uint32_t t : order) {
            const std::vector<char32_t> &folded = terms[t].folded;
            std::size_t shared = 0;
            if (previous) {
                while (shared < folded.size() && shared < previous->size() && folded[shared] == (*previous)[shared])
                    ++shared;
            }
            path.resize(shared + 1);
            for (std::size_t d = shared; d < folded.size(); ++d) {
                const auto node = static_cast<std::uint32_t>(term_.size());
                term_.push_back(kNoTerm);
                depth_.push_back(static_cast<std::uint32_t>(d + 1));
                made.push_back({path.back(), {lookUp(folded[d]), node}});
                path.push_back(node);
            }
            if (term_[path.back()] == kNoTerm)
                term_[path.back()] = t; // of equal entries, the first
            previous = &folded;
        }
        // The edges grouped by parent, in symbol order within a group.
        const std::size_t nodes = term_.size();
        edgeStart_.assign(nodes + 1, 0);
        for (const ParentEdge &e : made)
            ++edgeStart_[e.parent + 1];
        for (std::size_t k = 1; k <= nodes; ++k)
            edgeStart_[k] += edgeStart_[k - 1];
        edges_.resize(made.size());
        std::vector<std::uint32_t> fill(edgeStart_.begin(), edgeStart_.end() - 1);
        for (const ParentEdge &e : made)
            edges_[fill[e.parent]++] = e.edge;
        rootChildren_.assign(alphabet_.size() + 1, 0);
        for (std::uint32_t k = edgeStart_[0]; k < edgeStart_[1]; ++k)
            rootChildren_[edges_[k].symbol] = edges_[k].child;
    }

    // Suffix links, and the nodes in breadth-first order.
    void linkSuffixes()
    {
        fail_.assign(term_.size(), 0);
        breadthFirst_.assign(1, 0);
        for (std::size_t k = 0; k < breadthFirst_.size(); ++k) {
            const std::uint32_t node = breadthFirst_[k];
            for (std::uint32_t e = edgeStart_[node]; e < edgeStart_[node + 1]; ++e) {
                const Edge edge = edges_[e];
                fail_[edge.child] = node == 0 ? 0 : move(fail_[node], edge.symbol);
                breadthFirst_.push_back(edge.child);
            }
        }
    }

    // Every move worked out ahead, when the table stays small (as it does
    // for lists of some thousand words), so a step takes one look-up.
    void tabulateMoves()
    {
        const std::size_t width = alphabet_.size() + 1;
        if (term_.size() * width > kMostMoves || term_.size() > kNodeBits)
            return;
        std::vector<std::uint32_t> moves(term_.size() * width, kRoot);
        for (std::uint32_t node : breadthFirst_) {
            std::uint32_t *row = moves.data() + node * width;
            if (node != 0)
                std::copy_n(moves.data() + fail_[node] * width, width, row);
            for (std::uint32_t e = edgeStart_[node]; e < edgeStart_[node + 1]; ++e)
                row[edges_[e].symbol] = withFlags(edges_[e].child);
            row[0] = kRoot;
        }
        moves_ = std::move(moves);
    }

    // Leaves out the entries that hold an earlier one (a repeated entry
    // included) and links each node to the nearest of its suffixes where a
    // kept entry ends.
    void keepTerms(const std::vector<Term> &terms)
    {
        // The earliest entry that ends where each node was reached.
        std::vector<std::uint32_t> earliest(term_.size(), kNoTerm);
        for (std::uint32_t node : breadthFirst_) {
            if (node != 0)
                earliest[node] = std::min(term_[node], earliest[fail_[node]]);
        }
        for (std::size_t t = 0; t < terms.size(); ++t) {
            bool holdsEarlier = false;
            std::uint32_t node = 0;
            for (char32_t c : terms[t].folded) {
                node = child(node, lookUp(c));
                holdsEarlier = holdsEarlier || earliest[node] < t;
            }
            kept_[t] = !holdsEarlier;
        }
        for (std::uint32_t &term : term_) {
            if (term != kNoTerm && !kept_[term])
                term = kNoTerm;
        }
        output_.assign(term_.size(), 0);
        for (std::uint32_t node : breadthFirst_) {
            if (node != 0) {
                const std::uint32_t suffix = fail_[node];
                output_[node] = term_[suffix] != kNoTerm ? suffix : output_[suffix];
            }
        }
    }

    std::vector<char32_t> alphabet_; // symbol k + 1 stands for alphabet_[k]
    std::uint32_t asciiSymbols_[0x80] = {};
    std::vector<std::uint32_t> term_;  // by node: the kept entry that ends there
    std::vector<std::uint32_t> depth_; // by node: characters
    std::vector<std::uint32_t> edgeStart_;
    std::vector<Edge> edges_;
    std::vector<std::uint32_t> rootChildren_; // by symbol
    std::vector<std::uint32_t> fail_;         // the longest proper suffix that is a node
    std::vector<std::uint32_t> output_;       // the nearest proper suffix where a kept entry ends
    std::vector<std::uint32_t> breadthFirst_;
    std::vector<bool> kept_;
    static constexpr std::size_t kMostMoves = std::size_t{1} << 22;
    std::vector<std::uint32_t> moves_; // by node and symbol, when tabulated
};

struct Occurrence {
    std::size_t begin, end; // bytes
};

// Decides which occurrences are taken: the entries in list order, each
// taking its occurrences from the left that touch nothing taken before them.
//
// Only hits that begin within reach bytes after it can hold an occurrence
// back, reach being the most bytes a character of the text takes for every
// character of the entries: so once every occurrence that ends before
// b + reach is known, the decisions on those that begin before b are final.
// Occurrences come in order of their ends and are settled in stretches; only
// the open stretch is kept.
class HitResolver {
public:
    HitResolver(std::size_t terms, std::size_t reach, std::size_t minStretch,
                std::function<void(const Occurrence &, std::uint32_t term)> take)
        : pending_(terms), lastEnd_(terms, 0), reach_(reach), stretch_(std::max(reach, minStretch)),
          take_(std::move(take))
    {
    }

    void add(const Occurrence &o, std::uint32_t term)
    {
        if (o.end > settledBefore_ + stretch_ + reach_)
            settle(o.end - reach_ - 1);
        if (pending_[term].empty())
            waiting_.push_back(term);
        pending_[term].push_back(o);
    }

    void finish() { settle(std::string::npos); }

private:
    struct Hit {
        Occurrence at;
        std::uint32_t term;
    };

    // Takes the hits that begin before the byte before, in text order.
    void settle(std::size_t before)
    {
        settledBefore_ = before;
        if (waiting_.empty())
            return;
        std::sort(waiting_.begin(), waiting_.end()); // the entries in list order
        base_ = std::string::npos;
        std::size_t top = 0;
        for (std::uint32_t term : waiting_) {
            base_ = std::min(base_, pending_[term].front().begin);
            top = std::max(top, pending_[term].back().end);
        }
        marked_.assign((top - base_) / 64 + 1, 0);
        if (takenEnd_ > base_)
            mark(base_, std::min(takenEnd_, top)); // a hit taken before that runs on into these
        taken_.clear();
        std::erase_if(waiting_, [&](std::uint32_t term) {
            std::vector<Occurrence> &occurrences = pending_[term];
            std::size_t free = lastEnd_[term]; // where the entry may take its next occurrence
            std::size_t settled = 0;           // those that begin before `before`
            for (const Occurrence &o : occurrences) {
                settled += o.begin < before;
                if (o.begin < free)
                    continue;
                if (const std::size_t at = firstMarked(o.begin, o.end); at != std::string::npos) {
                    // The entry's occurrences that begin up to there cover it too.
                    free = at + 1;
                    continue;
                }
                mark(o.begin, o.end);
                free = o.end;
                if (o.begin < before) {
                    taken_.push_back({o, term});
                    lastEnd_[term] = o.end;
                    takenEnd_ = std::max(takenEnd_, o.end);
                }
            }
            occurrences.erase(occurrences.begin(), occurrences.begin() + static_cast<std::ptrdiff_t>(settled));
            return occurrences.empty();
        });
        std::sort(taken_.begin(), taken_.end(), [](const Hit &a, const Hit &b) { return a.at.begin < b.at.begin; });
        for (const Hit &hit : taken_)
            take_(hit.at, hit.term);
    }

    void mark(std::size_t from, std::size_t to)
    {
        for (std::size_t i = from - base_, end = to - base_; i < end;) {
            const std::size_t bits = std::min<std::size_t>(64 - i % 64, end - i);
            marked_[i / 64] |= (bits == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << bits) - 1)) << (i % 64);
            i += bits;
        }
    }

    std::size_t firstMarked(std::size_t from, std::size_t to) const
    {
        for (std::size_t i = from - base_, end = to - base_; i < end; i = (i / 64 + 1) * 64) {
            if (const std::uint64_t word = marked_[i / 64] >> (i % 64)) {
                const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(word));
                return at < end ? base_ + at : std::string::npos;
            }
        }
        return std::string::npos;
    }

    std::vector<std::vector<Occurrence>> pending_; // by entry: those that begin at or after settledBefore_
    std::vector<std::uint32_t> waiting_;           // the entries with some
    std::vector<std::size_t> lastEnd_;             // by entry: the end of its last hit
    std::size_t reach_, stretch_;
    std::function<void(const Occurrence &, std::uint32_t)> take_;
    std::size_t settledBefore_ = 0;
    std::size_t takenEnd_ = 0; // the end of the last hit
    std::vector<Hit> taken_;
    std::size_t base_ = 0;              // byte of the first bit of marked_
    std::vector<std::uint64_t> marked_; // by byte: taken in the stretch being settled
};

} // namespace

void joinListEntries(std::string &text, const std::vector<std::string> &list, bool takeListCase, ListKind kind,
                     bool entitiesAreHardSpaces)
{
    detail::joinListEntries(text, list, takeListCase, kind, entitiesAreHardSpaces, std::size_t{1} << 16);
}

void detail::joinListEntries(std::string &text, const std::vector<std::string> &list, bool takeListCase, ListKind kind,
                             bool entitiesAreHardSpaces, std::size_t minStretch)
{
    std::vector<Term> terms;
    for (const std::string &entry : list) {
        if (entry.empty())
            continue;
        const std::string working = utf8::escaped(entry);
        Term term;
        term.chars.reserve(working.size());
        term.folded.reserve(working.size());
        for (std::size_t i = 0, length = 0; i < working.size(); i += length) {
            // An entity of the entry counts as the hard space it stands for.
            const bool entity = entitiesAreHardSpaces && entityAt(working, i);
            if (entity)
                length = kNbspEntity.size();
            const char32_t c = entryForm(entity ? kNbsp : utf8::decode(working, i, length), kind);
            term.chars.push_back(c);
            term.folded.push_back(foldCase(c));
        }
        terms.push_back(std::move(term));
    }
    if (terms.empty() || text.empty())
        return;

    // A text without an entity is read as the one without that reading, at
    // its speed.
    const Reading reading{kind, entitiesAreHardSpaces && text.find(kNbspEntity) != std::string::npos};
    const EntryAutomaton automaton(terms);
    BytePairFilter mayBegin;
    BeginningFilter beginnings(text, reading);
    // The most bytes a character of the text takes: four, or an entity's six.
    const std::size_t mostBytes = reading.entities ? kNbspEntity.size() : 4;
    std::size_t longest = 0, reach = 0;
    for (std::size_t t = 0; t < terms.size(); ++t) {
        if (!automaton.isKept(t))
            continue;
        const std::vector<char32_t> &folded = terms[t].folded;
        if (folded.size() == 1)
            mayBegin.allowAlone(folded[0], reading);
        else
            mayBegin.allow(folded[0], folded[1], reading);
        beginnings.allow(folded);
        longest = std::max(longest, folded.size());
        reach += mostBytes * folded.size();
    }

    // The hits that change the text, in text order, and their converted forms
    // one after another.
    std::vector<Occurrence> changes;
    std::string converted;
    std::vector<std::size_t> convertedEnd;
    const char changing = kind == ListKind::phrases ? ' ' : '-';
    const std::string_view changed = kind == ListKind::phrases ? utf8::kNbspBytes : utf8::kNbHyphenBytes;
    HitResolver resolver(terms.size(), reach, minStretch, [&](const Occurrence &hit, std::uint32_t term) {
        const std::size_t from = converted.size();
        if (takeListCase) {
            for (char32_t c : terms[term].chars)
                utf8::append(converted, convertedForm(c, kind));
            if (std::string_view(converted).substr(from) ==
                std::string_view(text).substr(hit.begin, hit.end - hit.begin)) {
                converted.resize(from);
                return;
            }
        } else {
            // Only the spaces (or hyphens) of a hit change: one byte each,
            // which no longer character holds.
            const std::string_view bytes = std::string_view(text).substr(hit.begin, hit.end - hit.begin);
            std::size_t at = bytes.find(changing);
            if (at == std::string_view::npos)
                return;
            for (std::size_t piece = 0;; at = bytes.find(changing, piece)) {
                converted.append(bytes.substr(piece, at - piece));
                if (at == std::string_view::npos)
                    break;
                converted.append(changed);
                piece = at + 1;
            }
        }
        changes.push_back(hit);
        convertedEnd.push_back(converted.size());
    });

    // Where the last characters read begin (the low 32 bits), by count of
    // characters read (modulo the size, a power of two above the longest
    // entry).
    std::vector<std::uint32_t> begins(std::bit_ceil(longest + 1));
    const std::size_t wrap = begins.size() - 1;
    std::size_t read = 0;
    PlaceFinder places(text, mayBegin, beginnings);
    const auto search = [&]<bool Entities>() {
        std::uint32_t state = EntryAutomaton::kRoot;
        std::size_t depth = 0; // of state
        for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
            // From the root the automaton moves on only where an entry may begin.
            const bool fromRoot = EntryAutomaton::isRoot(state);
            if (fromRoot && (i = places.next(i)) == text.size())
                break;
            state = automaton.step(state, automaton.symbolOf(searchedAt<Entities>(text, i, length, kind)));
            begins[read++ & wrap] = static_cast<std::uint32_t>(i);
            const std::size_t longer = depth + 1;
            depth = automaton.depthOf(state);
            // A state that stands for a later beginning than before stays only
            // if an entry may begin there; otherwise the longest of its suffixes
            // that may.
            if (!fromRoot && depth != longer) {
                for (;;) {
                    const std::uint32_t begin = begins[(read - depth) & wrap];
                    if (!depth || places.mayBeginAt(i - (static_cast<std::uint32_t>(i) - begin)))
                        break;
                    state = automaton.shorter(state);
                    depth = automaton.depthOf(state);
                }
            }
            automaton.forEachEnding(state, [&](std::uint32_t term) {
                const std::uint32_t begin = begins[(read - terms[term].folded.size()) & wrap];
                resolver.add({i - (static_cast<std::uint32_t>(i) - begin), i + length}, term);
            });
        }
    };
    if (reading.entities)
        search.template operator()<true>();
    else
        search.template operator()<false>();
    resolver.finish();
    applyEdits(text, changes.size(), [&](std::size_t k) {
        const std::size_t from = k ? convertedEnd[k - 1] : 0;
        return Edit{changes[k].begin, changes[k].end - changes[k].begin,
                    std::string_view(converted).substr(from, convertedEnd[k] - from)};
    });
}

} // namespace engine
