// The version-info page made safe before it is shown.
#include "update/SafePage.h"

#include <gtest/gtest.h>

namespace {

using updatewin::safePage;

TEST(SafePage, RebuildsThePageClosedAndWithoutScripts)
{
    const std::pair<const char *, const char *> cases[] = {
        {"<p class=a>Tekst <b>gruby</p>", "<p class=\"a\">Tekst <b>gruby</b></p>"},
        {"<!DOCTYPE html><!-- uwaga --><p>a</p></div>", "<p>a</p>"},
        {"<script>document.write('<p>x</p>')</script><p>b</p>", "<p>b</p>"},
        {"<style>p { color: red }</style><p>c</p>", "<style>p { color: red }</style><p>c</p>"},
        {"a < b <3 </ c", "a &lt; b &lt;3 &lt;/ c"},
        {"<a href='x\"y' title=\"<\">d</a><br/>", "<a href=\"x&quot;y\" title=\"&lt;\">d</a><br>"},
        {"<td>e</td><tr>f</tr>", "ef"},
        {"<table> <tr>g<td>h</td></tr></table>", "<table><tr><td>h</td></tr></table>"},
        {"<img src=\"a.png\"", ""},
        {"<ul><li>g<ul><li>h</ul></ul>", "<ul><li>g<ul><li>h</li></ul></li></ul>"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(safePage(QString::fromUtf8(in)).toStdString(), out) << in;
}

// Deeper than the limits, tags are left out and their text stays in place.
TEST(SafePage, FlattensWhatLiesTooDeep)
{
    const auto nested = [](const QString &open, const QString &close, int levels) {
        return open.repeated(levels) + QStringLiteral("koniec") + close.repeated(levels);
    };
    const QString tables = safePage(nested(QStringLiteral("<table><tr><td>"), QStringLiteral("</td></tr></table>"), 3000));
    EXPECT_EQ(tables.count(QStringLiteral("<table>")), updatewin::kMaximumTableDepth);
    EXPECT_EQ(tables.count(QStringLiteral("<td>")), updatewin::kMaximumTableDepth);
    EXPECT_EQ(tables.count(QStringLiteral("</td>")), updatewin::kMaximumTableDepth);
    EXPECT_TRUE(tables.contains(QStringLiteral("koniec")));

    const QString divs = safePage(nested(QStringLiteral("<div>"), QString(), 80000));
    EXPECT_EQ(divs.count(QStringLiteral("<div>")), updatewin::kMaximumDepth);
    EXPECT_EQ(divs.count(QStringLiteral("</div>")), updatewin::kMaximumDepth);

    const QString many = safePage(QStringLiteral("<p>x</p>").repeated(updatewin::kMaximumElements + 10));
    EXPECT_EQ(many.count(QStringLiteral("<p>")), updatewin::kMaximumElements);
    EXPECT_EQ(many.count(u'x'), updatewin::kMaximumElements + 10);
}

} // namespace
