#include "text_area/TextAreaLayout.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace textarea {

namespace {

// The line break opportunities of text, in order; empty when no run of text
// is longer than kLongRun characters, the usual case.
std::vector<qsizetype> breaksAroundLongRuns(const QString &text)
{
    std::vector<qsizetype> breaks;
    if (text.size() <= TextAreaLayout::kLongRun)
        return breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    bool longRun = false;
    qsizetype previous = 0;
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        longRun = longRun || at - previous > TextAreaLayout::kLongRun;
        breaks.push_back(at);
        previous = at;
    }
    if (!longRun)
        breaks.clear();
    return breaks;
}

} // namespace

TextAreaLayout::TextAreaLayout(QTextDocument *document, const QWidget *view, qreal width)
    : QPlainTextDocumentLayout(document), m_view(view), m_width(width)
{
}

QRectF TextAreaLayout::blockBoundingRect(const QTextBlock &block) const
{
    // Nothing is laid out before a view is set (the cursor of a document
    // built away from the UI thread asks for its paragraph's lines).
    if (!m_view)
        return QRectF();
    if (block.isValid() && block.layout()->lineCount() == 0)
        const_cast<TextAreaLayout *>(this)->layOut(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void TextAreaLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    // The paragraphs held keep their places: those after the change move
    // with it, those in it are held by the change's first and last place.
    const int end = from + charsRemoved;
    bool inChange = false;
    for (int &at : m_held) {
        if (at > end) {
            at += charsAdded - charsRemoved;
        } else if (at > from) {
            at = from;
            inChange = true;
        }
    }
    m_held.erase(std::unique(m_held.begin(), m_held.end()), m_held.end());
    if (inChange)
        hold(from + charsAdded);
    // The plain layout lays a paragraph edited within itself out at once, its
    // own way. Told of a change that reaches into the next paragraph (or past
    // the end), it only drops the lines of the paragraphs touched; the edited
    // one is then laid out here at once, the others when asked for.
    QTextDocument *doc = document();
    const QTextBlock edited = doc->findBlock(from);
    if (!edited.isValid() || doc->findBlock(qMax(0, from + charsRemoved + charsAdded - 1)) != edited) {
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
        return;
    }
    const QTextBlock next = edited.next();
    QPlainTextDocumentLayout::documentChanged(from, 0,
                                              (next.isValid() ? next.position() : doc->characterCount()) + 1 - from);
    // A document built away from the UI thread is laid out once shown:
    // glyphs shaped on a worker would hold its fonts, gone with it.
    if (m_view)
        layOut(edited);
}

void TextAreaLayout::hold(int position)
{
    const auto at = std::lower_bound(m_held.begin(), m_held.end(), position);
    if (at == m_held.end() || *at != position)
        m_held.insert(at, position);
}

void TextAreaLayout::releaseOutside(int from, int to)
{
    // Those held that lie beyond kHeldAround of the view are released; the
    // ones nearer stay, so that paging or scrolling back and forth a little
    // lays nothing out again. The positions held are in order, so those that
    // stay lie together: from the start of the paragraph that reaches the
    // nearest place below the view to the end of the one that holds the
    // nearest place above it. Only the ones outside are looked at, so a view
    // moved by a line (the autoscroll of a mouse selection, at every tick)
    // costs a line, not every paragraph held.
    const QTextDocument *doc = document();
    const int low = from - kHeldAround;
    const int high = to + kHeldAround;
    const int keptFrom = low <= 0 ? 0 : doc->findBlock(low).position();
    const QTextBlock last = doc->findBlock(high);
    const int keptTo = last.isValid() ? last.position() + last.length() : INT_MAX;
    const auto first = std::lower_bound(m_held.begin(), m_held.end(), keptFrom);
    const auto past = std::lower_bound(first, m_held.end(), keptTo);
    QTextBlock released;
    const auto release = [&](int at) {
        const QTextBlock block = doc->findBlock(at);
        if (!block.isValid() || block == released)
            return;
        // Laid out anew without keeping glyphs and left without lines, the
        // layout keeps nothing but its formats.
        QTextLayout *layout = block.layout();
        layout->setCacheEnabled(false);
        layout->beginLayout();
        layout->endLayout();
        released = block;
    };
    std::for_each(m_held.begin(), first, release);
    std::for_each(past, m_held.end(), release);
    m_held.erase(past, m_held.end());
    m_held.erase(m_held.begin(), first);
    // The paragraphs in view are held from now on, however they were laid
    // out.
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() <= to; block = block.next())
        hold(block.position());
}

void TextAreaLayout::layOut(const QTextBlock &block)
{
    QTextDocument *doc = document();
    QTextLayout *layout = block.layout();
    hold(block.position());
    // Without its glyphs kept, a paragraph is shaped anew, whole, for every
    // cursor position asked of it (the cursor drawn, each marker placed).
    layout->setCacheEnabled(block.length() - 1 > kLongRun);
    // A chunk of a long paragraph goes the paragraph's way (its format says).
    QTextOption option = doc->defaultTextOption();
    if (block.blockFormat().layoutDirection() != Qt::LayoutDirectionAuto)
        option.setTextDirection(block.blockFormat().layoutDirection());
    layOutLines(*layout, block.text(), option, lineWidth(block.charFormat().font()), doc->documentMargin());

    const int linesBefore = doc->lineCount();
    const_cast<QTextBlock &>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    if (doc->lineCount() != linesBefore)
        emit documentSizeChanged(documentSize());
}

qreal TextAreaLayout::lineWidth(const QFont &font) const
{
    const QTextDocument *doc = document();
    const QTextOption option = doc->defaultTextOption();
    qreal extraMargin = 0;
    if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        extraMargin = QFontMetricsF(font).horizontalAdvance(QChar(0x21B5));
    qreal availableWidth = m_view ? m_view->width() : m_width;
    if (availableWidth <= 0)
        availableWidth = qreal(INT_MAX);
    return availableWidth - 2 * doc->documentMargin() - extraMargin;
}

void TextAreaLayout::layOutLines(QTextLayout &layout, const QString &text, const QTextOption &option, qreal lineWidth,
                                 qreal margin)
{
    // As the plain layout does, but choosing the wrap mode line by line.
    QTextOption anywhere = option;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    const std::vector<qsizetype> breaks = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere
                                              ? breaksAroundLongRuns(text)
                                              : std::vector<qsizetype>{};
    layout.setTextOption(option);

    qreal height = 0;
    qsizetype lineStart = 0;
    auto nextBreak = breaks.begin();
    layout.beginLayout();
    for (;;) {
        if (!breaks.empty()) {
            while (nextBreak != breaks.end() && *nextBreak <= lineStart)
                ++nextBreak;
            const qsizetype runEnd = nextBreak != breaks.end() ? *nextBreak : text.size();
            layout.setTextOption(runEnd - lineStart > kLongRun ? anywhere : option);
        }
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0)
            height += std::ceil(line.leading());
        lineStart = line.textStart() + line.textLength();
    }
    layout.endLayout();
    layout.setTextOption(option);
}

} // namespace textarea
