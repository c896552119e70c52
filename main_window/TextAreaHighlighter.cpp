#include "main_window/TextAreaHighlighter.h"

#include "main_window/SpellCheck.h"
#include "main_window/TextAreaChunks.h"
#include "main_window/TextAreaMarkers.h"

#include <QTextBlock>

#include <algorithm>
#include <utility>

namespace {

// What the check of a chunk took from the start of the next one.
struct SeenAfter : QTextBlockUserData {
    size_t after = 0;
};

constexpr QStringView kNbspEntity = u"&nbsp;";

} // namespace

TextAreaHighlighter::TextAreaHighlighter(QTextDocument *document) : QSyntaxHighlighter(document)
{
    m_hidden.setForeground(Qt::transparent);
    m_mistake.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    m_mistake.setUnderlineColor(Qt::red);
    // After the highlighter's own handler of the same signal, which formats
    // the paragraphs a change touched.
    connect(document, &QTextDocument::contentsChange, this, &TextAreaHighlighter::recheckStale);
}

void TextAreaHighlighter::recheckStale()
{
    for (int left = document()->blockCount(); m_stale.isValid() && left > 0; --left)
        rehighlightBlock(std::exchange(m_stale, QTextBlock()));
    m_stale = QTextBlock();
}

void TextAreaHighlighter::followChanges(bool on)
{
    QTextDocument *doc = document();
    if (!on) {
        // Nothing waits to be formatted: the full pass the highlighter
        // schedules when attached is done now, on the empty document.
        rehighlight();
        disconnect(doc, &QTextDocument::contentsChange, this, nullptr);
        return;
    }
    // Connected again as the highlighter connects itself, in the same order.
    connect(doc, SIGNAL(contentsChange(int, int, int)), this, SLOT(_q_reformatBlocks(int, int, int)));
    connect(doc, &QTextDocument::contentsChange, this, &TextAreaHighlighter::recheckStale);
}

void TextAreaHighlighter::formatPutIn(const QTextBlock &block)
{
    if (m_spellChecking || textarea::isSoftBreak(block) || textarea::isSoftBreak(block.next()) ||
        block.text().contains(textarea::kNonBreakingHyphen))
        rehighlightBlock(block);
}

bool TextAreaHighlighter::formatsAnyPutIn(const QString &text, bool softBreaks) const
{
    return m_spellChecking || softBreaks || text.contains(textarea::kNonBreakingHyphen);
}

void TextAreaHighlighter::setSpellChecking(bool on)
{
    if (on == m_spellChecking)
        return;
    m_spellChecking = on;
    rehighlight();
}

void TextAreaHighlighter::highlightBlock(const QString &text)
{
    if (m_spellChecking)
        underlineMistakesAcrossSoftBreaks(text);
    // A no-break space has no ink of its own, so only the non-breaking
    // hyphen needs hiding under its marker. Paragraphs without one get no
    // format at all, which spares them a new layout.
    for (qsizetype i = text.indexOf(textarea::kNonBreakingHyphen); i >= 0;
         i = text.indexOf(textarea::kNonBreakingHyphen, i + 1))
        setFormat(int(i), 1, m_hidden);
}

void TextAreaHighlighter::underlineMistakesAcrossSoftBreaks(const QString &text)
{
    // A word cut by a soft break is checked whole: the letters that the
    // chunks around bring to this one's first and last word are looked at
    // with it, and only this chunk's own part is marked. An "&" before those
    // letters and a ";" after them come too, so that an "&nbsp;" the break
    // cuts is still read as one.
    const QTextBlock block = currentBlock();
    const auto isWordPart = [](QChar c) { return c.isLetterOrNumber() || c.isMark(); };
    // Where the word at the end of s starts, and where the one at its start ends.
    const auto lastWordStart = [&](QStringView s) {
        qsizetype start = s.size();
        while (start > 0 && isWordPart(s.at(start - 1)))
            --start;
        return start > 0 && s.at(start - 1) == u'&' ? start - 1 : start;
    };
    const auto firstWordEnd = [&](QStringView s) {
        qsizetype end = 0;
        while (end < s.size() && isWordPart(s.at(end)))
            ++end;
        return end < s.size() && s.at(end) == u';' ? end + 1 : end;
    };
    QString before, after;
    if (textarea::isSoftBreak(block)) {
        const QString previous = block.previous().text();
        before = previous.mid(lastWordStart(previous));
    }
    if (textarea::isSoftBreak(block.next())) {
        const QString next = block.next().text();
        after = next.left(firstWordEnd(next));
    }
    // The chunk before saw this one's first word: when that has changed
    // since, its own part of the word is checked again (a word completed
    // across the soft break).
    if (textarea::isSoftBreak(block)) {
        const qsizetype lead = firstWordEnd(text);
        const auto *seen = dynamic_cast<const SeenAfter *>(block.previous().userData());
        if (seen && seen->after != qHash(QStringView(text).left(lead)))
            m_stale = block.previous();
    }
    auto *seen = dynamic_cast<SeenAfter *>(currentBlockUserData());
    if (!seen) {
        seen = new SeenAfter;
        setCurrentBlockUserData(seen);
    }
    seen->after = qHash(QStringView(after));
    m_offset = before.size();
    m_length = text.size();
    underlineMistakes(before.isEmpty() && after.isEmpty() ? text : before + text + after);
    m_offset = 0;
    m_length = -1;
    // The chunk after sees this one's last word: told when it changes.
    const qsizetype tail = lastWordStart(text);
    setCurrentBlockState(textarea::isSoftBreak(block.next()) ? int(qHash(QStringView(text).mid(tail)) & 0x7fffffff)
                                                             : -1);
}

void TextAreaHighlighter::markMistake(qsizetype start, qsizetype length)
{
    // In this chunk's own coordinates, cut to its text.
    if (m_length < 0) {
        setFormat(int(start), int(length), m_mistake);
        return;
    }
    const qsizetype from = std::max<qsizetype>(start - m_offset, 0);
    const qsizetype to = std::min<qsizetype>(start + length - m_offset, m_length);
    if (to > from)
        setFormat(int(from), int(to - from), m_mistake);
}

void TextAreaHighlighter::underlineMistakes(const QString &text)
{
    SpellCheck &dictionary = SpellCheck::polish();
    if (!dictionary.isAvailable())
        return;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // The hard space as the program writes it in HTML parts words as
        // U+00A0 does; its letters are no word.
        if (QStringView(text).sliced(i).startsWith(kNbspEntity)) {
            i += kNbspEntity.size();
            continue;
        }
        if (!text.at(i).isLetter()) {
            ++i;
            continue;
        }
        // A word: letters with their combining marks; one with digits in it
        // ("B2B", "3D") is a code rather than a word and is left alone.
        const qsizetype start = i;
        bool digits = false;
        while (i < n && (text.at(i).isLetterOrNumber() || text.at(i).isMark())) {
            digits = digits || text.at(i).isDigit();
            ++i;
        }
        if (start > 0 && text.at(start - 1).isDigit())
            digits = true;
        if (!digits && !dictionary.isCorrect(text.mid(start, i - start)))
            markMistake(start, i - start);
    }
}
