#pragma once
// The version-info page made safe to show before the viewer sees it. The
// text document lays out nested elements at a cost that grows steeply with
// their depth (exponentially for nested tables) and recurses as deep as they
// go, so the page is rebuilt with every element closed in order and limits
// on what it may hold:
// - at most kMaximumDepth elements open at once and kMaximumTableDepth
//   tables inside one another: a tag deeper down is left out and its content
//   joins its parent's (a table's rows and cells with it);
// - at most kMaximumElements elements in all, and kMaximumCells cells in a
//   table row, the rest flattened the same way; a cell spans at most
//   kMaximumCells rows or columns; text inside a table but outside its
//   cells is left out;
// - at most kMaximumStyleChars characters of style sheets;
// - a word longer than kMaximumWord characters may break after every
//   kMaximumWord characters (a zero-width space goes in);
// - scripts, comments and declarations are left out.
// Text and the attributes of the tags kept pass through as they were.
// The page itself is at most kMaximumPageBytes long: the request refuses a
// longer one.
#include <QString>

namespace updatewin {

constexpr int kMaximumDepth = 24;
constexpr int kMaximumTableDepth = 3;
constexpr int kMaximumElements = 1500;
constexpr int kMaximumCells = 32;
constexpr int kMaximumStyleChars = 4 * 1024;
constexpr int kMaximumWord = 200;
constexpr qint64 kMaximumPageBytes = 128 * 1024;

QString safePage(const QString &html);

} // namespace updatewin
