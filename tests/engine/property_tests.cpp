// Random texts over a small alphabet with random settings. The engine is
// checked against the passes written out step by step, one replace-all per
// pattern and a search from the start after every hit, and against the
// invariants that must hold whatever the settings.
#include "EngineTestSupport.h"

#include "engine/CaseFold.h"
#include "engine/Engine_p.h"
#include "engine/ListJoin_p.h"
#include "engine/Tags.h"
#include "engine/Utf8.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using engine::Options;
using engine::State;
using enginetest::sameLetter;

namespace {

using U32 = std::u32string;

U32 decode(std::string_view s)
{
    U32 out;
    for (std::size_t i = 0, length = 0; i < s.size(); i += length)
        out += engine::utf8::decode(s, i, length);
    return out;
}

std::string encode(const U32 &s)
{
    std::string out;
    for (char32_t c : s)
        engine::utf8::append(out, c);
    return out;
}

void replaceAll(U32 &s, const U32 &find, const U32 &replacement)
{
    if (find.empty())
        return;
    U32 out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s.compare(i, find.size(), find) == 0) {
            out += replacement;
            i += find.size();
        } else {
            out += s[i++];
        }
    }
    s = out;
}

// The list join step by step: a masked copy, the search from its first
// character after every hit, hits covered by a character no entry holds.
// With entities, each "&nbsp;" of the text is one character while the join
// runs, searched as a space, and in an entry it stands for U+00A0.
void listJoin(U32 &text, const std::vector<std::string> &list, bool listCase, bool hyphens, bool entities)
{
    const char32_t kMask = 0xE000;
    const char32_t kEntity = 0xE002;
    const U32 entity = U"&nbsp;";
    if (entities)
        replaceAll(text, entity, U32(1, kEntity));
    U32 masked = text;
    for (char32_t &c : masked) {
        if (c == 0xA0 || c == kEntity)
            c = ' ';
        else if (hyphens && c == 0x2011)
            c = '-';
    }
    auto folded = [](U32 s) {
        for (char32_t &c : s)
            c = engine::foldCase(c);
        return s;
    };
    for (const std::string &entry : list) {
        U32 term = decode(entry);
        if (entities)
            replaceAll(term, entity, U"\u00A0");
        for (char32_t &c : term) {
            if (hyphens && c == 0x2011)
                c = '-';
            if (!hyphens && c == 0xA0)
                c = ' ';
        }
        if (term.empty())
            continue;
        for (;;) {
            const std::size_t p = folded(masked).find(folded(term));
            if (p == U32::npos)
                break;
            const std::size_t n = term.size();
            masked.replace(p, n, U32(n, kMask));
            U32 replacement = listCase ? term : text.substr(p, n);
            for (char32_t &c : replacement) {
                if (hyphens && c == '-')
                    c = 0x2011;
                if (!hyphens && c == ' ')
                    c = 0xA0;
            }
            text.replace(p, n, replacement);
        }
    }
    if (entities)
        replaceAll(text, U32(1, kEntity), entity);
}

// A word runs back to a space, U+00A0 or "&nbsp;".
bool isVariableBefore(const U32 &text, std::size_t n, bool varA, bool varB)
{
    const long m = static_cast<long>(n) - 1;
    const U32 entity = U"&nbsp;";
    auto scanFor = [&](char32_t mark) {
        for (long i = m; i >= 0; --i) {
            if (text[i] == ' ' || text[i] == 0xA0 ||
                (i + 1 >= long(entity.size()) && text.compare(i + 1 - entity.size(), entity.size(), entity) == 0))
                return false;
            if (text[i] == mark)
                return true;
        }
        return false;
    };
    const bool percent = varA && m >= 0 && text[m] != '%' && scanFor('%');
    const bool brace = varB && m >= 0 && text[m] == '}' && scanFor('{');
    return percent || brace;
}

// Stands for a tag content while the passes run: a character that no pair or
// list entry holds, so nothing can be found on it.
const U32 kFiller(45, 0xE001);

// Tag protection step by step: from each "<" the search for the next ">" to
// the end of the text; the content found is swapped for the filler and the
// scan resumes just after the "<".
std::vector<U32> stripTags(U32 &t)
{
    std::vector<U32> contents;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '<')
            continue;
        const std::size_t k = t.find('>', i + 1);
        if (k == U32::npos)
            continue;
        contents.push_back(t.substr(i + 1, k - i - 1));
        t = t.substr(0, i + 1) + kFiller + t.substr(k);
    }
    return contents;
}

// Each content in place of the first filler still in the text, in order.
void restoreTags(U32 &t, const std::vector<U32> &contents)
{
    for (const U32 &content : contents) {
        const std::size_t at = t.find(kFiller);
        if (at != U32::npos)
            t.replace(at, kFiller.size(), content);
    }
}

// The whole engine step by step.
std::string reference(std::string_view input, const Options &o)
{
    U32 t = decode(input);
    const U32 nbsp = U"\u00A0", entity = U"&nbsp;";
    std::vector<U32> tags;
    if (o.ignoreHTML)
        tags = stripTags(t);
    if (o.modifyPhrases) {
        for (std::size_t j = 0; j < o.modifySource.size(); ++j) {
            if (!o.modifySource[j].empty() && j < o.modifyTarget.size() && !o.modifyTarget[j].empty())
                replaceAll(t, decode(o.modifySource[j]), decode(o.modifyTarget[j]));
        }
    }
    if (o.usuwajTwardeSpacje) {
        const U32 form = o.używajNBSP ? entity : nbsp;
        if (!o.onlyAfterOgonki) {
            replaceAll(t, form, U" ");
        } else {
            for (char32_t letter : U32(U"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"))
                replaceAll(t, U32(1, letter) + form, U32(1, letter) + U" ");
        }
    }
    if (o.nonbreakingHyphen)
        listJoin(t, o.wifi, o.fixWifiCase, true, o.używajNBSP);
    if (o.addNonBreakingSpaces) {
        if (o.zawszeŁącz)
            listJoin(t, o.frazy, o.fixCase, false, o.używajNBSP);
        if (o.spinajZnaki) {
            for (char32_t lead : U32(U" ("))
                for (char32_t letter : U32(U"iwuazoIWUAZO"))
                    replaceAll(t, U32{lead, letter, ' '}, U32{lead, letter} + nbsp);
            for (char32_t letter : U32(U"iwuazoIWUAZO"))
                if (t.size() >= 2 && t[0] == letter && t[1] == ' ')
                    t = U32(1, letter) + nbsp + t.substr(2);
        }
        if (o.afterNumbers) {
            bool digit = false;
            auto isDigit = [](char32_t c) { return c >= '0' && c <= '9'; };
            for (std::size_t k = 0; k < t.size(); ++k) {
                if (t[k] != ' ') {
                    digit = isDigit(t[k]);
                } else if (digit) {
                    const char32_t d = k + 1 < t.size() ? t[k + 1] : 0;
                    if (d == ' ')
                        digit = false;
                    else if (!isDigit(d))
                        t[k] = 0xA0;
                }
            }
        }
        if (o.afterVariables) {
            for (std::size_t k = 0; k < t.size(); ++k)
                if (t[k] == ' ' && isVariableBefore(t, k, o.varA, o.varB))
                    t[k] = 0xA0;
        }
    }
    if (o.używajNBSP)
        replaceAll(t, nbsp, entity);
    if (o.ignoreHTML)
        restoreTags(t, tags);
    return encode(t);
}

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    bool coin() { return std::uniform_int_distribution<int>(0, 1)(rng_) == 1; }

    std::string pick(const std::vector<std::string> &alphabet, int minLength, int maxLength)
    {
        std::string s;
        const int n = std::uniform_int_distribution<int>(minLength, maxLength)(rng_);
        for (int i = 0; i < n; ++i)
            s += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng_)];
        return s;
    }

    // Up to maxPieces pieces; long texts reach the parts of the passes that
    // test 64 bytes at a time.
    std::string text(int maxPieces = 40)
    {
        return pick(
            {"a",     "i", "w", "z", "I", "O", " ", " ", " ", "<",  ">",      "\u00A0", "-", "\u2011",
             "%",     "{", "}", "(", "0", "5", "ą", "Ł", "ł", "\n", "&nbsp;", "k",      "S", "\u212A" /* KELVIN SIGN */,
             "\u017F" /* long s */},
            0, maxPieces);
    }

    // Entries of a list: random, or cut from the text so that they are found.
    std::vector<std::string> list(const std::string &text)
    {
        std::vector<std::string> entries;
        const U32 chars = decode(text);
        const int n = std::uniform_int_distribution<int>(0, 4)(rng_);
        for (int i = 0; i < n; ++i) {
            if (coin() && !chars.empty()) {
                const std::size_t from = std::uniform_int_distribution<std::size_t>(0, chars.size() - 1)(rng_);
                const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 9)(rng_);
                entries.push_back(encode(chars.substr(from, length)));
            } else {
                entries.push_back(pick({"a", "i", "w", "A", "ł", "Ł", "-", " ", "5", "\u00A0", "\u2011", "%", "K", "s"},
                                       0, 9));
            }
        }
        return entries;
    }

    // Two pieces of the text that overlap there, in either order, so that
    // the one taken first holds the other back: the characters [a, c) and
    // [b, d) with a < b < c < d. None for a text of fewer than three.
    std::vector<std::string> overlapping(const std::string &text)
    {
        const U32 chars = decode(text);
        if (chars.size() < 3)
            return {};
        auto at = [&](std::size_t from, std::size_t to) {
            return std::uniform_int_distribution<std::size_t>(from, to)(rng_);
        };
        const std::size_t a = at(0, chars.size() - 3);
        const std::size_t b = at(a + 1, std::min(a + 6, chars.size() - 2));
        const std::size_t c = at(b + 1, std::min(b + 6, chars.size() - 1));
        const std::size_t d = at(c + 1, std::min(c + 6, chars.size()));
        std::vector<std::string> pair{encode(chars.substr(a, c - a)), encode(chars.substr(b, d - b))};
        if (coin())
            std::swap(pair[0], pair[1]);
        return pair;
    }

    Options options(const std::string &text)
    {
        Options o;
        for (bool *b : {&o.modifyPhrases, &o.usuwajTwardeSpacje, &o.onlyAfterOgonki, &o.używajNBSP,
                        &o.nonbreakingHyphen, &o.fixWifiCase, &o.addNonBreakingSpaces, &o.zawszeŁącz, &o.fixCase,
                        &o.spinajZnaki, &o.afterNumbers, &o.afterVariables, &o.varA, &o.varB})
            *b = coin();
        o.ignoreHTML = coin();
        o.wifi = list(text);
        o.frazy = list(text);
        const int pairs = std::uniform_int_distribution<int>(0, 3)(rng_);
        for (int i = 0; i < pairs; ++i) {
            o.modifySource.push_back(pick({"a", "i", "w", " ", "ą", "5", "%", "\u00A0"}, 0, 5));
            o.modifyTarget.push_back(pick({"a", "i", "w", " ", "ą", "5", "%", "\u00A0"}, 0, 5));
        }
        return o;
    }

private:
    std::mt19937 rng_;
};

std::vector<std::string> tagContents(std::string_view text)
{
    std::vector<std::string> contents;
    engine::forEachTag(
        text, [](std::string_view) {}, [&](std::string_view c) { contents.emplace_back(c); });
    return contents;
}

// The entries of a list, each between « and ».
std::string listed(const std::vector<std::string> &list)
{
    std::string out;
    for (const std::string &entry : list)
        out += "«" + entry + "»";
    return out;
}

std::size_t characters(std::string_view s)
{
    return decode(s).size();
}

constexpr int kRounds = 4000;
constexpr int kLongRounds = 500;

} // namespace

TEST(Property, MatchesThePassesStepByStep)
{
    Generator g(20240601);
    for (int round = 0; round < kRounds + kLongRounds; ++round) {
        const std::string text = round < kRounds ? g.text() : g.text(400);
        Options o = g.options(text);
        for (bool protectTags : {false, true}) {
            o.ignoreHTML = protectTags;
            State state;
            ASSERT_EQ(engine::zepnijZnaki(text, o, state), reference(text, o))
                << "round " << round << ", tags " << (protectTags ? "protected" : "not protected") << ", text «" << text
                << "»";
        }
    }
}

TEST(Property, Invariants)
{
    Generator g(7);
    for (int round = 0; round < kRounds; ++round) {
        const std::string text = g.text();
        Options o = g.options(text);
        State state;
        const std::string result = engine::zepnijZnaki(text, o, state);
        SCOPED_TRACE("round " + std::to_string(round) + ", text «" + text + "»");

        // The result does not hang on the letters that stand for tags.
        for (char letter : {'a', 'i', 'w'}) {
            State other;
            ASSERT_EQ(engine::zepnijZnaki(text, o, other, sameLetter(letter)), result);
        }
        if (o.ignoreHTML) {
            // Pairs and entries hold no brackets, so the tags stand where they did.
            ASSERT_EQ(state.tags.stagi(), tagContents(text));
            ASSERT_EQ(tagContents(result), tagContents(text));
        }
        if (!o.modifyPhrases && !o.używajNBSP) {
            ASSERT_EQ(characters(result), characters(text));
        }

        Options off;
        off.wifi = o.wifi;
        off.frazy = o.frazy;
        off.modifySource = o.modifySource;
        off.modifyTarget = o.modifyTarget;
        ASSERT_EQ(engine::zepnijZnaki(text, off, state), text);
    }
}

// The program's own result, converted again by the same settings of the
// lists, the word joins, the entity output and the tags, stays as it is:
// every search and join takes the hard spaces a run puts in, in either form,
// as the spaces they stand for, so entries that overlap in the text are held
// back on the second run where they were on the first. Left off: the
// replacement pairs (a pair such as "a" → "aa" changes its own result on
// every run) and the hard-space removal (with entity output it removes on
// the second run the U+00A0 of the text that the first wrote as "&nbsp;").
TEST(Property, ASecondRunChangesNothing)
{
    Generator g(4102);
    for (int round = 0; round < kRounds + kLongRounds; ++round) {
        const std::string text = round < kRounds ? g.text() : g.text(400);
        Options o = g.options(text);
        o.modifyPhrases = o.usuwajTwardeSpacje = false;
        o.addNonBreakingSpaces = o.afterVariables = true;
        for (std::vector<std::string> *list : {&o.wifi, &o.frazy}) {
            for (const std::string &entry : g.overlapping(text))
                list->insert(list->begin() + static_cast<std::ptrdiff_t>(g.coin() ? 0 : list->size()), entry);
        }
        State state;
        const std::string once = engine::zepnijZnaki(text, o, state);
        ASSERT_EQ(engine::zepnijZnaki(once, o, state), once)
            << "round " << round << ", entities " << o.używajNBSP << ", tags " << o.ignoreHTML << ", hyphen terms "
            << o.nonbreakingHyphen << " " << listed(o.wifi) << ", phrases " << o.zawszeŁącz << " " << listed(o.frazy)
            << ", text «" << text << "»";
    }
}

// The list search decides its hits in stretches of the text; settled in the
// shortest stretches its entries allow, it still takes the hits of the
// search from the start after every hit.
TEST(Property, ListSearchInShortStretchesMatchesStepByStep)
{
    Generator g(99);
    for (int round = 0; round < kRounds; ++round) {
        const std::string text = g.text(400);
        std::vector<std::string> list = g.list(text);
        for (const std::string &entry : g.list(text))
            list.push_back(entry);
        const bool listCase = g.coin(), hyphens = g.coin();
        for (bool entities : {false, true}) {
            U32 expected = decode(text);
            listJoin(expected, list, listCase, hyphens, entities);
            std::string result = text;
            engine::detail::joinListEntries(result, list, listCase,
                                            hyphens ? engine::ListKind::hyphenTerms : engine::ListKind::phrases,
                                            entities, 1);
            ASSERT_EQ(result, encode(expected)) << "round " << round << ", entities " << entities << ", list "
                                                << listed(list) << ", text «" << text << "»";
        }
    }
}

// An entity read as a hard space is one character of six bytes: a hit of
// many of them is longer in bytes than four for each of its characters, and
// the stretches still wait for every hit that can hold another back.
TEST(Property, ListSearchInShortStretchesWaitsForHitsOfEntities)
{
    const std::vector<std::string> list = {"   ", "  a "};
    const std::string e = "&nbsp;";
    const std::string text = e + e + e + e + e + " " + e + "bb" + e + e + e + e + "aa" + e + "a" + e + " " + e + e + e +
                             e + e + e + "aa" + e + e + "a" + e + e + e + " ";
    for (bool hyphens : {false, true}) {
        U32 expected = decode(text);
        listJoin(expected, list, false, hyphens, true);
        std::string result = text;
        engine::detail::joinListEntries(result, list, false,
                                        hyphens ? engine::ListKind::hyphenTerms : engine::ListKind::phrases, true, 1);
        EXPECT_EQ(result, encode(expected)) << "hyphens " << hyphens;
    }
}

namespace {

// The result of a conversion, or the name of what it raised.
std::string outcome(const std::function<std::string()> &convert)
{
    try {
        return convert();
    } catch (const engine::ResultTooLarge &) {
        return "(too large)";
    } catch (const engine::RunawayReplacement &) {
        return "(runaway)";
    }
}

} // namespace

// A long text is converted in pieces at once, cut where lines begin. Cut
// wherever that is allowed, into as many pieces as it has lines, a text
// still gets the whole text's result, tag record and refusals.
TEST(Property, PiecesCutAtLineStartsGiveTheWholeTextsResult)
{
    Generator g(1215);
    std::mt19937 rng(1216);
    int cutRounds = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::string text = g.text(400);
        // Lines that open with U+FEFF, as the text's first line may.
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            if (g.coin() && g.coin())
                text.insert(at + 1, "\uFEFF");
        Options o = g.options(text);
        o.ignoreHTML = g.coin();
        // No limit, or one about the size of the result.
        const std::size_t most = g.coin() ? std::size_t(-1)
                                          : std::uniform_int_distribution<std::size_t>(0, 3 * text.size())(rng);
        State whole, cut;
        std::size_t pieces = 0;
        const std::string expected = outcome([&] {
            return engine::detail::zepnijZnaki(text, o, whole, {}, most, {1, 0});
        });
        ASSERT_EQ(outcome([&] {
                      return engine::detail::zepnijZnaki(text, o, cut, {}, most, {64, 1}, &pieces);
                  }),
                  expected)
            << "round " << round << ", " << pieces << " pieces, most " << most << ", text «" << text << "»";
        ASSERT_EQ(cut.tags.stagi(), whole.tags.stagi()) << "round " << round;
        cutRounds += pieces > 1;
    }
    // The check above means little unless many texts were cut.
    EXPECT_GT(cutRounds, kRounds / 4);
}
