#pragma once
// How the main text area holds a very long paragraph: as several blocks of
// its document ("chunks") joined by soft breaks, block separators that are no
// part of the text. The toolkit lays a block out whole on every edit in it;
// in chunks an edit lays out one chunk, not the whole paragraph.
//
// A soft break is told from a line end by a property of the separator
// character's own format (the one QTextBlock::charFormat() gives for the
// block after it). That format belongs to the character and goes with it
// through removal, undo and redo. A block format would not do: removing a
// block's whole text together with its line end keeps the next block's
// format in its place.
//
// The toolkit gives text typed or pasted the format of the character before
// it, which at the start of an emptied chunk is the soft break's. So each
// soft break carries a number of its own, given when it is placed: a second
// separator with the same number is a copy made that way, a line end, and
// the area takes the mark off it (and off any character of the text) after
// every change, in the same step of Undo.
#include <QString>
#include <QTextCharFormat>

#include <functional>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace textarea {

// Paragraphs longer than this (in UTF-16 units) are held in chunks of about
// kChunkSize; shorter ones, nearly every paragraph, as one block. A chunk
// that text put in takes to twice kChunkSize is cut again (one joined to
// the next by text taken out may grow to kLongParagraph first), an emptied
// one joins the next.
inline constexpr qsizetype kLongParagraph = 64 * 1024;
inline constexpr qsizetype kChunkSize = 16 * 1024;

inline constexpr int kSoftBreakProperty = QTextFormat::UserProperty + 0x50;

// Whether the document turns c into a line end when text goes in.
bool endsLine(QChar c);

// Whether the separator before block is a soft break.
bool isSoftBreak(const QTextBlock &block);
// Whether the soft break before block parts a character from its marks (a
// mark or joiner typed at a chunk's start).
bool partsCharacter(const QTextBlock &block);

// The direction of text's first strong letter (outside isolates), Auto
// when it has none; isolates counts those open before text and after it.
Qt::LayoutDirection firstStrongDirection(QStringView text, int &isolates);
inline Qt::LayoutDirection firstStrongDirection(QStringView text)
{
    int isolates = 0;
    return firstStrongDirection(text, isolates);
}

// Format for the separator of the soft break numbered id; format with no
// trace of one; the number a format carries, 0 for none.
QTextCharFormat softBreakFormat(QTextCharFormat format, qint64 id);
QTextCharFormat withoutSoftBreak(QTextCharFormat format);
qint64 softBreakId(const QTextFormat &format);

// A document's characters read out of it at the least cost to the thread
// that shows it, and where the soft breaks stand among them; the text is
// made of them on any thread. Places are document positions.
struct DocumentRead {
    // As the document holds them from position from on: a paragraph
    // separator at each line end and soft break.
    QString raw;
    qsizetype from = 0;
    // Where the soft breaks among them stand, ascending.
    std::vector<qsizetype> softBreaks;

    // The soft breaks read between from and to.
    qsizetype softBreaksBetween(qsizetype from, qsizetype to) const;
    // The characters read from from to to as text: the soft breaks left
    // out, the line ends line feeds.
    QString text(qsizetype from, qsizetype to) const;
    QString text() const { return text(from, from + raw.size()); }
};
// The characters from from to to (the whole text when to is -1). Looks at
// each paragraph among them only when document may hold soft breaks.
DocumentRead readDocument(const QTextDocument &document, qsizetype from = 0, qsizetype to = -1);
// The soft breaks in the document from position from to to: how many, and
// where they stand, ascending.
qsizetype softBreaksBetween(const QTextDocument &document, qsizetype from, qsizetype to);
std::vector<qsizetype> softBreakPlaces(const QTextDocument &document, qsizetype from, qsizetype to);
// The place in the text (the soft breaks left out) of a document position.
int textPosition(const QTextDocument *document, int position);
// The place in the text of a document position, and the document position
// of a place in the text, in a document holding text of textLength
// characters: the same place when no soft break stands among them, found
// with no walk over its paragraphs.
int placeInText(const QTextDocument *document, qsizetype textLength, int position);
int placeInDocument(const QTextDocument *document, qsizetype textLength, int at);
// The document position that is offset characters of the text (the soft
// breaks left out) away from position, which is in a paragraph's text; on a
// soft break, the place after it when after, else the one before. -1 when
// that would leave the document.
int movedInText(const QTextDocument *document, int position, int offset, bool after);
// Whether the document holds nothing but soft breaks from from to to.
bool onlySoftBreaksBetween(const QTextDocument *document, int from, int to);

// Where a word move (forward or back) from position ends, when the paragraph
// around position is held in chunks: as in the whole paragraph, words across
// a soft break included; a word of more than some thousand characters ends
// at a soft break. -1 outside such a paragraph, where the toolkit's own move
// is right.
int wordMoveInChunks(const QTextDocument *document, int position, bool forward);

// The places in text where soft breaks go, ascending: each line longer than
// longParagraph is cut in chunks of about chunkSize. lineEnd(from, to, stop)
// proposes the end of a chunk starting at from: a line end of the layout at
// or before to, with the line's text going on up to stop; or -1. A proposal
// that could part a character from its marks is not taken, and without one
// the chunk ends at a line break opportunity, else between two characters.
struct ChunkSizes {
    qsizetype longParagraph = kLongParagraph;
    qsizetype chunkSize = kChunkSize;
};
using LineEnd = std::function<qsizetype(qsizetype from, qsizetype to, qsizetype stop)>;
std::vector<qsizetype> softBreaksIn(const QString &text, ChunkSizes sizes, const LineEnd &lineEnd);

} // namespace textarea
