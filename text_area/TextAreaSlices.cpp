#include "text_area/TextAreaSlices.h"

#include "text_area/TextAreaChunks.h"
#include "text_area/TextAreaKeeper.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace textarea {

namespace {

// A slice of about this many characters costs the UI thread some
// milliseconds; as many go in in one turn as fit in kTurnMs.
constexpr qsizetype kSlice = 16 * 1024;
constexpr qint64 kTurnMs = 20;
// A paste goes in slices into a text that keeps this many times more.
constexpr qsizetype kKeptPerPasted = 4;
} // namespace

bool worthSlicing(qsizetype characters, qsizetype kept)
{
    return kept / kKeptPerPasted >= characters;
}

qsizetype sliceEnd(const QString &text, qsizetype from, qsizetype size, LineEnds lineEnds)
{
    if (text.size() - from <= size)
        return text.size();
    const qsizetype lineEnd = text.indexOf(u'\n', from + size);
    if (lineEnd >= 0 && lineEnd - from < 2 * size)
        return lineEnd + 1;
    if (text.size() - from <= 2 * size)
        return text.size();
    // Within a long line: never between the halves of a surrogate pair,
    // nor between a carriage return and its line feed, which go in as one
    // line end.
    qsizetype end = from + 2 * size;
    if (text.at(end).isLowSurrogate() || (lineEnds == LineEnds::AsGiven && text.at(end) == u'\n'))
        ++end;
    return end;
}

std::optional<LineSpan> longLineFrom(QStringView text, qsizetype from, qsizetype longest)
{
    qsizetype start = from;
    for (qsizetype i = from; i <= text.size(); ++i) {
        if (i < text.size() && !endsLine(text.at(i)))
            continue;
        if (i - start > longest)
            return LineSpan{start, i};
        start = i + 1;
    }
    return std::nullopt;
}

QString withLineEndsPutIn(QString text)
{
    const qsizetype returnAt = text.indexOf(u'\r');
    const qsizetype separatorAt = text.indexOf(QChar::ParagraphSeparator);
    if (returnAt < 0 && separatorAt < 0)
        return text;
    // In one pass, into a text of its own: replacing each pair in place
    // would move the rest of a large text again for every thousand lines.
    const qsizetype first = returnAt < 0 ? separatorAt : separatorAt < 0 ? returnAt : std::min(returnAt, separatorAt);
    const QChar *from = text.constData();
    const qsizetype size = text.size();
    QString put(size, Qt::Uninitialized);
    QChar *to = put.data();
    std::copy(from, from + first, to);
    qsizetype length = first;
    for (qsizetype i = first; i < size; ++i) {
        QChar c = from[i];
        if (c == u'\r') {
            c = u'\n';
            if (i + 1 < size && from[i + 1] == u'\n')
                ++i;
        } else if (c == QChar::ParagraphSeparator) {
            c = u'\n';
        }
        to[length++] = c;
    }
    put.truncate(length);
    return put;
}

PutInCount countPutIn(const QString &text)
{
    // One pass over a text that can be a hundred megabytes, in runs of a
    // fixed length that the compiler makes a few wide steps each.
    constexpr qsizetype kRun = 64;
    const auto *const characters = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    qsizetype lineEnds = 0, returns = 0;
    qsizetype i = 0;
    for (; i + kRun <= size; i += kRun) {
        std::uint16_t ends = 0, crs = 0;
        for (qsizetype j = 0; j < kRun; ++j) {
            const char16_t c = characters[i + j];
            ends += std::uint16_t((c == u'\n') | (c == u'\u2029'));
            crs += std::uint16_t(c == u'\r');
        }
        lineEnds += ends;
        returns += crs;
    }
    for (; i < size; ++i) {
        lineEnds += (characters[i] == u'\n') | (characters[i] == u'\u2029');
        returns += characters[i] == u'\r';
    }
    PutInCount count{text.size(), lineEnds};
    if (returns == 0)
        return count;
    for (qsizetype at = text.indexOf(u'\r'); at >= 0; at = text.indexOf(u'\r', at + 1)) {
        // A pair is one line feed, counted already; a carriage return alone
        // becomes one.
        if (at + 1 < text.size() && text.at(at + 1) == u'\n')
            --count.characters;
        else
            ++count.lineFeeds;
    }
    return count;
}

QString joinedPutIn(const QStringList &parts)
{
    if (parts.size() == 1)
        return withLineEndsPutIn(parts.front());
    QStringList putIn;
    putIn.reserve(parts.size());
    for (const QString &part : parts)
        putIn.push_back(withLineEndsPutIn(part));
    return putIn.join(QString());
}

SlicedInsert::SlicedInsert(const QTextCursor &cursor, QString text, Put put, Done done, QObject *parent)
    : QObject(parent), m_cursor(cursor), m_text(std::move(text)), m_put(std::move(put)), m_done(std::move(done))
{
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &SlicedInsert::next);
}

void SlicedInsert::next()
{
    QElapsedTimer turn;
    turn.start();
    do {
        const qsizetype end = sliceEnd(m_text, m_from, kSlice, LineEnds::AsGiven);
        m_put(m_cursor, m_from == 0 && end == m_text.size() ? m_text : m_text.mid(m_from, end - m_from), m_from == 0);
        m_from = end;
    } while (m_from < m_text.size() && turn.elapsed() < kTurnMs);
    if (m_from < m_text.size()) {
        m_turn.start();
        return;
    }
    // Done may let this go.
    const QTextCursor cursor = m_cursor;
    std::exchange(m_done, {})(cursor);
}

void renewFirstParagraphFormat(QTextDocument &document)
{
    QTextBlock last = document.firstBlock();
    while (isSoftBreak(last.next()))
        last = last.next();
    QTextCursor paragraph(&document);
    paragraph.setPosition(last.position(), QTextCursor::KeepAnchor);
    paragraph.mergeBlockFormat(QTextBlockFormat());
}

void putSlice(TextAreaKeeper &keeper, QTextCursor &cursor, const QString &slice, bool first, bool atVeryStart)
{
    QTextDocument *document = cursor.document();
    if (first) {
        TextAreaKeeper::beginStep(cursor);
        if (atVeryStart)
            renewFirstParagraphFormat(*document);
    } else {
        cursor.joinPreviousEditBlock();
    }
    const qsizetype longest = keeper.chunkSizes().longParagraph;
    const bool longLine = longLineFrom(slice, 0, longest).has_value();
    // Lines put into an empty paragraph, the last ended, none long: the
    // paragraphs they make need no repair, and the one they go before is
    // as it was.
    const QTextBlock block = cursor.block();
    const bool trusted = !longLine && !cursor.hasSelection() && block.length() == 1 && !isSoftBreak(block) &&
                         slice.endsWith(u'\n');
    keeper.trustChanges(trusted);
    if (longLine)
        keeper.insertText(cursor, slice);
    else
        TextAreaKeeper::insertLines(cursor, slice);
    cursor.endEditBlock();
    keeper.trustChanges(false);
}

} // namespace textarea
