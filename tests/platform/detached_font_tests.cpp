// A font for a document built on another thread: equal to the one it was
// made from, with the same values set, and sharing none of its data,
// whatever was set on it before and whether it was drawn with or not.
#include "platform/DetachedFont.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct FontCase {
    const char *name;
    std::function<void(QFont &)> set;
};

TEST(DetachedFont, SharesNothingWithTheFontAndEqualsIt)
{
    // clang-format off
    const FontCase cases[] = {
        {"nothing set", [](QFont &) {}},
        {"kerning set on", [](QFont &f) { f.setKerning(true); }},
        {"kerning set off", [](QFont &f) { f.setKerning(false); }},
        {"family, size, weight and kerning set", [](QFont &f) {
            f.setFamily(QStringLiteral("Serif"));
            f.setPointSizeF(13.5);
            f.setBold(true);
            f.setKerning(true);
        }},
    };
    // clang-format on
    for (const FontCase &c : cases) {
        for (bool drawnWith : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (drawnWith ? ", drawn with" : ""));
            QFont font;
            c.set(font);
            if (drawnWith)
                QFontMetricsF(font).horizontalAdvance(QStringLiteral("Zażółć gęślą jaźń"));
            const QFont before = font;
            const uint setBefore = font.resolveMask();

            const QFont own = platform::detachedFont(font);

            EXPECT_FALSE(own.isCopyOf(font));
            EXPECT_EQ(own, font);
            EXPECT_EQ(own.kerning(), font.kerning());
            EXPECT_EQ(own.resolveMask(), setBefore);
            // The font it was made from is left as it was.
            EXPECT_TRUE(font.isCopyOf(before));
            EXPECT_EQ(font.resolveMask(), setBefore);
        }
    }
}

} // namespace
