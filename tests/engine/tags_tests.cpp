// Tag protection: contents of <...> are recorded, untouched by every pass and
// put back exactly. In the texts "␣" stands for U+00A0 and "¬" for U+2011.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using engine::Options;
using engine::State;
using enginetest::run;
using enginetest::sameLetter;
using enginetest::T;
using namespace std::string_literals;

namespace {

Options protecting()
{
    Options o;
    o.ignoreHTML = true;
    return o;
}

bool isFiller(const std::string &s)
{
    return s.size() == 45 && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

} // namespace

TEST(TagProtection, RecordsContentsInTextOrder)
{
    struct C {
        std::string text;
        std::vector<std::string> contents;
    } cases[] = {
        {"x <b>y</b> z", {"b", "/b"}},
        {"<>", {""}},
        {"a < b", {}},
        {"x < y and z > w", {" y and z "}},
        {"<a<b>c>", {"a<b"}},
        {"<p\nclass='x'>a<", {"p\nclass='x'"}},
        {"a > b <c", {}},
        {"<\0\xFF><>"s, {"\0\xFF"s, ""}},
    };
    for (const C &c : cases) {
        State state;
        engine::prepareStripTags("<left over>", state);
        EXPECT_EQ(run(c.text, protecting(), state), c.text);
        EXPECT_EQ(state.tags.stagi(), c.contents) << c.text;
        const std::vector<std::string> fillers = state.tags.stidy();
        ASSERT_EQ(fillers.size(), c.contents.size());
        for (const std::string &filler : fillers)
            EXPECT_TRUE(isFiller(filler)) << filler;
    }
}

// The fillers are not kept but spelled when read: every read gives the same
// letters, those put in the text, and no two of one record are alike.
TEST(TagProtection, StripAndUnstripRoundTrip)
{
    State state;
    int asked = 0;
    const engine::RandomLetters counted = [&](std::int64_t n) {
        ++asked;
        return engine::randomLetters(n);
    };
    const std::string stripped = engine::prepareStripTags("x <b>y</b> <>z", state, counted);
    const std::vector<std::string> f = state.tags.stidy();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(stripped, "x <" + f[0] + ">y<" + f[1] + "> <" + f[2] + ">z");
    EXPECT_EQ(state.tags.stagi(), (std::vector<std::string>{"b", "/b", ""}));
    EXPECT_EQ(engine::prepareUnstripTags(stripped, state), "x <b>y</b> <>z");
    // Fillers are found whatever their letter case and wherever they moved.
    std::string upper = "<" + f[1] + "> and <" + f[0] + "> ";
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(engine::prepareUnstripTags(upper, state), "</b> AND <b> ");
    // A filler that is gone is skipped; the others still come back.
    EXPECT_EQ(engine::prepareUnstripTags("<x><" + f[1] + ">", state), "<x></b>");

    // A second strip adds to the record with fillers of its own.
    const std::string more = engine::prepareStripTags("<i>", state, counted);
    const std::vector<std::string> all = state.tags.stidy();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 3), f);
    EXPECT_EQ(more, "<" + all[3] + ">");
    EXPECT_EQ(asked, 1);

    // Many tags, with a source that gives the same letters each time: still
    // no two fillers alike.
    State many;
    std::string tags;
    for (int i = 0; i < 20000; ++i)
        tags += "<>";
    run(tags, protecting(), many);
    std::vector<std::string> fillers = many.tags.stidy();
    ASSERT_EQ(fillers.size(), 20000u);
    EXPECT_TRUE(std::all_of(fillers.begin(), fillers.end(), isFiller));
    EXPECT_EQ(many.tags.stidy(), fillers);
    std::sort(fillers.begin(), fillers.end());
    EXPECT_EQ(std::adjacent_find(fillers.begin(), fillers.end()), fillers.end());
}

TEST(TagProtection, SecondCallStartsAfresh)
{
    State state;
    run("<a><b>", protecting(), state, {});
    const std::vector<std::string> fillers = state.tags.stidy();
    run("<c>", protecting(), state, {});
    EXPECT_EQ(state.tags.stagi(), std::vector<std::string>{"c"});
    ASSERT_EQ(state.tags.stidy().size(), 1u);
    EXPECT_NE(state.tags.stidy()[0], fillers[0]) << "a new call draws new fillers";
    // A call without protection leaves the last protected call's record.
    run("<d>", Options{}, state);
    EXPECT_EQ(state.tags.stagi(), std::vector<std::string>{"c"});
}

// Every pass with tags in the text, whatever letters the random source gives:
// no pair or list entry may touch a tag.
TEST(TagProtection, NoPassTouchesATag)
{
    Options o = protecting();
    o.addNonBreakingSpaces = true;
    struct C {
        const char *name;
        std::function<void(Options &)> set;
        const char *text, *expected;
    } cases[] = {
        {"pair",
         [](Options &o) {
             o.modifyPhrases = true;
             o.modifySource = {"a"};
             o.modifyTarget = {"b"};
         },
         "<a href>a", "<a href>b"},
        {"pair over a bracket",
         [](Options &o) {
             o.modifyPhrases = true;
             o.modifySource = {"<"};
             o.modifyTarget = {"["};
         },
         "<b>x", "[b>x"},
        {"removal", [](Options &o) { o.usuwajTwardeSpacje = true; }, "<a title='x␣y'>a␣b", "<a title='x␣y'>a b"},
        {"removal of entities", [](Options &o) { o.usuwajTwardeSpacje = o.używajNBSP = true; },
         "<a title='x&nbsp;y'>a&nbsp;b", "<a title='x&nbsp;y'>a b"},
        {"entities", [](Options &o) { o.używajNBSP = true; }, "<a title='x␣y'>a␣b", "<a title='x␣y'>a&nbsp;b"},
        {"hyphen term",
         [](Options &o) {
             o.nonbreakingHyphen = true;
             o.wifi = {"Wi-Fi"};
         },
         "<img alt='Wi-Fi'>Wi-Fi", "<img alt='Wi-Fi'>Wi¬Fi"},
        {"letters-only phrase",
         [](Options &o) {
             o.zawszeŁącz = o.fixCase = true;
             o.frazy = {"AA"};
         },
         "<x> aa", "<x> AA"},
        {"phrase",
         [](Options &o) {
             o.zawszeŁącz = true;
             o.frazy = {"Apple ID"};
         },
         "<a title='Apple ID'>Apple ID</a>", "<a title='Apple ID'>Apple␣ID</a>"},
        {"one-letter words", [](Options &o) { o.spinajZnaki = true; }, "<p>i w domu</p><a i b>",
         "<p>i w␣domu</p><a i b>"},
        {"numbers", [](Options &o) { o.afterNumbers = true; }, "<h1>5 kotów</h1><td 5 x>", "<h1>5␣kotów</h1><td 5 x>"},
        {"placeholders", [](Options &o) { o.afterVariables = o.varA = o.varB = true; }, "<b %x> y {v}<i> z",
         "<b %x> y {v}<i> z"},
        {"unclosed tag", [](Options &o) { o.spinajZnaki = true; }, "<b>x < i y", "<b>x < i␣y"},
        {"nested <", [](Options &o) { o.spinajZnaki = true; }, "<a<b i c>c i d>", "<a<b i c>c i␣d>"},
        {"multi-line tag", [](Options &o) { o.spinajZnaki = true; }, "<a\n i x\n> i x", "<a\n i x\n> i␣x"},
    };
    for (const C &c : cases) {
        for (char letter : {'a', 'i', 'x'}) {
            Options with = o;
            c.set(with);
            State state;
            EXPECT_EQ(run(T(c.text), with, state, sameLetter(letter)), T(c.expected))
                << c.name << ", fillers of " << letter;
        }
    }
    // Without protection the same placeholder text is joined.
    o.ignoreHTML = false;
    o.afterVariables = o.varA = true;
    EXPECT_EQ(run("<b %x> y", o), T("<b %x>␣y"));
}
