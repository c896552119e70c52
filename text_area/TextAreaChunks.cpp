#include "text_area/TextAreaChunks.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <climits>

namespace textarea {

namespace {

// The last boundary of the kind in [low, high] of text, or -1. Only the text
// around [low, high] is looked at; the margin gives the rules their context.
qsizetype lastBoundary(const QString &text, qsizetype low, qsizetype high, QTextBoundaryFinder::BoundaryType type)
{
    constexpr qsizetype kContext = 32;
    const qsizetype from = std::max<qsizetype>(0, low - kContext);
    const qsizetype to = std::min(text.size(), high + kContext);
    const QString around = text.mid(from, to - from);
    QTextBoundaryFinder finder(type, around);
    finder.setPosition(high - from + 1);
    for (qsizetype at = finder.toPreviousBoundary(); at >= 0 && at + from >= low; at = finder.toPreviousBoundary()) {
        // The edges of the excerpt are boundaries of the excerpt only.
        if ((at == 0 && from > 0) || (at == around.size() && to < text.size()))
            continue;
        if (type == QTextBoundaryFinder::Line &&
            !finder.boundaryReasons().testFlag(QTextBoundaryFinder::BreakOpportunity))
            continue;
        return at + from;
    }
    return -1;
}

bool atGraphemeBoundary(const QString &text, qsizetype at)
{
    return lastBoundary(text, at, at, QTextBoundaryFinder::Grapheme) == at;
}

// Calls found with the place of each soft break in the document from from
// to to, in order. Each soft break has a format of its own, which the
// document keeps once used: a document that never held one holds none
// now, and its paragraphs, which can be millions, need no look. Where it
// did, each paragraph's format is told by its number alone.
template <typename Found>
void forEachSoftBreak(const QTextDocument &document, qsizetype from, qsizetype to, Found found)
{
    if (from >= to)
        return;
    const QList<QTextFormat> formats = document.allFormats();
    std::vector<bool> soft(std::size_t(formats.size()), false);
    bool any = false;
    for (qsizetype i = 0; i < formats.size(); ++i) {
        if (formats.at(i).hasProperty(kSoftBreakProperty)) {
            soft[std::size_t(i)] = true;
            any = true;
        }
    }
    if (!any)
        return;
    // The separators after the block of from, up to the one before the
    // block of to; a block's place is found only for a soft break.
    const QTextBlock first = document.findBlock(int(from));
    const QTextBlock last = document.findBlock(int(std::min<qsizetype>(to, INT_MAX)));
    if (!first.isValid() || first == last)
        return;
    for (QTextBlock block = first.next(); block.isValid(); block = block.next()) {
        const int format = block.charFormatIndex();
        if (format >= 0 && format < int(soft.size()) && soft[std::size_t(format)])
            found(qsizetype(block.position() - 1));
        if (block == last)
            break;
    }
}

} // namespace

bool endsLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

bool isSoftBreak(const QTextBlock &block)
{
    return block.isValid() && block.position() > 0 && block.charFormat().hasProperty(kSoftBreakProperty);
}

Qt::LayoutDirection firstStrongDirection(QStringView text, int &isolates)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
            ++isolates;
            break;
        case QChar::DirPDI:
            isolates = std::max(0, isolates - 1);
            break;
        case QChar::DirL:
            if (isolates == 0)
                return Qt::LeftToRight;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (isolates == 0)
                return Qt::RightToLeft;
            break;
        default:
            break;
        }
    }
    return Qt::LayoutDirectionAuto;
}

bool partsCharacter(const QTextBlock &block)
{
    if (!isSoftBreak(block) || block.length() == 1 || block.previous().length() == 1)
        return false;
    // A few characters each side give the rules their context; read one by
    // one, as a chunk's whole text would be copied to read them.
    constexpr int kContext = 16;
    const QTextDocument *document = block.document();
    const int at = block.position();
    QString around;
    for (int p = std::max(block.previous().position(), at - 1 - kContext); p < at - 1; ++p)
        around += document->characterAt(p);
    const qsizetype split = around.size();
    for (int p = at; p < std::min(at + kContext, at + block.length() - 1); ++p)
        around += document->characterAt(p);
    return !atGraphemeBoundary(around, split);
}

QTextCharFormat softBreakFormat(QTextCharFormat format, qint64 id)
{
    format.setProperty(kSoftBreakProperty, id);
    return format;
}

qint64 softBreakId(const QTextFormat &format)
{
    return format.property(kSoftBreakProperty).toLongLong();
}

QTextCharFormat withoutSoftBreak(QTextCharFormat format)
{
    format.clearProperty(kSoftBreakProperty);
    return format;
}

qsizetype DocumentRead::softBreaksBetween(qsizetype from, qsizetype to) const
{
    const auto first = std::lower_bound(softBreaks.begin(), softBreaks.end(), from);
    return std::lower_bound(first, softBreaks.end(), to) - first;
}

QString DocumentRead::text(qsizetype from, qsizetype to) const
{
    QString text(to - from - softBreaksBetween(from, to), Qt::Uninitialized);
    QChar *out = text.data();
    const QChar *in = raw.constData() - this->from;
    const auto copy = [&](qsizetype end) {
        for (; from < end; ++from)
            *out++ = in[from] == QChar::ParagraphSeparator ? QChar(u'\n') : in[from];
    };
    for (auto soft = std::lower_bound(softBreaks.begin(), softBreaks.end(), from);
         soft != softBreaks.end() && *soft < to; ++soft) {
        copy(*soft);
        ++from;
    }
    copy(to);
    return text;
}

DocumentRead readDocument(const QTextDocument &document, qsizetype from, qsizetype to)
{
    // The whole text at once; a part through a cursor, which costs some
    // three times as much a character.
    DocumentRead read;
    read.from = from;
    const qsizetype end = document.characterCount() - 1;
    if (to < 0)
        to = end;
    if (from == 0 && to == end) {
        read.raw = document.toRawText();
    } else if (from < to) {
        QTextCursor range(const_cast<QTextDocument *>(&document));
        range.setPosition(int(from));
        range.setPosition(int(to), QTextCursor::KeepAnchor);
        read.raw = range.selectedText();
    }
    forEachSoftBreak(document, from, to, [&read](qsizetype at) { read.softBreaks.push_back(at); });
    return read;
}

qsizetype softBreaksBetween(const QTextDocument &document, qsizetype from, qsizetype to)
{
    qsizetype count = 0;
    forEachSoftBreak(document, from, to, [&count](qsizetype) { ++count; });
    return count;
}

std::vector<qsizetype> softBreakPlaces(const QTextDocument &document, qsizetype from, qsizetype to)
{
    std::vector<qsizetype> places;
    forEachSoftBreak(document, from, to, [&places](qsizetype at) { places.push_back(at); });
    return places;
}

int textPosition(const QTextDocument *document, int position)
{
    return position - int(softBreaksBetween(*document, 0, position));
}

int placeInText(const QTextDocument *document, qsizetype textLength, int position)
{
    return document->characterCount() - 1 == textLength ? position : textPosition(document, position);
}

int placeInDocument(const QTextDocument *document, qsizetype textLength, int at)
{
    return document->characterCount() - 1 == textLength ? at : std::max(0, movedInText(document, 0, at, true));
}

int movedInText(const QTextDocument *document, int position, int offset, bool after)
{
    QTextBlock block = document->findBlock(position);
    while (block.isValid()) {
        const int start = block.position(), end = block.position() + block.length() - 1;
        const int target = position + offset;
        if (target >= start && target <= end) {
            // On a soft break: the other side of it, when asked for.
            if (after && target == end && isSoftBreak(block.next()))
                return block.next().position();
            if (!after && target == start && isSoftBreak(block))
                return start - 1;
            return target;
        }
        if (target > end) {
            const QTextBlock next = block.next();
            if (!next.isValid())
                return -1;
            // A line end is a character of the text, a soft break is not.
            offset -= isSoftBreak(next) ? end - position : end + 1 - position;
            position = next.position();
            block = next;
        } else {
            const QTextBlock previous = block.previous();
            if (!previous.isValid())
                return -1;
            const int previousEnd = start - 1;
            offset += isSoftBreak(block) ? position - start : position - start + 1;
            position = previousEnd;
            block = previous;
        }
    }
    return -1;
}

bool onlySoftBreaksBetween(const QTextDocument *document, int from, int to)
{
    while (from < to) {
        const QTextBlock block = document->findBlock(from);
        if (from != block.position() + block.length() - 1 || !isSoftBreak(block.next()))
            return false;
        from = block.next().position();
    }
    return true;
}

int wordMoveInChunks(const QTextDocument *document, int position, bool forward)
{
    const QTextBlock here = document->findBlock(position);
    if (!isSoftBreak(here) && !isSoftBreak(here.next()))
        return -1;
    // The chunks around position, some thousand characters each way or to
    // the paragraph's ends: a word longer than that (a run of an inline
    // image) ends at a chunk's edge.
    constexpr qsizetype kReach = 4096;
    QTextBlock first = here;
    for (qsizetype before = position - here.position(); isSoftBreak(first) && before < kReach;
         before += first.length() - 1)
        first = first.previous();
    QTextBlock last = here;
    for (qsizetype after = here.position() + here.length() - 1 - position; isSoftBreak(last.next()) && after < kReach;
         after += last.length() - 1)
        last = last.next();
    // Their text, and where each starts in the document and in that text.
    struct Chunk {
        int position;
        qsizetype offset;
    };
    std::vector<Chunk> chunks;
    QString text;
    qsizetype offset = 0;
    for (QTextBlock block = first;; block = block.next()) {
        chunks.push_back({block.position(), text.size()});
        if (block == here)
            offset = text.size() + position - block.position();
        text += block.text();
        if (block == last)
            break;
    }
    // At either end of the paragraph the move goes over its line end, as the
    // toolkit's does; also from behind soft breaks of emptied chunks.
    if (!forward && offset == 0)
        return std::max(first.position() - 1, 0);
    if (forward && offset == text.size()) {
        const int end = last.position() + last.length() - 1;
        return last.next().isValid() ? end + 1 : end;
    }
    QTextLayout words(text);
    const qsizetype target = forward ? words.nextCursorPosition(int(offset), QTextLayout::SkipWords)
                                     : words.previousCursorPosition(int(offset), QTextLayout::SkipWords);
    const auto chunk = std::prev(std::upper_bound(chunks.begin(), chunks.end(), target,
                                                  [](qsizetype t, const Chunk &c) { return t < c.offset; }));
    return int(chunk->position + target - chunk->offset);
}

std::vector<qsizetype> softBreaksIn(const QString &text, ChunkSizes sizes, const LineEnd &lineEnd)
{
    std::vector<qsizetype> breaks;
    const qsizetype chunk = std::max<qsizetype>(sizes.chunkSize, 2);
    const qsizetype n = text.size();
    for (qsizetype lineStart = 0; lineStart <= n;) {
        qsizetype stop = lineStart;
        while (stop < n && !endsLine(text.at(stop)))
            ++stop;
        if (stop - lineStart > sizes.longParagraph) {
            // The last chunk may run to one and a half chunks rather than
            // leave a small one.
            for (qsizetype from = lineStart; stop - from > chunk + chunk / 2;) {
                const qsizetype to = from + chunk;
                qsizetype end = lineEnd ? lineEnd(from, to, stop) : -1;
                if (end <= from + chunk / 2 || end > to || !atGraphemeBoundary(text, end))
                    end = lastBoundary(text, from + chunk / 2, to, QTextBoundaryFinder::Line);
                // A break opportunity after a space may still come before a
                // mark or joiner of the character that the space starts.
                if (end < 0 || !atGraphemeBoundary(text, end))
                    end = lastBoundary(text, from + chunk / 2, to, QTextBoundaryFinder::Grapheme);
                if (end <= from)
                    break; // no place to cut (a chunk's worth of one character)
                breaks.push_back(end);
                from = end;
            }
        }
        lineStart = stop + 1;
    }
    return breaks;
}

} // namespace textarea
