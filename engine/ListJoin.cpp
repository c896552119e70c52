#include "engine/ListJoin.h"

#include "engine/CaseFold.h"
#include "engine/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

namespace engine {

namespace {

using utf8::kNbHyphen;
using utf8::kNbsp;

constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();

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

struct Term {
    std::vector<char32_t> chars;  // the entry in its searched form
    std::vector<char32_t> folded; // the same, case-folded
};

// Candidate starts are bucketed by a hash of their first two searched
// characters, so each entry only looks where it may begin. Short texts take
// fewer buckets.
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
        : text_(text), terms_(terms), kind_(kind), keyBits_(keyBitsFor(text.size())), masked_(text.size())
    {
    }

    std::vector<Hit> findHits()
    {
        indexCandidates();
        for (std::size_t t = 0; t < terms_.size(); ++t) {
            const Term &term = terms_[t];
            if (term.folded.size() == 1) {
                for (std::size_t i = 0, length = 0; i < text_.size(); i += length) {
                    utf8::decode(text_, i, length);
                    take(i, t);
                }
                continue;
            }
            const std::uint32_t key = pairKey(term.folded[0], term.folded[1]);
            for (std::size_t c = bucketStart_[key]; c < bucketStart_[key + 1]; ++c)
                take(candidates_[c], t);
        }
        return std::move(hits_);
    }

private:
    std::uint32_t pairKey(char32_t a, char32_t b) const
    {
        return ((a * 0x9E3779B1u) ^ (b * 0x85EBCA77u) ^ (b >> 11)) >> (32 - keyBits_);
    }

    char32_t searchedAt(std::size_t i, std::size_t &length) const
    {
        return foldCase(plainForm(utf8::decode(text_, i, length), kind_));
    }

    // Calls visit(pair key, offset of the first character) for every pair of
    // neighbouring characters that may begin an entry.
    template <class Visit>
    void forEachCandidate(const std::vector<bool> &wanted, Visit &&visit) const
    {
        char32_t previous = 0;
        std::size_t previousAt = kNotFound;
        for (std::size_t i = 0, length = 0; i < text_.size(); i += length) {
            const char32_t c = searchedAt(i, length);
            if (previousAt != kNotFound) {
                const std::uint32_t key = pairKey(previous, c);
                if (wanted[key])
                    visit(key, previousAt);
            }
            previous = c;
            previousAt = i;
        }
    }

    void indexCandidates()
    {
        std::vector<bool> wanted(std::size_t{1} << keyBits_);
        bool any = false;
        for (const Term &term : terms_) {
            if (term.folded.size() >= 2) {
                wanted[pairKey(term.folded[0], term.folded[1])] = true;
                any = true;
            }
        }
        bucketStart_.assign((std::size_t{1} << keyBits_) + 1, 0);
        if (!any)
            return;
        forEachCandidate(wanted, [&](std::uint32_t key, std::size_t) { ++bucketStart_[key + 1]; });
        for (std::size_t k = 1; k < bucketStart_.size(); ++k)
            bucketStart_[k] += bucketStart_[k - 1];
        candidates_.resize(bucketStart_.back());
        std::vector<std::size_t> fill(bucketStart_.begin(), bucketStart_.end() - 1);
        forEachCandidate(wanted, [&](std::uint32_t key, std::size_t at) { candidates_[fill[key]++] = static_cast<Offset>(at); });
    }

    // Converts the occurrence of term t at byte offset at, if there is one
    // that touches nothing masked.
    void take(std::size_t at, std::size_t t)
    {
        const std::vector<char32_t> &wantedChars = terms_[t].folded;
        std::size_t i = at;
        for (char32_t w : wantedChars) {
            std::size_t length = 0;
            if (i >= text_.size() || masked_[i] || searchedAt(i, length) != w)
                return;
            i += length;
        }
        for (std::size_t k = at, length = 0; k < i; k += length) {
            utf8::decode(text_, k, length);
            masked_[k] = true;
        }
        hits_.push_back({at, i, t});
    }

    const std::string &text_;
    const std::vector<Term> &terms_;
    ListKind kind_;
    unsigned keyBits_;
    std::vector<bool> masked_; // by byte offset of a character's start
    std::vector<std::size_t> bucketStart_;
    std::vector<Offset> candidates_;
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

    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t copied = 0;
    for (const Hit &hit : hits) {
        out.append(text, copied, hit.begin - copied);
        if (takeListCase) {
            for (char32_t c : terms[hit.term].chars)
                utf8::append(out, convertedForm(c, kind));
        } else {
            for (std::size_t i = hit.begin, length = 0; i < hit.end; i += length)
                utf8::append(out, convertedForm(utf8::decode(text, i, length), kind));
        }
        copied = hit.end;
    }
    out.append(text, copied, std::string::npos);
    text.swap(out);
}

} // namespace engine
