#pragma once
// The version-info page rebuilt from an allowlist before the viewer sees it.
// Only what a release note needs reaches the viewer:
// - the elements p, h1 to h6, ul, ol, li, b, strong, i, em, br, a, table,
//   thead, tbody, tfoot, tr, th and td, and the page's title;
// - of their attributes, a link's address when it is https (a relative one
//   taken from the page's own address, the base), also written as the
//   link's title so that it shows as its tooltip, and a cell's colspan and
//   rowspan as a number from 1 to kMaximumCells; nothing else, so no class,
//   no inline style, no size;
// - text, its characters written afresh: a character reference, numeric or
//   named (by the names the viewer knows), becomes its character, every
//   other "&", "<" and ">" is written as a reference, and control
//   characters are left out.
// Every other element is left out with its attributes and its text kept,
// except those whose content is no text of the page (scripts, style sheets,
// frames and the like), which go whole; comments and declarations go too. A
// block element left out (div, section, blockquote, dl, hr, pre and the
// like) ends the line before its text and the line of its text, as a line
// break, as a browser's text view does; the line breaks of a pre's text stay
// as line breaks; an inline one (span, font, code) ends no line. So
// no style sheet, inline style, picture or @import survives: the document has
// nothing to ask a resource loader for.
//
// The text document lays out nested elements at a cost that grows steeply with
// their depth (it lays out a table's cells twice, a table inside a cell
// twice for each table around it) and recurses as deep as they go, so every
// element is closed in order and the page may hold:
// - at most kMaximumDepth elements open at once and no table inside another
//   (kMaximumTableDepth): a tag deeper down is left out and its content
//   joins its parent's (a table's rows and cells with it, the text of each
//   cell apart from the one before it); a paragraph, heading, list, list
//   item, line break or table left out past this or any limit below still
//   ends the line of the text before it and of its own text, as a line
//   break (past kMaximumElements, as a space);
// - at most kMaximumTableText characters of text in tables, narrow cells
//   laying out a line for every few characters: past them, the rest of the
//   table is flattened as below, and no further table is kept;
// - at most kMaximumElements elements in all, the rest flattened the same
//   way (in a table, the rest of the table, its cells' text staying), and
//   kMaximumCells cells in a table row: a further cell begins the next row;
//   text inside a table but outside its cells is left out; a line or
//   paragraph separator (U+2028, U+2029) is written as a line break, which
//   counts as an element, and past the limit as a space (a paragraph
//   separator would begin a paragraph of its own, in a list an item, and the
//   viewer builds a list in a time that grows with the square of its
//   items); both end a line for every limit below;
// - tables whose grids, as the viewer builds them from the rows and the
//   cells' spans (each place of a grid is laid out, spanned or empty), hold
//   at most kMaximumGridCells places in all, a table inside another's cell
//   counting twice for each table around it: a cell's spans are cut where
//   its columns would pass kMaximumColumns or the rows it spans would take
//   more than kMaximumColumns columns of a row below, and where the page's
//   grid places run out the rest of the table is flattened, its text
//   staying; a cell's start ends the cell before it, a row's the row before
//   it, and a cell outside a row begins one, as the viewer reads them;
// - a word longer than kMaximumWord code points may break after every
//   kMaximumWord of them (a zero-width space goes in); a word ends with its
//   element and at any character that is no part of a word (a space,
//   punctuation), so a shorter word never breaks. Text of such short words
//   strung together without a space may break between two of them once it
//   is kMaximumWord code points long, and anywhere once it is twice that.
//   No break falls inside a character as the viewer finds characters
//   (grapheme clusters, after references are read); a character takes at
//   most kMaximumCluster code points: a further combining mark or joiner is
//   left out, and anything else that would join it begins a character of
//   its own after a zero-width space.
// - The viewer shapes and measures text a run at a time, a run ending
//   wherever the text changes direction (left to right, right to left, a
//   number in right-to-left text or an Arabic one anywhere) or script, and
//   it measures the runs up to the next place a line may break again for
//   each line it ends inside them. So a stretch without a place to break
//   may break before a run once kMaximumRuns runs long,
//   and the page holds at most kMaximumPageRuns runs (each one in a table
//   counting twice): the rest of a page of more is left out, and a line at
//   its end says that the rest of the page is not shown.
// - The viewer finds a font for each script in each face of its font (bold,
//   italic, a heading's size) the text is drawn in, the first time on each
//   thread, looking through the fonts installed when its own lacks the
//   script: far dearer than laying the text out, and dearer the more fonts
//   there are. So the page's letters may be of Latin and at most
//   kMaximumScripts other scripts, drawn in at most kMaximumScriptFaces
//   pairs of such a script and a face; a letter past them, and a character
//   of no script (unassigned, or for private use), is written as the
//   replacement sign U+FFFD. Latin letters, Polish ones among them, and
//   characters that belong to no one script (the digits 0-9, punctuation,
//   spaces, symbols and combining marks that scripts share) are always
//   kept. Digits, punctuation, signs and marks of one script of their own
//   (Arabic-Indic or Thai digits, the Arabic full stop, the taka sign) need
//   that script's font as its letters do, so they count as its letters.
// The page itself is at most kMaximumPageBytes long: the request refuses a
// longer one. The rebuild reads the page once, in time linear in its length.
#include <QString>
#include <QUrl>

namespace updatewin {

constexpr int kMaximumDepth = 24;
constexpr int kMaximumTableDepth = 1;
constexpr int kMaximumElements = 1500;
constexpr int kMaximumCells = 32;
constexpr int kMaximumColumns = 64;
constexpr qint64 kMaximumGridCells = 4096;
constexpr int kMaximumWord = 200;
constexpr int kMaximumCluster = 32;
constexpr int kMaximumRuns = 16;
constexpr qint64 kMaximumPageRuns = 16384;
constexpr qint64 kMaximumTableText = 8192;
// Release notes are Polish; a word or name in Greek, Cyrillic, Hebrew or
// the like is room enough, each in a few faces.
constexpr int kMaximumScripts = 4;
constexpr int kMaximumScriptFaces = 8;
// The plain lines are kept short (see safePageAndLines).
constexpr int kMaximumLineLength = 128;
// A link's address, as written out; a longer one is no link.
constexpr int kMaximumLink = 2048;
// The title, in characters; the rest is left out.
constexpr int kMaximumTitle = 256;
constexpr qint64 kMaximumPageBytes = 128 * 1024;

QString safePage(const QString &html, const QUrl &base = QUrl());

// The rebuilt page, and its text as plain lines: the text the page shows,
// its white space collapsed, a line for each paragraph, heading, list item,
// cell, line break and separator, its over-long words and runs broken as in
// the page. A line ends too at the first space or break once it holds
// kMaximumLineLength code points or kMaximumRuns runs, and at the next
// character once it holds twice kMaximumLineLength code points: the viewer
// lays out a long paragraph that changes direction often, or has few places
// to break, in a time that grows faster than its length. Laid out, plain lines
// cost a bounded time for each character, whatever shape the page had.
struct SafePageText {
    QString html;
    QString lines;
};
SafePageText safePageAndLines(const QString &html, const QUrl &base = QUrl());

} // namespace updatewin
