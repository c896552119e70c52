// Each pass of the engine through zepnijZnaki, with tables of cases.
// In the texts "␣" stands for U+00A0 and "¬" for U+2011.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using engine::Options;
using enginetest::run;
using enginetest::T;

namespace {

struct Case {
    const char *text;
    const char *expected;
};

void expectAll(const Options &options, std::initializer_list<Case> cases)
{
    for (const Case &c : cases)
        EXPECT_EQ(run(T(c.text), options), T(c.expected)) << "text: " << c.text;
}

Options joining()
{
    Options o;
    o.addNonBreakingSpaces = true;
    return o;
}

} // namespace

// ---- contract and pass order ----

TEST(Contract, EverySwitchOffLeavesTextAlone)
{
    Options o;
    o.wifi = {"Wi-Fi"};
    o.frazy = {"Apple ID"};
    o.modifySource = {"a"};
    o.modifyTarget = {"b"};
    for (const char *text : {"", "w domu Wi-Fi a␣b &nbsp; <b>x</b>", "5 kg %@ x {v} y",
                             "a\xFF"
                             "b\xC5"})
        EXPECT_EQ(run(T(text), o), T(text));
}

TEST(Contract, SetsTheJoiner)
{
    engine::State state;
    run("x", Options{}, state);
    EXPECT_EQ(state.łącznik, "\xC2\xA0");
}

TEST(Contract, MasterSwitchGatesOnlyTheJoiningPasses)
{
    Options o;
    o.spinajZnaki = o.zawszeŁącz = o.afterNumbers = o.afterVariables = o.varA = true;
    o.frazy = {"Apple ID"};
    o.nonbreakingHyphen = true;
    o.wifi = {"Wi-Fi"};
    expectAll(o, {{"w domu Apple ID 5 kg %@ x Wi-Fi", "w domu Apple ID 5 kg %@ x Wi¬Fi"}});
}

TEST(Contract, EmptyTextWithEverySwitchOn)
{
    Options o;
    o.ignoreHTML = o.modifyPhrases = o.usuwajTwardeSpacje = o.onlyAfterOgonki = o.używajNBSP = true;
    o.nonbreakingHyphen = o.fixWifiCase = o.addNonBreakingSpaces = o.zawszeŁącz = o.fixCase = true;
    o.spinajZnaki = o.afterNumbers = o.afterVariables = o.varA = o.varB = true;
    o.wifi = {"Wi-Fi"};
    o.frazy = {"Apple ID"};
    o.modifySource = {"a"};
    o.modifyTarget = {"b"};
    EXPECT_EQ(run("", o), "");
}

TEST(Contract, PassesBuildOnEachOther)
{
    Options o = joining();
    o.spinajZnaki = o.afterNumbers = o.afterVariables = o.varA = true;
    expectAll(o, {{"w 5 minut", "w␣5␣minut"}});
    // Pairs act before everything else; entities after everything else.
    o.modifyPhrases = true;
    o.modifySource = {"oraz"};
    o.modifyTarget = {"i"};
    o.używajNBSP = true;
    expectAll(o, {{"kot oraz pies", "kot i&nbsp;pies"}});
}

// ---- replacement pairs ----

TEST(ReplacementPairs, ActInListOrderExactlyAndNeverDelete)
{
    Options o;
    o.modifyPhrases = true;
    struct PairCase {
        std::vector<std::string> sources, targets;
        const char *text, *expected;
    } cases[] = {
        {{"napewno"}, {"na pewno"}, "Napewno napewno", "Napewno na pewno"},
        {{"a", "b"}, {"b", "c"}, "a b", "c c"},
        {{"a"}, {"aa"}, "aba", "aabaa"},
        {{"kot"}, {""}, "kot", "kot"},                       // an empty target is skipped
        {{"", "pies"}, {"x", "kot"}, "pies", "kot"},         // so is an empty source, and the rest apply
        {{"x", "y"}, {"1"}, "x y", "1 y"},                   // a source without a target is skipped
        {{"xyz", "abcdabcd"}, {"abcd", "Q"}, "xyzxyz", "Q"}, // a pair finds what an earlier one made
    };
    for (const PairCase &c : cases) {
        o.modifySource = c.sources;
        o.modifyTarget = c.targets;
        EXPECT_EQ(run(c.text, o), c.expected) << c.text;
    }
}

TEST(ReplacementPairs, StopWhenTheTextWouldGrowPastTheLimit)
{
    const std::string mega(1 << 20, 'a');
    struct GrowthCase {
        const char *name;
        std::string source, target;
        std::size_t pairs;
        std::string text;
        std::size_t expectedSize; // 0: refused
        std::size_t refusedPair;
    } cases[] = {
        // Doubles with every pair: the 21st would pass 16 bytes + 1 MB.
        {"a -> aa", "a", "aa", 40, "a", 0, 20},
        {"a -> ba", "a", "ba", 40, "a", 41, 0},
        // Seventeen times 1 MB is just the limit; eighteen times passes it.
        {"to the limit", "a", std::string(17, 'a'), 1, mega, 17 << 20, 0},
        {"past the limit", "a", std::string(18, 'a'), 1, mega, 0, 0},
    };
    for (const GrowthCase &c : cases) {
        SCOPED_TRACE(c.name);
        Options o;
        o.modifyPhrases = true;
        o.modifySource.assign(c.pairs, c.source);
        o.modifyTarget.assign(c.pairs, c.target);
        if (c.expectedSize) {
            EXPECT_EQ(run(c.text, o).size(), c.expectedSize);
            continue;
        }
        try {
            run(c.text, o);
            ADD_FAILURE() << "not refused";
        } catch (const engine::RunawayReplacement &runaway) {
            EXPECT_EQ(runaway.pair, c.refusedPair);
            EXPECT_EQ(runaway.source, c.source);
            EXPECT_EQ(runaway.target, c.target);
        }
    }
}

// A caller that can take only so many bytes gets the result when it fits, to
// the byte, and ResultTooLarge when it does not, also where passes shorten
// the text after others have grown it.
TEST(ResultLimit, RefusedExactlyWhenTheResultWouldNotFit)
{
    struct LimitCase {
        const char *name;
        std::string text;
        void (*set)(Options &);
    } cases[] = {
        {"joins", "w domu i w ogrodzie 5 kg", [](Options &o) { o.spinajZnaki = o.afterNumbers = true; }},
        {"entities", "a w b", [](Options &o) { o.spinajZnaki = o.używajNBSP = true; }},
        {"pairs that shorten", "abcabcabc w domu",
         [](Options &o) {
             o.modifyPhrases = o.spinajZnaki = true;
             o.modifySource = {"abc"};
             o.modifyTarget = {"x"};
         }},
        {"hard spaces taken out", T("a␣b␣c␣d w domu"), [](Options &o) { o.usuwajTwardeSpacje = o.spinajZnaki = true; }},
        {"tags longer and shorter than their marks", "<p class=\"wide\">x w domu</p><><><>",
         [](Options &o) { o.ignoreHTML = o.spinajZnaki = true; }},
        {"invalid bytes", "\xFF w domu \xC5 i\xFE", [](Options &o) { o.spinajZnaki = true; }},
        // KELVIN SIGN takes three bytes, the list's "k" one.
        {"list case that shortens", "\xE2\x84\xAA m \xE2\x84\xAA m",
         [](Options &o) {
             o.zawszeŁącz = o.fixCase = true;
             o.frazy = {"k m"};
         }},
    };
    for (const LimitCase &c : cases) {
        SCOPED_TRACE(c.name);
        Options o = joining();
        c.set(o);
        engine::State state;
        const std::string whole = engine::zepnijZnaki(c.text, o, state, enginetest::sameLetter('a'));
        ASSERT_NE(whole, c.text);
        EXPECT_EQ(engine::zepnijZnaki(c.text, o, state, enginetest::sameLetter('a'), whole.size()), whole);
        EXPECT_THROW(engine::zepnijZnaki(c.text, o, state, enginetest::sameLetter('a'), whole.size() - 1),
                     engine::ResultTooLarge);
    }
    engine::State state;
    EXPECT_EQ(engine::zepnijZnaki("", joining(), state, {}, 0), "");
    EXPECT_THROW(engine::zepnijZnaki("kot", Options{}, state, {}, 2), engine::ResultTooLarge)
        << "a text too long already is refused before any pass";
}

// ---- hard-space removal and entities ----

TEST(HardSpaceRemoval, FourVariants)
{
    Options o;
    o.usuwajTwardeSpacje = true;
    expectAll(o, {{"a␣b&nbsp;c", "a b&nbsp;c"}, {"a¬b", "a¬b"}});
    o.onlyAfterOgonki = true;
    expectAll(o, {{"są␣w␣domu", "są w␣domu"}, {"ŻÓŁĆ␣x ę␣␣y", "ŻÓŁĆ x ę ␣y"}, {"są&nbsp;w", "są&nbsp;w"}});
    o.używajNBSP = true; // the entity pass then runs too
    expectAll(o, {{"są&nbsp;w&nbsp;domu", "są w&nbsp;domu"}, {"ą␣b", "ą&nbsp;b"}, {"ą&NBSP;b", "ą&NBSP;b"}});
    o.onlyAfterOgonki = false;
    expectAll(o, {{"a␣b&nbsp;c", "a&nbsp;b c"}, {"a&NBSP;b", "a&NBSP;b"}});
}

TEST(HardSpaceRemoval, RunsBeforeTheJoins)
{
    Options o = joining();
    o.usuwajTwardeSpacje = o.spinajZnaki = true;
    expectAll(o, {{"Idę z␣kotem", "Idę z␣kotem"}, {"kot␣pies", "kot pies"}});
}

TEST(Entities, EveryHardSpaceBecomesTheEntity)
{
    Options o;
    o.używajNBSP = true;
    expectAll(o, {{"a␣b", "a&nbsp;b"}, {"a¬b ␣", "a¬b &nbsp;"}});
}

// ---- one-letter words ----

TEST(OneLetterWords, Joins)
{
    Options o = joining();
    o.spinajZnaki = true;
    expectAll(o, {
                     {"Idę z kotem", "Idę z␣kotem"},
                     {"w domu", "w␣domu"},
                     {"(a także)", "(a␣także)"},
                     {"Zamek i las\ni dom", "Zamek i␣las\ni dom"},
                     {"o, i. kot i", "o, i. kot i"},
                     {"x ą e y b", "x ą e y b"},
                     {"x\ti y \"o z", "x\ti y \"o z"},
                     {"x␣i y", "x␣i y"},
                     {"A I O U W Z", "A␣I␣O U␣W␣Z"},
                     {"x (I y", "x (I␣y"},
                     // A leading byte-order mark is not a character of the text: the
                     // letter after it opens the text, and the mark stays as it was.
                     {"\xEF\xBB\xBFw domu", "\xEF\xBB\xBFw␣domu"},
                     {"\xEF\xBB\xBFi w domu", "\xEF\xBB\xBFi␣w␣domu"},
                     {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
                     {"x\xEF\xBB\xBFw domu", "x\xEF\xBB\xBFw domu"},
                     {"\xEF\xBB\xBF\xEF\xBB\xBFw domu", "\xEF\xBB\xBF\xEF\xBB\xBFw domu"},
                 });
}

TEST(OneLetterWords, RunsOfOneLetterWordsFollowTheLetterOrder)
{
    Options o = joining();
    o.spinajZnaki = true;
    expectAll(o, {
                     {"x i i y", "x i␣i y"},
                     {"x i i i y", "x i␣i i␣y"},
                     {"x w i y", "x w␣i␣y"},
                     {"x i w y", "x i␣w y"},
                     {"x a i w y", "x a␣i␣w y"},
                     {"i w domu", "i␣w␣domu"}, // the start rule runs last
                     {"(i w y", "(i␣w␣y"},     // "(" patterns run after the space ones
                     {"x O i y", "x O␣i␣y"},
                     {"x i O y", "x i␣O y"},
                 });
}

// ---- numbers ----

TEST(Numbers, SpaceAfterADigit)
{
    Options o = joining();
    o.afterNumbers = true;
    expectAll(o, {
                     {"150 muszelek", "150␣muszelek"},
                     {"10 000 zł", "10 000␣zł"},
                     {"5  kg", "5  kg"},
                     {"5␣kg", "5␣kg"},
                     {"MP3 player", "MP3␣player"},
                     {"rok 2024 ", "rok 2024␣"},
                     {"5 \nx", "5␣\nx"},
                     {"a 1 2 3", "a 1 2 3"},
                     {"x5 ą", "x5␣ą"},
                 });
}

// ---- placeholders ----

TEST(Placeholders, BothSyntaxes)
{
    Options o = joining();
    o.afterVariables = o.varA = o.varB = true;
    expectAll(o, {
                     {"%@ kaczek", "%@␣kaczek"},
                     {"%1$@ i", "%1$@␣i"},
                     {"%(var) x", "%(var)␣x"},
                     {"{var} muszelki", "{var}␣muszelki"},
                     {"50% zniżki", "50% zniżki"},
                     {"100%, a", "100%,␣a"},
                     {"%x\nab c", "%x\nab␣c"},
                     {"{first name} x", "{first name} x"},
                     {"x} y", "x} y"},
                     {" x", " x"},
                     {"%a %b c", "%a␣%b␣c"},
                     {"%a␣b c", "%a␣b c"},
                 });
}

TEST(Placeholders, EachSyntaxOnItsOwnSwitch)
{
    Options o = joining();
    o.afterVariables = true;
    expectAll(o, {{"%@ x {v} y", "%@ x {v} y"}});
    o.varA = true;
    expectAll(o, {{"%@ x {v} y", "%@␣x {v} y"}});
    o.varA = false;
    o.varB = true;
    expectAll(o, {{"%@ x {v} y", "%@ x {v}␣y"}});
}

// "&nbsp;" ends a word as U+00A0 does: in HTML taken from a page and in the
// program's own entity output, which a second run then leaves as it is.
TEST(Placeholders, TheHardSpaceEntityEndsTheWordBefore)
{
    Options o = joining();
    o.afterVariables = o.varA = o.varB = true;
    expectAll(o, {
                     {"Zniżka 20%&nbsp;na wszystko", "Zniżka 20%&nbsp;na wszystko"},
                     {"%a&nbsp;b c", "%a&nbsp;b c"},
                     {"{v}&nbsp;{a&nbsp;b} c", "{v}&nbsp;{a&nbsp;b} c"},
                     {"%@&nbsp; x", "%@&nbsp; x"},
                     // Only the whole entity ends a word.
                     {"%a&nbsp b c", "%a&nbsp␣b c"},
                     {"%a;b c", "%a;b␣c"},
                     {"%a&amp;b c", "%a&amp;b␣c"},
                 });
    o.spinajZnaki = o.używajNBSP = true;
    for (const char *text : {"a %@ plików zajmuje dysk", "Zniżka 20%&nbsp;na wszystko", "{n} z {m} plików jest"}) {
        const std::string once = run(text, o);
        EXPECT_EQ(run(once, o), once) << "text: " << text;
    }
    EXPECT_EQ(run("a %@ plików zajmuje dysk", o), "a&nbsp;%@&nbsp;plików zajmuje dysk");
}

TEST(Placeholders, IsVariableBeforeAndIsNumber)
{
    Options o;
    o.varA = o.varB = true;
    struct C {
        const char *text;
        std::int64_t n;
        bool expected;
    } cases[] = {
        {"%@ x", 2, true}, {"50% x", 3, false},       {"{a} x", 3, true},     {"{a b} x", 5, false},
        {" x", 0, false},  {"żó%ł x", 4, true},       {"ab%", 9, true},       {"", 3, false},
        {"ab", -1, false}, {"%a&nbsp;b x", 9, false}, {"%a&nbsp x", 7, true},
    };
    for (const C &c : cases)
        EXPECT_EQ(engine::isVariableBefore(c.text, c.n, o), c.expected) << c.text << " @" << c.n;
    o.varA = o.varB = false;
    EXPECT_FALSE(engine::isVariableBefore("%@ x", 2, o));

    EXPECT_TRUE(engine::isNumber("0"));
    EXPECT_TRUE(engine::isNumber("9x"));
    EXPECT_FALSE(engine::isNumber(""));
    EXPECT_FALSE(engine::isNumber("a"));
    EXPECT_FALSE(engine::isNumber("\xD9\xA3")); // ARABIC-INDIC DIGIT THREE is no ASCII digit
}

// ---- list joins ----

TEST(HyphenTerms, CaseRuleAndMatching)
{
    Options o;
    o.nonbreakingHyphen = true;
    o.wifi = {"Wi-Fi", "SMS-a", "USB-C"};
    expectAll(o, {{"wi-fi i Wi-Fi", "wi¬fi i Wi¬Fi"}, {"SMS-ach", "SMS¬ach"}, {"Wi¬Fi", "Wi¬Fi"}, {"wi␣fi", "wi␣fi"}});
    o.fixWifiCase = true;
    expectAll(o, {{"wi-fi i Wi-Fi", "Wi¬Fi i Wi¬Fi"}, {"wI¬fI", "Wi¬Fi"}, {"usb-c", "USB¬C"}});

    o.wifi = {"Wi-Fi 6"};
    expectAll(o, {{"wi-fi␣6", "Wi¬Fi 6"}}); // case rule on: every character from the entry
    o.fixWifiCase = false;
    expectAll(o, {{"wi-fi␣6", "wi¬fi␣6"}});
    o.wifi = {T("Wi-Fi␣6")}; // a hard space in a term never matches
    expectAll(o, {{"Wi-Fi 6", "Wi-Fi 6"}, {"Wi-Fi␣6", "Wi-Fi␣6"}});
    o.wifi = {"-"}; // a one-character term
    expectAll(o, {{"a-b--c", "a¬b¬¬c"}});
}

TEST(Phrases, CaseRuleAndMatching)
{
    Options o = joining();
    o.zawszeŁącz = true;
    o.frazy = {"QOR Player", "Formuła 1", "Łódź Kaliska"};
    expectAll(o, {
                     {"qor player", "qor␣player"},
                     {"Formuła 10", "Formuła␣10"},
                     {"ŁÓDŹ KALISKA i łódź kaliska", "ŁÓDŹ␣KALISKA i łódź␣kaliska"},
                     {"QOR Player, QOR Player", "QOR␣Player, QOR␣Player"},
                     {"qor␣player", "qor␣player"},
                 });
    o.fixCase = true;
    expectAll(o, {{"qor player", "QOR␣Player"}, {"ŁÓDŹ KALISKA", "Łódź␣Kaliska"}, {"qor␣PLAYER", "QOR␣Player"}});
}

TEST(Phrases, OverlappingEntriesFirstInListWins)
{
    Options o = joining();
    o.zawszeŁącz = true;
    o.frazy = {"Apple Watch", "Watch Ultra"};
    expectAll(o, {{"Apple Watch Ultra", "Apple␣Watch Ultra"}});
    o.frazy = {"Watch Ultra", "Apple Watch"};
    expectAll(o, {{"Apple Watch Ultra", "Apple Watch␣Ultra"}});
}

TEST(Phrases, EntriesTakenAsWritten)
{
    Options o = joining();
    o.zawszeŁącz = true;
    o.frazy = {"", " ID", "a b "};
    expectAll(o, {{"Apple ID", "Apple␣ID"}, {"x a b", "x a b"}, {"a b c", "a␣b␣c"}});
    // A phrase with a plain hyphen does not match a non-breaking one made by
    // the hyphen-term pass of the same run.
    o.nonbreakingHyphen = true;
    o.wifi = {"Wi-Fi"};
    o.frazy = {"Wi-Fi Direct"};
    expectAll(o, {{"Wi-Fi Direct", "Wi¬Fi Direct"}});
}

// With entity output, "&nbsp;" is the program's hard space: the lists read
// it as U+00A0 (one space, never letters an entry could be found in), so the
// program's own result converted again stays as it is.
TEST(ListJoins, EntityOutputIsReadBackAsTheHardSpace)
{
    struct EntityCase {
        std::vector<std::string> wifi, frazy;
        bool listCase;
        const char *text;
        const char *once; // converted once, and again
    };
    const std::vector<EntityCase> cases = {
        {{}, {"Apple Watch", "Watch Ultra"}, false, "Mam Apple Watch Ultra", "Mam Apple&nbsp;Watch Ultra"},
        {{}, {"Watch Ultra", "Apple Watch"}, true, "apple watch ultra", "apple Watch&nbsp;Ultra"},
        {{"x-1 b", "b-y"}, {"1 b"}, false, "x-1 b-y", "x¬1&nbsp;b-y"},
        {{"x-1 b", "b-y"}, {"1 b"}, true, "x-1 b-y", "x¬1&nbsp;b-y"},
        {{}, {"a ", "p; b"}, false, "a  b", "a&nbsp; b"},
        // Written with the entity, an entry stands for the same phrase.
        {{}, {"Apple&nbsp;Watch", "Watch Ultra"}, false, "Apple Watch Ultra", "Apple&nbsp;Watch Ultra"},
        // The case rule writes the entry's characters over an entity as over
        // U+00A0: a hard space in a phrase, a plain space in a term.
        {{}, {"Apple Watch"}, true, "apple&nbsp;watch", "Apple&nbsp;Watch"},
        {{"Wi-Fi 6"}, {}, true, "wi-fi&nbsp;6", "Wi¬Fi 6"},
    };
    for (const EntityCase &c : cases) {
        Options o = joining();
        o.używajNBSP = true;
        o.nonbreakingHyphen = !c.wifi.empty();
        o.zawszeŁącz = !c.frazy.empty();
        o.wifi = c.wifi;
        o.frazy = c.frazy;
        o.fixWifiCase = o.fixCase = c.listCase;
        const std::string once = run(T(c.text), o);
        EXPECT_EQ(once, T(c.once)) << "text: " << c.text;
        EXPECT_EQ(run(once, o), once) << "text: " << c.text;
    }

    // With U+00A0 output "&nbsp;" is six letters like any others.
    Options o = joining();
    o.zawszeŁącz = true;
    o.frazy = {"Apple Watch", "Watch Ultra", "p; b"};
    expectAll(o, {{"Apple&nbsp;Watch Ultra", "Apple&nbsp;Watch␣Ultra"}, {"a&nbsp; b", "a&nbsp;␣b"}});
}

// ---- input that is not UTF-8 ----

TEST(InvalidUtf8, BytesKeptInPlaceAndMatchedOnlyByThemselves)
{
    Options o = joining();
    o.spinajZnaki = o.afterNumbers = o.usuwajTwardeSpacje = true;
    expectAll(o, {{"x i \xC5 5 \xFF"
                   "a␣b\xE2\x82",
                   "x i␣\xC5 5␣\xFF"
                   "a b\xE2\x82"}});

    // Bytes that look like the engine's own marks, and the highest code
    // point, pass through a protected run untouched.
    Options tags;
    tags.ignoreHTML = tags.używajNBSP = true;
    const std::string marks = "\xF4\x90\x80\x81<\xF4\x90\x80\x81>\xF4\x8F\xBF\xBF\xF4\x90\x82\x80";
    EXPECT_EQ(run(marks, tags), marks);

    Options pairs;
    pairs.modifyPhrases = true;
    pairs.modifySource = {"\x82", "\xFF"};
    pairs.modifyTarget = {"?", "!"};
    // "\x82" ends "ł" (C5 82) but only the stray byte is replaced.
    EXPECT_EQ(run("ł\x82\xFF", pairs), "ł?!");

    Options phrases = joining();
    phrases.zawszeŁącz = true;
    phrases.frazy = {"\xFF"
                     "a b"};
    EXPECT_EQ(run("\xFF"
                  "A B",
                  phrases),
              T("\xFF"
                "A␣B"));
}
