#include "engine/CaseFold.h"

#include <unicode/uchar.h>

#include <memory>

namespace engine {

namespace {

// The folding of the Basic Multilingual Plane, taken from ICU once. Simple
// folding keeps every BMP code point inside the BMP.
const char16_t *bmpTable()
{
    static const std::unique_ptr<char16_t[]> table = [] {
        auto t = std::make_unique<char16_t[]>(0x10000);
        for (UChar32 c = 0; c < 0x10000; ++c)
            t[c] = static_cast<char16_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
        return t;
    }();
    return table.get();
}

} // namespace

char32_t foldCaseBeyondAscii(char32_t c)
{
    if (c < 0x10000)
        return bmpTable()[c];
    if (c <= 0x10FFFF)
        return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    return c;
}

} // namespace engine
