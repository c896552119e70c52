// The string operations the passes stand on: byte-exact replace-all,
// case-insensitive search, UTF-8 stand-ins, case folding, random letters.
#include "EngineTestSupport.h"

#include "engine/CaseFold.h"
#include "engine/StringOps.h"
#include "engine/Utf8.h"

#include <gtest/gtest.h>

#include <set>

using engine::findIgnoringCase;
using engine::replaceAllB;

TEST(ReplaceAllB, OneLeftToRightScan)
{
    struct Case {
        const char *text, *find, *replacement, *expected;
    } cases[] = {
        {"a b a", "a", "c", "c b c"},
        {"aaa", "aa", "b", "ba"},                                       // occurrences never overlap
        {"aba", "a", "aa", "aabaa"},                                    // the replacement is not looked at again
        {"Napewno napewno", "napewno", "na pewno", "Napewno na pewno"}, // letter case counts
        {"abc", "", "x", "abc"},                                        // an empty find changes nothing
        {"", "a", "b", ""},
        {"ab", "abc", "x", "ab"},
        {"łąka", "ą", "a", "łaka"},
    };
    for (const Case &c : cases) {
        std::string s = c.text;
        const bool changed = replaceAllB(s, c.find, c.replacement);
        EXPECT_EQ(s, c.expected) << c.text << " / " << c.find;
        EXPECT_EQ(changed, s != c.text) << c.text;
    }
}

TEST(FindIgnoringCase, FoldsEveryLetter)
{
    struct Case {
        const char *hay, *needle;
        std::optional<std::size_t> pos;
    } cases[] = {
        {"w ŁÓDŹ i", "łódź", 2},
        {"xŻ", "ż", 1},
        {"STRASSE", "strasse", 0},
        {"abc", "d", std::nullopt},
        {"abc", "", std::nullopt},
        {"ab", "abc", std::nullopt},
        {"\xE2\x84\xAA"
         "a",
         "ka", 0}, // KELVIN SIGN folds to "k"
    };
    for (const Case &c : cases) {
        const auto hit = findIgnoringCase(c.hay, c.needle);
        ASSERT_EQ(hit.has_value(), c.pos.has_value()) << c.hay << " / " << c.needle;
        if (hit) {
            EXPECT_EQ(hit->pos, *c.pos) << c.hay;
        }
    }
    // The match is measured in the hay's bytes, not the needle's.
    EXPECT_EQ(findIgnoringCase("\xE2\x84\xAA"
                               "a",
                               "ka")
                  ->length,
              4u);
    // A search starts at the offset given.
    EXPECT_EQ(findIgnoringCase("ab ab", "AB", 1)->pos, 3u);
}

TEST(FindIgnoringCase, InvalidBytesMatchOnlyThemselves)
{
    EXPECT_EQ(findIgnoringCase("x\xFF"
                               "y",
                               "\xFF"
                               "Y")
                  ->pos,
              1u);
    // "\x82" is the second byte of "ł" and must not be found inside it.
    EXPECT_FALSE(findIgnoringCase("ł", "\x82").has_value());
}

TEST(CaseFold, SimpleFolding)
{
    EXPECT_EQ(engine::foldCase(U'Ł'), U'ł');
    EXPECT_EQ(engine::foldCase(U'Ż'), U'ż');
    EXPECT_EQ(engine::foldCase(U'Q'), U'q');
    EXPECT_EQ(engine::foldCase(U'ß'), U'ß'); // simple folding keeps one code point
    EXPECT_EQ(engine::foldCase(U'ẞ'), U'ß');
    EXPECT_EQ(engine::foldCase(0x10400), 0x10428u);   // DESERET CAPITAL LONG I
    EXPECT_EQ(engine::foldCase(0x110081), 0x110081u); // stand-ins stay
}

TEST(Utf8, InvalidBytesBecomeStandInsAndBack)
{
    const std::string cases[] = {
        "plain",
        "\xFF",
        "a\x80"
        "b",
        "\xC5",
        "\xC5"
        "a",
        "\xE2\x82",
        "\xED\xA0\x80" /* surrogate */,
        "\xC0\xAF" /* overlong */,
        "\xF4\x90\x80\x80" /* above U+10FFFF */,
        "\xF0\x9F\x98\x80" /* valid */,
    };
    for (const std::string &c : cases) {
        const std::string working = engine::utf8::escaped(c);
        // Every character of the working text decodes; stand-ins map back to
        // the bytes they replace.
        std::string back;
        for (std::size_t i = 0, length = 0; i < working.size(); i += length) {
            const char32_t ch = engine::utf8::decode(working, i, length);
            if (engine::utf8::isRawByte(ch))
                back += static_cast<char>(ch - engine::utf8::kRawByteBase);
            else
                back.append(working, i, length);
        }
        EXPECT_EQ(back, c);
    }
    EXPECT_EQ(engine::utf8::escaped("za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"), "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87");
}

// Long texts are checked 64 bytes at a time, a two-byte character at the
// end of a block reaching into the next: the same stand-ins as character by
// character, wherever the two-byte characters and the bytes that begin no
// valid sequence stand.
TEST(Utf8, LongTextsEscapedAsCharacterByCharacter)
{
    const auto byCharacters = [](const std::string &s) {
        std::string out;
        for (std::size_t i = 0; i < s.size();) {
            const std::size_t length = engine::utf8::validLength(s, i);
            if (length) {
                out.append(s, i, length);
                i += length;
            } else {
                engine::utf8::append(out, engine::utf8::kRawByteBase + static_cast<unsigned char>(s[i]));
                ++i;
            }
        }
        return out;
    };
    const std::string odd[] = {"", "\x80", "\xC5", "\xC1\xBF", "\xE2\x82", "\xE2\x82\xAC", "\xFF", "\xC5\xC5"};
    for (std::size_t size : {63u, 64u, 65u, 66u, 129u, 200u}) {
        for (std::size_t letterAt = 0; letterAt + 2 <= size; ++letterAt) {
            for (const std::string &bad : odd) {
                for (std::size_t badAt : {std::size_t{0}, letterAt + 2, size / 2, size - 1}) {
                    std::string text(size, 'a');
                    text.replace(letterAt, 2, "\xC5\x82"); // ł
                    text.insert(std::min(badAt, text.size()), bad);
                    const std::string expected = byCharacters(text);
                    ASSERT_EQ(engine::utf8::escaped(text), expected) << size << " " << letterAt << " " << badAt;
                    ASSERT_EQ(engine::utf8::isValid(text), expected == text) << size << " " << letterAt << " " << badAt;
                }
            }
        }
    }
}

TEST(RandomLetters, LettersAToZ)
{
    EXPECT_EQ(engine::randomLetters(0), "");
    EXPECT_EQ(engine::randomLetters(-3), "");
    std::set<char> seen;
    for (int round = 0; round < 200; ++round) {
        const std::string s = engine::randomLetters(45);
        ASSERT_EQ(s.size(), 45u);
        for (char c : s) {
            ASSERT_TRUE(c >= 'a' && c <= 'z') << c;
            seen.insert(c);
        }
    }
    EXPECT_EQ(seen.size(), 26u);
    EXPECT_NE(engine::randomLetters(45), engine::randomLetters(45));
}
