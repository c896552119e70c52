// Tag protection: contents of <...> are recorded, untouched by every pass and
// put back exactly. In the texts "␣" stands for U+00A0 and "¬" for U+2011.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using engine::Options;
using engine::State;
using enginetest::run;
using enginetest::sameLetter;
using enginetest::T;

namespace {

// Numbers its fillers so each one can be told apart.
engine::RandomLetters numberedFillers()
{
    return [count = 0](std::int64_t n) mutable {
        std::string s(static_cast<std::size_t>(n), 'f');
        s[0] = static_cast<char>('a' + count++ % 26);
        return s;
    };
}

Options protecting()
{
    Options o;
    o.ignoreHTML = true;
    return o;
}

} // namespace

TEST(TagProtection, RecordsContentsInTextOrder)
{
    struct C {
        const char *text;
        std::vector<std::string> contents;
    } cases[] = {
        {"x <b>y</b> z", {"b", "/b"}},
        {"<>", {""}},
        {"a < b", {}},
        {"x < y and z > w", {" y and z "}},
        {"<a<b>c>", {"a<b"}},
        {"<p\nclass='x'>a<", {"p\nclass='x'"}},
        {"a > b <c", {}},
    };
    for (const C &c : cases) {
        State state;
        state.stagi = {"left over"};
        state.stidy = {"left over"};
        EXPECT_EQ(run(c.text, protecting(), state), c.text);
        EXPECT_EQ(state.stagi, c.contents) << c.text;
        ASSERT_EQ(state.stidy.size(), c.contents.size());
        for (const std::string &filler : state.stidy)
            EXPECT_EQ(filler, std::string(45, 'a'));
    }
}

TEST(TagProtection, StripAndUnstripRoundTrip)
{
    State state;
    const std::string stripped = engine::prepareStripTags("x <b>y</b> <>z", state, numberedFillers());
    const std::string f0 = "a" + std::string(44, 'f'), f1 = "b" + std::string(44, 'f'), f2 = "c" + std::string(44, 'f');
    EXPECT_EQ(stripped, "x <" + f0 + ">y<" + f1 + "> <" + f2 + ">z");
    EXPECT_EQ(state.stagi, (std::vector<std::string>{"b", "/b", ""}));
    EXPECT_EQ(engine::prepareUnstripTags(stripped, state), "x <b>y</b> <>z");
    // Fillers are found whatever their letter case and wherever they moved.
    std::string upper = "<" + f1 + "> and <" + f0 + "> ";
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(engine::prepareUnstripTags(upper, state), "</b> AND <b> ");
    // A filler that is gone is skipped; the others still come back.
    EXPECT_EQ(engine::prepareUnstripTags("<x><" + f1 + ">", state), "<x></b>");
}

TEST(TagProtection, SecondCallStartsAfresh)
{
    State state;
    run("<a><b>", protecting(), state);
    run("<c>", protecting(), state);
    EXPECT_EQ(state.stagi, std::vector<std::string>{"c"});
    // A call without protection leaves the last protected call's record.
    run("<d>", Options{}, state);
    EXPECT_EQ(state.stagi, std::vector<std::string>{"c"});
}

// Every pass with tags in the text. The fillers are all one letter, the worst
// case for chance finds: no pair or list entry may touch them.
TEST(TagProtection, NoPassTouchesATag)
{
    Options o = protecting();
    o.addNonBreakingSpaces = true;
    struct C {
        const char *name;
        std::function<void(Options &)> set;
        const char *text, *expected;
    } cases[] = {
        {"pair", [](Options &o) { o.modifyPhrases = true; o.modifySource = {"a"}; o.modifyTarget = {"b"}; },
         "<a href>a", "<a href>b"},
        {"pair over a bracket", [](Options &o) { o.modifyPhrases = true; o.modifySource = {"<"}; o.modifyTarget = {"["}; },
         "<b>x", "[b>x"},
        {"removal", [](Options &o) { o.usuwajTwardeSpacje = true; }, "<a title='x␣y'>a␣b", "<a title='x␣y'>a b"},
        {"removal of entities", [](Options &o) { o.usuwajTwardeSpacje = o.używajNBSP = true; },
         "<a title='x&nbsp;y'>a&nbsp;b", "<a title='x&nbsp;y'>a b"},
        {"entities", [](Options &o) { o.używajNBSP = true; }, "<a title='x␣y'>a␣b", "<a title='x␣y'>a&nbsp;b"},
        {"hyphen term", [](Options &o) { o.nonbreakingHyphen = true; o.wifi = {"Wi-Fi"}; },
         "<img alt='Wi-Fi'>Wi-Fi", "<img alt='Wi-Fi'>Wi¬Fi"},
        {"letters-only phrase", [](Options &o) { o.zawszeŁącz = o.fixCase = true; o.frazy = {"AA"}; },
         "<x> aa", "<x> AA"},
        {"phrase", [](Options &o) { o.zawszeŁącz = true; o.frazy = {"Apple ID"}; },
         "<a title='Apple ID'>Apple ID</a>", "<a title='Apple ID'>Apple␣ID</a>"},
        {"one-letter words", [](Options &o) { o.spinajZnaki = true; }, "<p>i w domu</p><a i b>", "<p>i w␣domu</p><a i b>"},
        {"numbers", [](Options &o) { o.afterNumbers = true; }, "<h1>5 kotów</h1><td 5 x>", "<h1>5␣kotów</h1><td 5 x>"},
        {"placeholders", [](Options &o) { o.afterVariables = o.varA = o.varB = true; }, "<b %x> y {v}<i> z", "<b %x> y {v}<i> z"},
        {"unclosed tag", [](Options &o) { o.spinajZnaki = true; }, "<b>x < i y", "<b>x < i␣y"},
        {"nested <", [](Options &o) { o.spinajZnaki = true; }, "<a<b i c>c i d>", "<a<b i c>c i␣d>"},
        {"multi-line tag", [](Options &o) { o.spinajZnaki = true; }, "<a\n i x\n> i x", "<a\n i x\n> i␣x"},
    };
    for (const C &c : cases) {
        for (char letter : {'a', 'i', 'x'}) {
            Options with = o;
            c.set(with);
            State state;
            EXPECT_EQ(run(T(c.text), with, state, sameLetter(letter)), T(c.expected)) << c.name << ", fillers of " << letter;
        }
    }
    // Without protection the same placeholder text is joined.
    o.ignoreHTML = false;
    o.afterVariables = o.varA = true;
    EXPECT_EQ(run("<b %x> y", o), T("<b %x>␣y"));
}
