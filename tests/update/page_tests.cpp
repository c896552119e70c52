// The version-info page rebuilt from the allowlist before it is shown.
#include "update/PageText.h"
#include "update/PageBuild.h"
#include "update/SafePage.h"
#include "platform/ThreadHandOver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using updatewin::safePage;

const QUrl kBase(QStringLiteral("https://spinacz.riraza.invalid/spinacz_versioninfo.html"));

// What a release note needs passes; every other element, attribute and
// resource goes, the text of a left-out element staying in its place.
TEST(SafePage, KeepsOnlyTheAllowlist)
{
    const std::pair<const char *, const char *> cases[] = {
        // What a release note needs, as it stands.
        {"<h2>Nowości</h2><p>Tekst <b>gruby</b>, <strong>mocny</strong>, <i>pochyły</i>, <em>ważny</em><br>dalej</p>"
         "<ul><li>a</li></ul><ol><li>b</li></ol>",
         "<h2>Nowości</h2><p>Tekst <b>gruby</b>, <strong>mocny</strong>, <i>pochyły</i>, <em>ważny</em><br>dalej</p>"
         "<ul><li>a</li></ul><ol><li>b</li></ol>"},
        // Closed in order.
        {"<p class=a>Tekst <b>gruby</p>", "<p>Tekst <b>gruby</b></p>"},
        {"<ul><li>g<ul><li>h</ul></ul>", "<ul><li>g<ul><li>h</li></ul></li></ul>"},
        {"<b/>x<p />", "<b></b>x<p></p>"},
        // No attribute but a link's address and a cell's spans.
        {"<p class=a id=b style=\"font-size: 100000px\" onclick=\"x()\" align=center>c</p>", "<p>c</p>"},
        // Style sheets, pictures and every other way to name a file.
        {"<style>@import url(/tmp/real.png); @import url(real.png);</style><img src=\"/tmp/real.png\"><img src=real.png>"
         "<p>x</p>",
         "<p>x</p>"},
        {"<link rel=stylesheet href=\"file:///tmp/a.css\"><body background=\"pic.png\"><p "
         "style=\"background-image: url(/dev/zero)\">y</p><object data=a.svg>z</object></body>",
         "<p>y</p>z"},
        {"<svg><style>@import url(x.css)</style><image href=\"a.png\"/><text>s</text></svg>", "s"},
        // Scripts and content that is no text of the page, whole.
        {"<script>document.write('<p>x</p>')</script><p>b</p>", "<p>b</p>"},
        {"<template><p>t</p></template><iframe src=x>f</iframe><noscript>n</noscript><textarea>a</textarea>k", "k"},
        {"<!DOCTYPE html><!-- uwaga --><?xml x?><p>a</p></div>", "<p>a</p>"},
        // Unknown and left-out elements keep their text.
        {"<div><span>a</span><font size=7>b</font><center>c</center></div><hr>", "ab<br>c"},
        // Tables: bounded spans, nothing else; no text between cells.
        {"<table cellpadding=2000000000 cellspacing=9 border=9 width=99999 height=99999><tr height=1e9>"
         "<td colspan=2000000000 rowspan=7 width=1e9 style=\"padding: 1e9px\">x</td><th colspan=x rowspan=0>y</th>"
         "</tr></table>",
         "<table><tr><td colspan=\"32\" rowspan=\"7\">x</td><th>y</th></tr></table>"},
        {"<td>e</td><tr>f</tr>", "ef"},
        {"<table> <tr>g<td>h</td></tr><p>i</p><caption>j</caption></table>", "<table><tr><td>h</td></tr></table>"},
        // Links: https only, relative ones from the page's address.
        {"<a href=\"https://example.org/a?b=1&amp;c=2\">n</a>",
         "<a href=\"https://example.org/a?b=1&amp;c=2\" title=\"https://example.org/a?b=1&amp;c=2\">n</a>"},
        {"<a href=\"/pobierz\">d</a><a href='x\"y'>e</a>",
         "<a href=\"https://spinacz.riraza.invalid/pobierz\" title=\"https://spinacz.riraza.invalid/pobierz\">d</a>"
         "<a href=\"https://spinacz.riraza.invalid/x%22y\" title=\"https://spinacz.riraza.invalid/x%22y\">e</a>"},
        {"<a href=\"http://example.org/\">h</a><a href=\"file:///etc/passwd\">f</a><a href=\"javascript:x()\">j</a>"
         "<a href=\"https://user@example.org/\">u</a><a name=k>k</a>",
         "hfjuk"},
        // The title, as text.
        {"<html><head><title>Nowo&#347;ci <b></title><meta charset=utf-8></head><body><p>c</p></body></html>",
         "<title>Nowości &lt;b&gt;</title><p>c</p>"},
        // Text: references read, markup characters written as references,
        // controls left out.
        {"a < b <3 </ c >", "a &lt; b &lt;3 &lt;/ c &gt;"},
        {"&amp; &lt; &nbsp; &#x105;&#261; &#0; &#xD800; &#99999999; &#999999999; & &x &unknown; &; &#;",
         "&amp; &lt; \xc2\xa0 ąą \xef\xbf\xbd \xef\xbf\xbd \xef\xbf\xbd &amp;#999999999; &amp; &amp;x &amp;unknown; &amp;; "
         "&amp;#;"},
        {"a\x01\x7f\xc2\x85\x62&#x1;", "ab"},
        {"<img src=\"a.png\"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(safePage(QString::fromUtf8(in), kBase).toStdString(), out) << in;
}

// Deeper than the limits, tags are left out and their text stays in place.
TEST(SafePage, FlattensWhatLiesTooDeep)
{
    const auto nested = [](const QString &open, const QString &close, int levels) {
        return open.repeated(levels) + QStringLiteral("koniec") + close.repeated(levels);
    };
    const QString tables = safePage(nested(QStringLiteral("<table><tr><td>"), QStringLiteral("</td></tr></table>"),
                                           3000));
    EXPECT_EQ(tables.count(QStringLiteral("<table>")), updatewin::kMaximumTableDepth);
    EXPECT_EQ(tables.count(QStringLiteral("<td>")), updatewin::kMaximumTableDepth);
    EXPECT_EQ(tables.count(QStringLiteral("</td>")), updatewin::kMaximumTableDepth);
    EXPECT_TRUE(tables.contains(QStringLiteral("koniec")));

    const QString bold = safePage(nested(QStringLiteral("<b>"), QString(), 80000));
    EXPECT_EQ(bold.count(QStringLiteral("<b>")), updatewin::kMaximumDepth);
    EXPECT_EQ(bold.count(QStringLiteral("</b>")), updatewin::kMaximumDepth);

    const QString many = safePage(QStringLiteral("<p>x</p>").repeated(updatewin::kMaximumElements + 10));
    EXPECT_EQ(many.count(QStringLiteral("<p>")), updatewin::kMaximumElements);
    EXPECT_EQ(many.count(u'x'), updatewin::kMaximumElements + 10);
}

// A paragraph, list, item, line break or table left out past a limit still
// ends the line of the text before it and of its own: as a line break, or
// past the element limit as a space; never an empty line, and an element
// within a line (bold, a link) left out joins its text to its line as ever.
TEST(SafePage, BlocksLeftOutStillEndTheirLines)
{
    const QString deep = QStringLiteral("<b>").repeated(updatewin::kMaximumDepth);
    const QString full = QStringLiteral("<br>").repeated(updatewin::kMaximumElements);
    const struct {
        const char *what;
        QString page;
        QString shown;      // the page's text from its first letter
        QString lines = {}; // its plain lines, when they differ
    } cases[] = {
        {"a list too deep", deep + QStringLiteral("koniec<ul><li>dalej</li></ul>po"),
         QStringLiteral("koniec\ndalej\npo")},
        {"items too deep", deep + QStringLiteral("<ol><li>a<li>b</ol>c"), QStringLiteral("a\nb\nc")},
        {"a paragraph and a heading too deep", deep + QStringLiteral("a<p>b</p><h2>c</h2>d"),
         QStringLiteral("a\nb\nc\nd")},
        {"a line break too deep", deep + QStringLiteral("a<br>b"), QStringLiteral("a\nb")},
        {"a table too deep", deep + QStringLiteral("a<table><tr><td>b</td><td>c</td></tr></table>d"),
         QStringLiteral("a\nb c\nd")},
        {"within a line, too deep", deep + QStringLiteral("ko<i>ni</i>e<a href=\"https://a.pl/\">c</a>"),
         QStringLiteral("koniec")},
        {"past the element limit", full + QStringLiteral("a<p>b</p><ul><li>c</ul>d<br>e"), QStringLiteral("a b c d e"),
         QStringLiteral("a\nb\nc\nd\ne")},
        {"a div too deep", deep + QStringLiteral("a<div>b</div>c"), QStringLiteral("a\nb\nc")},
        {"a div past the element limit", full + QStringLiteral("a<div>b<pre>c\nd</pre></div>e"),
         QStringLiteral("a b c d e"), QStringLiteral("a\nb\nc\nd\ne")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const updatewin::SafePageText page = updatewin::safePageAndLines(c.page);
        QTextDocument document;
        document.setHtml(page.html);
        const QString shown = document.toPlainText();
        EXPECT_EQ(shown.mid(shown.indexOf(c.shown.front())).toStdString(), c.shown.toStdString());
        EXPECT_EQ(page.lines.toStdString(), (c.lines.isEmpty() ? c.shown : c.lines).toStdString());
    }
}

// Elements outside the allowlist that a browser lays out as blocks end the
// line before their text and the line of their text, wherever they stand,
// as a browser's text view of the page shows them; several ending at one
// place end one line, never leaving an empty one. A pre keeps its text's
// line breaks (all but one right after its start tag and one before its
// end). An inline element left out ends no line.
TEST(SafePage, BlockElementsLeftOutEndTheirLines)
{
    const struct {
        const char *what;
        QString page;
        QString shown;      // the page's text as the viewer shows it
        QString lines = {}; // its plain lines, when they differ
    } cases[] = {
        {"release notes in divs", QStringLiteral("<div>Wersja 2.6</div><div>Poprawki błędów</div>"),
         QStringLiteral("Wersja 2.6\nPoprawki błędów")},
        {"nested blocks ending at one place",
         QStringLiteral("<article><header><div>a</div></header><section><div><div>b</div></div></section></article>"
                        "<footer>c</footer>"),
         QStringLiteral("a\nb\nc")},
        {"inside a kept paragraph and item",
         QStringLiteral("<p>a<div>b</div>c</p><ul><li>d<blockquote>e</blockquote></li></ul>"),
         QStringLiteral("a\nb\nc\nd\ne")},
        {"a definition list", QStringLiteral("<dl><dt>Termin</dt><dd>Opis</dd><dt>Drugi</dt><dd>Jego opis</dd></dl>"),
         QStringLiteral("Termin\nOpis\nDrugi\nJego opis")},
        {"a rule", QStringLiteral("a<hr>b<hr/><hr>c"), QStringLiteral("a\nb\nc")},
        {"a form", QStringLiteral("x<form><fieldset><legend>L</legend>pole</fieldset></form>y"),
         QStringLiteral("x\nL\npole\ny")},
        {"details", QStringLiteral("x<details><summary>Więcej</summary>treść</details>y"),
         QStringLiteral("x\nWięcej\ntreść\ny")},
        {"pre keeps its line breaks",
         QStringLiteral("x<pre>\nlinia 1\r\nlinia 2\rlinia 3\n\nlinia 5 <b>gruba</b>\nkoniec\n</pre>y"),
         QStringLiteral("x\nlinia 1\nlinia 2\nlinia 3\n\nlinia 5 gruba\nkoniec\ny"),
         QStringLiteral("x\nlinia 1\nlinia 2\nlinia 3\nlinia 5 gruba\nkoniec\ny")},
        {"line breaks outside a pre stay white space", QStringLiteral("<div>a\nb</div>c<pre>d</pre>e\nf"),
         QStringLiteral("a b\nc\nd\ne f")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const updatewin::SafePageText page = updatewin::safePageAndLines(c.page);
        QTextDocument document;
        document.setHtml(page.html);
        EXPECT_EQ(document.toPlainText().toStdString(), c.shown.toStdString()) << page.html.toStdString();
        EXPECT_EQ(page.lines.toStdString(), (c.lines.isEmpty() ? c.shown : c.lines).toStdString());
    }

    // Each block element by itself, between text and inside a kept list
    // item; each inline one joins its text to the line.
    const char16_t *blocks[] = {u"div",   u"section", u"article",    u"header", u"footer",     u"main",     u"nav",
                                u"aside", u"address", u"blockquote", u"figure", u"figcaption", u"details",  u"summary",
                                u"dl",    u"dt",      u"dd",         u"pre",    u"center",     u"fieldset", u"form"};
    for (const char16_t *name : blocks) {
        const QString tag = QString::fromUtf16(name);
        SCOPED_TRACE(tag.toStdString());
        for (const QString &page : {QStringLiteral("przed<%1>w środku</%1>po").arg(tag),
                                    QStringLiteral("<ul><li>przed<%1 class=x>w środku</%1>po</li></ul>").arg(tag)}) {
            const updatewin::SafePageText safe = updatewin::safePageAndLines(page);
            QTextDocument document;
            document.setHtml(safe.html);
            EXPECT_EQ(document.toPlainText().trimmed().toStdString(), "przed\nw środku\npo");
            EXPECT_EQ(safe.lines.toStdString(), "przed\nw środku\npo");
        }
    }
    for (const char16_t *name : {u"span", u"font", u"small", u"big", u"u", u"s", u"code", u"kbd", u"tt", u"sub", u"sup",
                                 u"mark", u"abbr", u"cite", u"q", u"label", u"nobr"}) {
        const QString tag = QString::fromUtf16(name);
        SCOPED_TRACE(tag.toStdString());
        const updatewin::SafePageText safe = updatewin::safePageAndLines(
            QStringLiteral("<div>przed <%1>w</%1>środku po</div>").arg(tag));
        QTextDocument document;
        document.setHtml(safe.html);
        EXPECT_EQ(document.toPlainText().toStdString(), "przed wśrodku po");
        EXPECT_EQ(safe.lines.toStdString(), "przed wśrodku po");
    }
}

// An over-long word breaks (a zero-width space goes in) but never inside a
// character as the reader sees it (the toolkit's grapheme boundaries): not
// between a surrogate pair's halves, not before a combining mark, a joiner's
// partner, a skin tone or the second half of a flag, not inside a Hangul
// syllable. The text is otherwise left as it was.
TEST(SafePage, LongWordsBreakBetweenCharactersOnly)
{
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const QString flag = QString::fromUcs4(U"\U0001F1F5\U0001F1F1");
    const std::pair<const char *, QString> cases[] = {
        {"Thai sara am", QStringLiteral("\u0E01\u0E33").repeated(300)},
        {"Lao am", QStringLiteral("\u0E81\u0EB3").repeated(300)},
        {"halfwidth voiced kana", QStringLiteral("\uFF76\uFF9E").repeated(300)},
        {"Arabic number sign", QStringLiteral("\u0600\u0661").repeated(300)},
        {"emoji joined by named references", QStringLiteral("&#x1F468;&zwj;&#x1F469;&zwj;&#x1F467;").repeated(300)},
        {"non-joiners by named references", QStringLiteral("a&zwnj;b").repeated(300)},
        {"letters", QStringLiteral("x").repeated(450)},
        {"surrogate pairs", smile.repeated(450)},
        {"letters with a combining mark", QStringLiteral("e\u0301").repeated(450)},
        {"letters with three marks", QStringLiteral("a\u0328\u0301\u0323").repeated(300)},
        {"Devanagari conjuncts", QStringLiteral("\u0915\u094D\u0937\u093F").repeated(300)},
        {"joined emoji", QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467").repeated(300)},
        {"skin tones", QString::fromUcs4(U"\U0001F44D\U0001F3FD").repeated(300)},
        {"flags", flag.repeated(300)},
        {"flags after a lone half", QString::fromUcs4(U"\U0001F1F5") + flag.repeated(300)},
        {"Hangul jamo", QStringLiteral("\u1100\u1161\u11A8").repeated(300)},
        {"Hangul syllables with a final", QStringLiteral("\uAC00\u11A8").repeated(300)},
        {"variation selectors", QStringLiteral("\u2764\uFE0F").repeated(300)},
        {"a mark after a tag", QStringLiteral("x").repeated(199) + QStringLiteral("<b>\u0301</b>y")},
        {"numeric references", QStringLiteral("&#x1F600;").repeated(450)},
    };
    for (const auto &[what, units] : cases) {
        SCOPED_TRACE(what);
        // One letter first, so that a break by count alone would fall
        // inside a character of several code points.
        const QString word = QStringLiteral("x") + units;
        QString expected = word;
        expected.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        expected.replace(QStringLiteral("&#x1F600;"), smile);
        expected.replace(QStringLiteral("&#x1F468;"), QString::fromUcs4(U"\U0001F468"));
        expected.replace(QStringLiteral("&#x1F469;"), QString::fromUcs4(U"\U0001F469"));
        expected.replace(QStringLiteral("&#x1F467;"), QString::fromUcs4(U"\U0001F467"));
        expected.replace(QStringLiteral("&zwj;"), QStringLiteral("\u200D"));
        expected.replace(QStringLiteral("&zwnj;"), QStringLiteral("\u200C"));
        QString shown = safePage(word);
        shown.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        const QStringList pieces = shown.split(QChar(0x200B));
        EXPECT_EQ(pieces.join(QString()), expected) << "only breaks go in";
        EXPECT_GT(pieces.size(), 1) << "the word breaks";

        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, expected);
        qsizetype at = 0;
        for (const QString &piece : pieces) {
            EXPECT_LE(piece.toUcs4().size(), updatewin::kMaximumWord + 8);
            at += piece.size();
            characters.setPosition(at);
            EXPECT_TRUE(characters.isAtBoundary()) << "a break inside a character at " << at;
        }
    }
}

// A "character" of more code points than any script needs (marks heaped on
// one letter, endless joiners) is cut short, so that laying it out stays
// quick: its further marks and joiners are left out, or a zero-width space
// parts it; every letter stays.
TEST(SafePage, OverLongCharactersAreCutShort)
{
    const struct {
        const char *what;
        QString text;
        QString letters; // what stays, in order
    } cases[] = {
        {"marks on one letter", QStringLiteral("a") + QStringLiteral("\u0301").repeated(60000) + QStringLiteral("b"),
         QStringLiteral("ab")},
        {"joined emoji", QString::fromUcs4(U"\U0001F468\u200D").repeated(20000),
         QString::fromUcs4(U"\U0001F468").repeated(20000)},
        {"viramas", QStringLiteral("\u0915\u094D").repeated(20000), QStringLiteral("\u0915").repeated(20000)},
        {"Hangul leading jamo", QStringLiteral("\u1100").repeated(20000), QStringLiteral("\u1100").repeated(20000)},
        {"joiners by named references", QStringLiteral("a") + QStringLiteral("&zwj;").repeated(24000),
         QStringLiteral("a")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = safePage(c.text);
        QString letters = QString(shown).remove(QChar(0x200B));
        letters.remove(QRegularExpression(QStringLiteral("[\\x{0301}\\x{200D}\\x{094D}]")));
        EXPECT_EQ(letters, c.letters);
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, shown);
        qsizetype longest = 0;
        for (qsizetype from = 0, to = characters.toNextBoundary(); to >= 0; from = to, to = characters.toNextBoundary())
            longest = std::max(longest, QStringView(shown).mid(from, to - from).toUcs4().size());
        EXPECT_LE(longest, updatewin::kMaximumCluster);
    }
}

// The zero-width space goes inside a word only when that word is over-long:
// the count starts again at each element and each character that is no
// part of a word, so short words after long texts stay whole. Text of short
// words strung together without a space still breaks between words.
TEST(SafePage, OnlyOverLongWordsBreak)
{
    const QString link = QStringLiteral("<a href=\"https://example.org/\">");
    const struct {
        const char *what;
        QString page;
    } whole[] = {
        {"link texts, then a word", link + QStringLiteral("a").repeated(150) + QStringLiteral("</a>") + link +
                                        QStringLiteral("b").repeated(150) + QStringLiteral("</a><br>koniec")},
        {"paragraphs", QStringLiteral("<p>") + QStringLiteral("x").repeated(199) + QStringLiteral("</p><p>koniec</p>")},
        {"punctuation", QStringLiteral("x").repeated(150) + QStringLiteral(",koniec")},
        {"an element", QStringLiteral("x").repeated(150) + QStringLiteral("<b>koniec</b>")},
        {"a word at the limit", QStringLiteral("x").repeated(updatewin::kMaximumWord)},
    };
    for (const auto &c : whole) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(safePage(c.page).contains(QChar(0x200B)));
    }

    const struct {
        const char *what;
        QString page;
    } strung[] = {
        {"words and full stops", QStringLiteral("ab.").repeated(40000)},
        {"words and tags", QStringLiteral("aaaaaaaaa<b>a</b>").repeated(7000)},
        {"full stops alone", QStringLiteral(".").repeated(100000)},
        {"no-break spaces", QStringLiteral("a&nbsp;").repeated(18000)},
    };
    for (const auto &c : strung) {
        SCOPED_TRACE(c.what);
        QString shown = safePage(c.page);
        shown.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        qsizetype longest = 0;
        for (const QString &piece : shown.split(QChar(0x200B)))
            longest = std::max(longest, piece.size());
        EXPECT_LE(longest, 2 * updatewin::kMaximumWord) << "characters without a place to break";
    }
}

// Pages of tables whose spans, rows and nesting make the viewer's grids far
// larger than their elements: after the rebuild the grids the viewer builds
// hold at most the page's grid places, every cell's text stays, and the
// page lays out at once.
TEST(SafePage, TableGridsStayWithinTheirBound)
{
    const auto table = [](int rows, int cells, const QString &cell) {
        return QStringLiteral("<table>") +
               (QStringLiteral("<tr>") + cell.repeated(cells) + QStringLiteral("</tr>")).repeated(rows) +
               QStringLiteral("</table>");
    };
    const QString spanned = QStringLiteral("<td colspan=32 rowspan=32>x</td>");
    const QString nested3 = table(
        2, 3, QStringLiteral("<td colspan=32 rowspan=32>") + table(2, 3, spanned) + QStringLiteral("</td>"));
    const struct {
        const char *what;
        QString page;
    } cases[] = {
        {"45 rows of 32 spanned cells", table(45, 32, spanned)},
        {"45 rows of 32 cells spanning rows", table(45, 32, QStringLiteral("<td rowspan=32>x</td>"))},
        {"45 rows of 32 cells spanning columns", table(45, 32, QStringLiteral("<td colspan=32>x</td>"))},
        {"three tables inside one another",
         table(2, 3, QStringLiteral("<td colspan=32 rowspan=32>") + nested3 + QStringLiteral("</td>"))},
        {"a long row, then many short ones",
         table(1, 32, QStringLiteral("<td>x</td>")) + table(1400, 1, QStringLiteral("<td>x</td>")).mid(7)},
        {"many rows", table(1400, 1, QStringLiteral("<td>x</td>"))},
        {"many small tables", table(1, 1, QStringLiteral("<td>x</td>")).repeated(490)},
        {"cells never closed",
         QStringLiteral("<table>") + QStringLiteral("<tr><td rowspan=32>x<b>x<td colspan=32>x").repeated(300)},
        {"cells outside rows", QStringLiteral("<table>") + QStringLiteral("<td colspan=32 rowspan=32>x").repeated(700)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString rebuilt = safePage(c.page);
        QTextDocument document;
        QElapsedTimer clock;
        clock.start();
        document.setHtml(rebuilt);
        document.setTextWidth(558);
        document.pageCount();
        EXPECT_LT(clock.elapsed(), 5000) << "ms to lay out";
        qint64 places = 0;
        std::function<void(QTextFrame *)> count = [&](QTextFrame *frame) {
            if (auto *t = qobject_cast<QTextTable *>(frame))
                places += qint64(t->rows()) * t->columns();
            for (QTextFrame *child : frame->childFrames())
                count(child);
        };
        count(document.rootFrame());
        EXPECT_LE(places, updatewin::kMaximumGridCells);
        EXPECT_EQ(document.toPlainText().count(u'x'), c.page.count(u'x')) << "every cell's text stays";
    }
}

// Pages whose text costs the viewer most to lay out: tables inside tables
// with many cells beside each other, text that changes direction or script
// at every letter, as much of it as the page holds. Every table stands on
// its own, its cells hold a bounded amount of text (the rest follows the
// table), and a stretch that changes direction or script many times may
// break between two of its runs. The text is kept in order, nothing added
// but zero-width spaces; only a page of more runs than the viewer can lay
// out quickly is cut short, and a line at its end says so.
TEST(SafePage, CostlyTextKeepsItsCharacters)
{
    const auto alternate = [](const char32_t *a, const char32_t *b, int letters) {
        QString text;
        for (int i = 0; i < letters; ++i)
            text += QString::fromUcs4(i % 2 ? &b[i % 5] : &a[i % 5], 1);
        return text;
    };
    const QString bidi = alternate(U"abcde", U"\u05D0\u05D1\u05D2\u05D3\u05D4", 400);
    const QString scripts = alternate(U"abcde", U"\u0430\u0431\u0432\u0433\u0434", 400);
    const auto nested = [](int levels, int cells, const QString &text) {
        QString page = text;
        for (int level = 0; level < levels; ++level)
            page = QStringLiteral("<table><tr><td>") + page + QStringLiteral("</td>") +
                   (QStringLiteral("<td>") + text + QStringLiteral("</td>")).repeated(cells - 1) +
                   QStringLiteral("</tr></table>");
        return page;
    };
    const QString cut = QStringLiteral("Dalsza część strony nie jest pokazana");
    const struct {
        const char *what;
        QString page;
        bool cutShort;
    } cases[] = {
        {"three tables inside one another, 23 cells beside each", nested(3, 23, QStringLiteral("koniec ").repeated(8)),
         false},
        {"a mixed-direction word in nested tables", nested(3, 5, bidi.left(60)), false},
        {"a long table of text", nested(1, 32, QStringLiteral("słowo ").repeated(60)), false},
        {"letters of two directions", bidi.repeated(20), false},
        {"numbers in Polish text to the page's end",
         QStringLiteral("Wersja 2.5.1 z 12.03.2024 poprawia 3 błędy. ").repeated(2800), false},
        {"letters of two scripts", scripts.repeated(20), false},
        {"letters of two directions to the page's end", bidi.repeated(200), true},
        {"the same in nested tables", nested(3, 23, bidi.repeated(2)), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument original;
        original.setHtml(c.page);
        const QString text = original.toPlainText();

        QTextDocument document;
        document.setHtml(safePage(c.page));
        const QRegularExpression spaces(QStringLiteral("[\\s\\x{200B}]"));
        QString shown = document.toPlainText();
        const qsizetype notice = shown.indexOf(cut);
        EXPECT_EQ(notice >= 0, c.cutShort) << "a page cut short says so, at its end";
        if (notice >= 0)
            shown.truncate(notice);
        shown.remove(spaces);
        const QString kept = QString(text).remove(spaces);
        if (c.cutShort) {
            EXPECT_TRUE(kept.startsWith(shown)) << "the page up to the cut stays";
            EXPECT_GT(shown.size(), updatewin::kMaximumTableText);
        } else {
            EXPECT_EQ(shown, kept);
        }

        std::function<void(QTextFrame *, int)> walk = [&](QTextFrame *frame, int tables) {
            auto *table = qobject_cast<QTextTable *>(frame);
            if (table) {
                EXPECT_EQ(tables, 0) << "a table inside a table";
                EXPECT_LE(table->lastPosition() - table->firstPosition(), updatewin::kMaximumTableText + 2000);
            }
            for (QTextFrame *child : frame->childFrames())
                walk(child, tables + (table ? 1 : 0));
        };
        walk(document.rootFrame(), 0);
    }

    // A stretch of many runs breaks between two of them; a word of a few
    // stays whole.
    const QString breaks = safePage(bidi.left(updatewin::kMaximumRuns * 4));
    EXPECT_GE(breaks.count(QChar(0x200B)), 3);
    EXPECT_EQ(QString(breaks).remove(QChar(0x200B)), bidi.left(updatewin::kMaximumRuns * 4));
    const QString word = QStringLiteral("Spinacz\u05D0\u05D1\u05D2-2.0\u0430\u0431");
    EXPECT_EQ(safePage(word), word);
}

// Line and paragraph separators, raw or as references, end lines as line
// breaks that count against the element limit: a list of thousands of them
// stays one list item (a paragraph separator would make an item of its
// own, which the viewer builds in a time that grows with their number
// squared), and each ends a word for the word limit.
TEST(SafePage, SeparatorsAreLineBreaksWithinTheElementLimit)
{
    const int many = 43000;
    const struct {
        const char *what;
        QString separator;
    } cases[] = {
        {"paragraph separators", QString(QChar(0x2029))},
        {"paragraph separators as references", QStringLiteral("&#8233;")},
        {"line separators", QString(QChar(0x2028))},
        {"line separators as hexadecimal references", QStringLiteral("&#x2028;")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString rebuilt = safePage(QStringLiteral("<ol><li>a") + c.separator.repeated(many));
        EXPECT_EQ(rebuilt.count(QStringLiteral("<br>")), updatewin::kMaximumElements - 2);
        EXPECT_FALSE(rebuilt.contains(QChar(0x2028)) || rebuilt.contains(QChar(0x2029)));
        QTextDocument document;
        document.setHtml(rebuilt);
        EXPECT_LE(document.blockCount(), 2);
    }
    // A separator ends a word: words of kMaximumWord letters between them
    // never break.
    const QString word = QString(updatewin::kMaximumWord, u'x');
    for (const QChar separator : {QChar(0x2028), QChar(0x2029)}) {
        const QString rebuilt = safePage((word + separator).repeated(3) + word);
        EXPECT_FALSE(rebuilt.contains(QChar(0x200B))) << rebuilt.toStdString();
    }
}

// The page's text as plain lines: white space collapsed, a line for each
// element that is no part of a line and each separator, nothing of the
// markup, over-long words broken as in the page (a break past a plain
// line's length ending the line).
TEST(SafePage, PlainLinesHoldThePagesText)
{
    const updatewin::SafePageText page = updatewin::safePageAndLines(
        QStringLiteral("<title>Tytuł</title><h1> Nowa   wersja </h1>\n<ul><li>pierwsza<li><b>druga</b> "
                       "poprawka</ul><table><tr><td>a &lt; b</td><td>c</td></tr></table>x&#8233;y\u2028z<br>koniec "
                       "<script>skrypt</script>") +
        QString(updatewin::kMaximumWord + 1, u'w'));
    EXPECT_EQ(page.lines.toStdString(),
              (QStringLiteral("Nowa wersja\npierwsza\ndruga poprawka\na < b\nc\nx\ny\nz\nkoniec ") +
               QString(updatewin::kMaximumWord, u'w') + u'\n' + u'w')
                  .toStdString());
    EXPECT_TRUE(page.html.contains(QStringLiteral("<h1>")));
}

// A page's letters are of Latin and a few other scripts, each in a few
// faces: a letter past them is the replacement sign, in the page and in its
// plain lines alike, while Latin (Polish letters among it) and the digits,
// punctuation, symbols and marks that scripts share always stay, and so do
// the letters of a script and face met before. Digits, signs and marks of a
// script's own send the viewer to its fonts as its letters do: they count
// as its letters.
TEST(SafePage, LettersPastTheScriptsAndFacesBecomeReplacementSigns)
{
    const QString polish = QStringLiteral("Zażółć gęślą jaźń: 2,5 € — „ok” e\u0301 😀 ẞ");
    // One letter in each of eight faces, with Latin in a ninth.
    QString faces;
    for (const char *element : {"span", "b", "i", "h1", "h2", "h3", "h4", "h5"})
        faces += QStringLiteral("<p><%1>α</%1></p>").arg(QLatin1String(element));
    const struct {
        const char *what;
        QString page;
        QString shown; // the page's text, as the viewer reads it
    } cases[] = {
        {"Polish text, digits, punctuation, symbols and marks", polish, polish},
        {"the same in every face",
         QStringLiteral("<h1>%1</h1><h6><b><i>%1</i></b></h6><p><strong>%1</strong></p>").arg(polish),
         QStringLiteral("%1\n%1\n%1").arg(polish)},
        {"four scripts besides Latin, then a fifth, then the first again", QStringLiteral("a α б א ب ก α б א ب ก a"),
         QStringLiteral("a α б א ب \uFFFD α б א ب \uFFFD a")},
        {"digits, signs and full stops of a script's own", QStringLiteral("α б א ب ١٢ ۔ 12. ๑ १ ៛ ৳ ௹ ። ب"),
         QStringLiteral("α б א ب ١٢ ۔ 12. \uFFFD \uFFFD \uFFFD \uFFFD \uFFFD \uFFFD ب")},
        {"a fifth script in another face", QStringLiteral("α б א ب <b>ก</b>"), QStringLiteral("α б א ب \uFFFD")},
        {"a script in eight faces, then a ninth, then one met before",
         faces + QStringLiteral("<h6>α a</h6><h5>б</h5><p><i>α</i></p>"),
         QStringLiteral("α\nα\nα\nα\nα\nα\nα\nα\n\uFFFD a\n\uFFFD\nα")},
        {"bold by any of its elements is one face",
         QStringLiteral("<b>α</b><strong>α</strong><table><tr><th>α</th></tr></table>") + faces,
         QStringLiteral("αα\nα") + QStringLiteral("\nα").repeated(8)},
        {"unassigned and private-use characters", QStringLiteral("a\u0378b\uE000c"), QStringLiteral("a\uFFFDb\uFFFDc")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const updatewin::SafePageText page = updatewin::safePageAndLines(c.page);
        QTextDocument document;
        document.setHtml(page.html);
        // The viewer leaves an empty line after a table.
        EXPECT_EQ(document.toPlainText().replace(QStringLiteral("\n\n"), QStringLiteral("\n")).toStdString(),
                  c.shown.toStdString());
        EXPECT_EQ(page.lines.toStdString(), c.shown.toStdString());
    }
}

// The plain lines are short, whatever the page: a long paragraph is split
// at its spaces and breaks once a line is long, and between characters
// when it has none; its text stays whole, in order.
TEST(SafePage, PlainLinesAreShort)
{
    const struct {
        const char *what;
        QString page;
    } cases[] = {
        {"numbers in two directions", QStringLiteral("<p>") + QStringLiteral("1 \u05D0 2 \u0661 ").repeated(4000)},
        {"one long word", QString(30000, u'w')},
        {"letters and marks without a space", QStringLiteral("\u0915\u094D\u0937e\u0301").repeated(3000)},
        {"text of words", QStringLiteral("Nowa wersja poprawia błędy. ").repeated(1000)},
    };
    const auto text = [](QString t) { return t.remove(u'\n').remove(u' ').remove(QChar(0x200B)); };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const updatewin::SafePageText page = updatewin::safePageAndLines(c.page);
        QTextDocument document;
        document.setHtml(page.html);
        EXPECT_EQ(text(page.lines), text(document.toPlainText()));
        const QStringList lines = page.lines.split(u'\n');
        EXPECT_GT(lines.size(), 10);
        for (const QString &line : lines) {
            ASSERT_LE(line.toUcs4().size(), 2 * updatewin::kMaximumLineLength) << line.left(40).toStdString();
            // No character is split between two lines.
            ASSERT_FALSE(line.isEmpty());
            ASSERT_NE(QChar::category(line.toUcs4().first()), QChar::Mark_NonSpacing);
        }
    }
}

// A build let go (another page asked for, the sheet closed) stops its
// worker at the next block of the page's layout, however much is left.
TEST(PageBuild, StopsItsWorkerOnceLetGo)
{
    std::mutex lock;
    std::condition_variable changed;
    bool laying = false, letGo = false;
    int stepsAfter = 0;
    updatewin::PageBuild::setLayoutBudgetForTesting(std::chrono::hours(1));
    updatewin::PageBuild::setLayoutStepForTesting([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (letGo) {
            ++stepsAfter;
            return;
        }
        laying = true;
        changed.notify_all();
        changed.wait(hold, [&] { return letGo; });
    });
    bool done = false;
    auto build = std::make_unique<updatewin::PageBuild>(
        updatewin::PageSetup{QStringLiteral("<p>Nowa wersja</p>").repeated(2000), QUrl(), QFont(), 4, 558},
        [&](updatewin::BuiltPage) { done = true; }, [&](updatewin::BuiltPage) { done = true; });
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return laying; });
    }
    build.reset();
    {
        std::lock_guard<std::mutex> hold(lock);
        letGo = true;
    }
    changed.notify_all();
    platform::workPool()->waitForDone();
    QCoreApplication::processEvents();
    // Taken once more, after the worker's last step let it go.
    std::lock_guard<std::mutex> hold(lock);
    updatewin::PageBuild::setLayoutStepForTesting(nullptr);
    updatewin::PageBuild::setLayoutBudgetForTesting(std::chrono::milliseconds(-1));
    EXPECT_EQ(stepsAfter, 0);
    EXPECT_FALSE(done);
}

// A reply's body is read in its byte order mark's charset, else the one its
// Content-Type names, else its own <meta>'s; a charset off the list or bytes
// that are no text in it leave no text at all.
TEST(PageText, ReadsTheCharsetTheReplyOrThePageNames)
{
    const QString polish = QStringLiteral("zażółć gęślą jaźń");
    const QByteArray latin2 = "za\xbf\xf3\xb3\xe6 g\xea\xb6l\xb1 ja\xbc\xf1";
    const QByteArray windows = "za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1";
    const QByteArray utf8 = polish.toUtf8();
    const auto utf16le = [](const QString &s) {
        return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
    };
    const auto utf16be = [](const QString &s) {
        QByteArray bytes;
        for (const QChar c : s)
            bytes += char(c.unicode() >> 8) + QByteArray(1, char(c.unicode() & 0xFF));
        return bytes;
    };
    const struct {
        const char *what;
        QByteArray body;
        QByteArray contentType;
        std::optional<QString> text;
    } cases[] = {
        {"nothing named", utf8, {}, polish},
        {"ISO-8859-2 by the reply", latin2, "text/html; charset=ISO-8859-2", polish},
        {"a quoted alias by the reply", latin2, "text/html;charset=\"latin2\"", polish},
        {"Windows-1250 by the reply", windows, "text/html; charset=windows-1250", polish},
        {"ISO-8859-1 by the reply", "caf\xe9", "text/html; charset=iso-8859-1", QStringLiteral("café")},
        {"UTF-16 by the reply", utf16le(polish), "text/plain; charset=utf-16", polish},
        {"UTF-16 by the reply, big-endian without its mark", utf16be(polish), "text/plain; charset=utf-16", polish},
        {"ISO-8859-2 by a closed <meta>",
         "<meta charset=iso-8859-2/>" + latin2,
         {},
         "<meta charset=iso-8859-2/>" + polish},
        {"ISO-8859-2 by the page",
         "<meta charset=\"iso-8859-2\">" + latin2,
         {},
         "<meta charset=\"iso-8859-2\">" + polish},
        {"Windows-1250 by the page's http-equiv",
         "<!-- <meta charset=utf-8> --><META HTTP-EQUIV=Content-Type CONTENT='text/html; charset=windows-1250'>" +
             windows,
         "text/html",
         "<!-- <meta charset=utf-8> --><META HTTP-EQUIV=Content-Type CONTENT='text/html; charset=windows-1250'>" +
             polish},
        {"the reply before the page", "<meta charset=iso-8859-2>" + windows, "text/html; charset=cp1250",
         "<meta charset=iso-8859-2>" + polish},
        {"UTF-16 by a one-byte page", "<meta charset=\"utf-16\">" + utf8, {}, "<meta charset=\"utf-16\">" + polish},
        {"a byte order mark before all", "\xEF\xBB\xBF" + utf8, "text/html; charset=iso-8859-2", polish},
        {"UTF-16 by its mark", "\xFF\xFE" + utf16le(polish), {}, polish},
        {"UTF-32 by its mark",
         QByteArray("\0\0\xFE\xFF\0\0\0x\0\x01\xF6\x00", 12),
         {},
         QString::fromUcs4(U"x\U0001F600")},
        {"a <meta> too far in", QByteArray(1100, ' ') + "<meta charset=iso-8859-2>" + latin2, {}, std::nullopt},
        {"a charset unknown", utf8, "text/html; charset=x-nieznany", std::nullopt},
        {"a charset off the list", "abc", "text/html; charset=ibm-1047", std::nullopt},
        {"UTF-7", "abc", "text/html; charset=utf-7", std::nullopt},
        {"an unknown one by the page", "<meta charset=x-nieznany>abc", {}, std::nullopt},
        {"UTF-8 broken", "ab\xff", {}, std::nullopt},
        {"ASCII with a letter past it", "caf\xe9", "text/html; charset=us-ascii", std::nullopt},
        {"UTF-16 cut in a unit", utf16le(polish) + "x", "text/html; charset=utf-16le", std::nullopt},
        {"UTF-16 with half a pair", QByteArray("\xFF\xFE\x3D\xD8x\0", 6), {}, std::nullopt},
        // A zero byte is no text of one byte a letter: UTF-16 without its
        // mark is read as such where nothing names a charset, and refused
        // where something does; no text holds a zero character.
        {"UTF-16LE without its mark", utf16le("<p>" + polish + "</p>"), {}, "<p>" + polish + "</p>"},
        {"UTF-16BE without its mark", utf16be("<p>" + polish + "</p>"), "text/html", "<p>" + polish + "</p>"},
        {"UTF-16 without its mark, named UTF-8 by the reply", utf16le(polish), "text/html; charset=utf-8",
         std::nullopt},
        {"UTF-16 without its mark, named ISO-8859-2 by the page",
         "<meta charset=iso-8859-2>" + utf16le(polish),
         {},
         std::nullopt},
        {"a zero byte in UTF-8", QByteArray("<p>a\0b</p>", 10), {}, std::nullopt},
        {"UTF-32 without its mark", QByteArray("<\0\0\0p\0\0\0>\0\0\0", 12), {}, std::nullopt},
        {"a zero character in UTF-16", QByteArray("\xFF\xFEx\0\0\0y\0", 8), {}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QString> text = update::bodyText(c.body, c.contentType);
        EXPECT_EQ(text.value_or(QStringLiteral("(none)")).toStdString(),
                  c.text.value_or(QStringLiteral("(none)")).toStdString());
    }
}

// UTF-16 without its byte order mark, in either order, is read in the order
// its zero bytes show, whatever script the text is mostly written in (few
// of its units then hold a zero byte), whether the reply names UTF-16, its
// own <meta> does, or nothing does; a text of one byte a letter with a
// stray zero byte is still no text.
TEST(PageText, ReadsUtf16WithoutItsMarkInEitherOrder)
{
    // About 6 % of the units hold a zero byte: the markup's.
    const QString chinese = QStringLiteral("<p>") +
                            QStringLiteral("新版本修复了许多错误并加快了程序的运行速度，").repeated(5) +
                            QStringLiteral("</p>");
    // About 16 %: the spaces and the markup.
    const QString russian = QStringLiteral("<p>") + QStringLiteral("Новая версия исправляет ошибки ").repeated(6) +
                            QStringLiteral("</p>");
    const QString polish = QStringLiteral("<p>Nowa wersja poprawia błędy i przyspiesza działanie.</p>");
    // One unit in a hundred holds a zero byte.
    const QString cyrillicRun = QStringLiteral("<b>") + QStringLiteral("Ж").repeated(800) + QStringLiteral("</b>");
    const QString meta = QStringLiteral("<meta charset=\"utf-16\">");
    const auto inOrder = [](const QString &s, bool big) {
        QByteArray bytes;
        for (const QChar c : s) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
            bytes += big ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
        }
        return bytes;
    };
    const struct {
        const char *what;
        QString text;
        QByteArray contentType;
        bool read;
    } cases[] = {
        {"Chinese", chinese, {}, true},
        {"Chinese named by the reply", chinese, "text/html; charset=utf-16", true},
        {"Chinese named by its <meta>", meta + chinese, "text/html", true},
        {"Russian", russian, {}, true},
        {"Russian named by the reply", russian, "text/html; charset=UTF-16", true},
        {"Polish", polish, {}, true},
        {"Polish named by the reply", polish, "text/html; charset=\"utf-16\"", true},
        {"Polish named by its <meta>", meta + polish, {}, true},
        {"a long Cyrillic word", cyrillicRun, {}, true},
        {"a long Cyrillic word named by its <meta>", meta + cyrillicRun, {}, true},
        {"named ISO-8859-2 by its own <meta>", QStringLiteral("<meta charset=iso-8859-2>") + russian, {}, false},
    };
    for (const auto &c : cases)
        for (const bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (big ? ", big-endian" : ", little-endian"));
            const std::optional<QString> text = update::bodyText(inOrder(c.text, big), c.contentType);
            EXPECT_EQ(text.value_or(QStringLiteral("(none)")).toStdString(),
                      (c.read ? c.text : QStringLiteral("(none)")).toStdString());
        }
    // A text of one byte a letter with a stray zero byte or a few, each at
    // an even place: no text, whether it is ASCII, UTF-8 or Windows-1250.
    for (QByteArray body :
         {QByteArray("<p>Nowa wersja</p><p>Poprawki</p>"), QStringLiteral("<p>Nowa wersja poprawia błędy</p>").toUtf8(),
          QByteArray("<p>Nowa wersja poprawia b\xb3\xea"
                     "dy</p>")}) {
        if (body.size() % 2)
            body += ' ';
        SCOPED_TRACE(body.toStdString());
        for (qsizetype at = 4; at < body.size() && at < 16; at += 4)
            body[at] = '\0';
        EXPECT_EQ(update::bodyText(body, {}), std::nullopt);
    }
}

} // namespace
