#include "text_area/TextAreaHighlighter.h"

#include "text_area/SpellCheck.h"
#include "text_area/TextAreaChunks.h"
#include "text_area/TextAreaMarkers.h"

#include <QTextBlock>

#include <algorithm>
#include <utility>

namespace textarea {

namespace {

// The round of checks a paragraph's underlines are of (0: none), and what
// the check of a chunk took from the start of the next one.
struct SeenAfter : QTextBlockUserData {
    int round = 0;
    size_t after = 0;
};

int roundOf(const QTextBlock &block)
{
    const auto *seen = dynamic_cast<const SeenAfter *>(block.userData());
    return seen ? seen->round : 0;
}

constexpr QStringView kNbspEntity = u"&nbsp;";

} // namespace

TextAreaHighlighter::TextAreaHighlighter(QTextDocument *document) : QSyntaxHighlighter(document)
{
    m_hidden.setForeground(Qt::transparent);
    m_mistake.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    m_mistake.setUnderlineColor(Qt::red);
    connectToChanges();
    // The full pass the highlighter schedules when attached is done now, on
    // the empty document: until it has run, the highlighter leaves the
    // changes made meanwhile unformatted.
    rehighlight();
}

void TextAreaHighlighter::connectToChanges()
{
    // Around the highlighter's own handler, which formats the paragraphs a
    // change touched: first what they are is noted, after it a chunk before
    // them whose check saw a word the change has changed is checked again.
    QTextDocument *doc = document();
    disconnect(doc, &QTextDocument::contentsChange, this, nullptr);
    connect(doc, &QTextDocument::contentsChange, this, &TextAreaHighlighter::changing);
    connect(doc, SIGNAL(contentsChange(int, int, int)), this, SLOT(_q_reformatBlocks(int, int, int)));
    connect(doc, &QTextDocument::contentsChange, this, &TextAreaHighlighter::recheckStale);
}

void TextAreaHighlighter::changing(int from, int charsRemoved, int charsAdded)
{
    // As far as the highlighter's handler formats the change's paragraphs.
    const QTextBlock last = document()->findBlock(from + charsAdded + (charsRemoved > 0 ? 1 : 0));
    m_formatEnd = last.isValid() ? last.position() + last.length() : INT_MAX;
}

void TextAreaHighlighter::recheckStale()
{
    m_formatEnd = INT_MAX;
    for (int left = document()->blockCount(); m_stale.isValid() && left > 0; --left)
        rehighlightBlock(std::exchange(m_stale, QTextBlock()));
    m_stale = QTextBlock();
}

void TextAreaHighlighter::followChanges(bool on)
{
    QTextDocument *doc = document();
    if (!on) {
        disconnect(doc, &QTextDocument::contentsChange, this, nullptr);
        return;
    }
    connectToChanges();
}

void TextAreaHighlighter::formatPutIn(const QTextBlock &block)
{
    if (m_spellChecking || isSoftBreak(block) || isSoftBreak(block.next()) || block.text().contains(kNonBreakingHyphen))
        rehighlightBlock(block);
}

bool TextAreaHighlighter::formatsAnyPutIn(const QString &text, bool softBreaks) const
{
    return m_spellChecking || softBreaks || text.contains(kNonBreakingHyphen);
}

void TextAreaHighlighter::setSpellChecking(bool on)
{
    if (on == m_spellChecking)
        return;
    m_spellChecking = on;
    if (on)
        ++m_round;
}

int TextAreaHighlighter::wantedRound() const
{
    return m_spellChecking && SpellCheck::loadedPolish() ? m_round : 0;
}

bool TextAreaHighlighter::isUpToDate(const QTextBlock &block) const
{
    return roundOf(block) == wantedRound();
}

bool TextAreaHighlighter::formatIfBehind(const QTextBlock &block)
{
    if (!block.isValid() || isUpToDate(block))
        return false;
    m_formatEnd = block.position() + block.length();
    rehighlightBlock(block);
    recheckStale();
    return true;
}

void TextAreaHighlighter::highlightBlock(const QString &text)
{
    // A paragraph reached only because the one before ended in another
    // state is checked only when it was up to date: one that was not gets
    // its underlines when it comes into sight.
    const QTextBlock block = currentBlock();
    SpellCheck *dictionary = m_spellChecking ? SpellCheck::loadedPolish() : nullptr;
    if (dictionary && (block.position() < m_formatEnd || roundOf(block) == m_round))
        underlineMistakesAcrossSoftBreaks(text, *dictionary);
    else if (auto *seen = dynamic_cast<SeenAfter *>(currentBlockUserData()))
        seen->round = 0;
    // A no-break space has no ink of its own, so only the non-breaking
    // hyphen needs hiding under its marker. Paragraphs without one get no
    // format at all, which spares them a new layout.
    for (qsizetype i = text.indexOf(kNonBreakingHyphen); i >= 0; i = text.indexOf(kNonBreakingHyphen, i + 1))
        setFormat(int(i), 1, m_hidden);
}

void TextAreaHighlighter::underlineMistakesAcrossSoftBreaks(const QString &text, SpellCheck &dictionary)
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
    // A tag the break cuts is read whole too: a chunk that leaves a "<"
    // open brings it to the next one, which brings its text up to the ">".
    const auto tagLeftOpen = [](QStringView s) {
        const qsizetype open = s.lastIndexOf(u'<');
        return open > s.lastIndexOf(u'>') ? open : s.size();
    };
    const auto tailStart = [&](QStringView s) { return std::min(lastWordStart(s), tagLeftOpen(s)); };
    const auto headEnd = [&](QStringView s, QStringView before) {
        const qsizetype end = firstWordEnd(s);
        return tagLeftOpen(before) < before.size() ? std::max(end, s.indexOf(u'>') + 1) : end;
    };
    QString before, after;
    const QString previous = isSoftBreak(block) ? block.previous().text() : QString();
    if (isSoftBreak(block))
        before = previous.mid(tailStart(previous));
    if (isSoftBreak(block.next())) {
        const QString next = block.next().text();
        after = next.left(headEnd(next, text));
    }
    // The chunk before saw this one's first word: when that has changed
    // since, its own part of the word is checked again (a word completed
    // across the soft break). One not checked in this round is checked
    // whole when it comes into sight.
    if (isSoftBreak(block)) {
        const qsizetype lead = headEnd(text, previous);
        const auto *seen = dynamic_cast<const SeenAfter *>(block.previous().userData());
        if (seen && seen->round == m_round && seen->after != qHash(QStringView(text).left(lead)))
            m_stale = block.previous();
    }
    auto *seen = dynamic_cast<SeenAfter *>(currentBlockUserData());
    if (!seen) {
        seen = new SeenAfter;
        setCurrentBlockUserData(seen);
    }
    seen->round = m_round;
    seen->after = qHash(QStringView(after));
    m_offset = before.size();
    m_length = text.size();
    underlineMistakes(before.isEmpty() && after.isEmpty() ? text : before + text + after, dictionary);
    m_offset = 0;
    m_length = -1;
    // The chunk after sees this one's last word: told when it changes.
    const qsizetype tail = tailStart(text);
    setCurrentBlockState(isSoftBreak(block.next()) ? int(qHash(QStringView(text).mid(tail)) & 0x7fffffff) : -1);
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

void TextAreaHighlighter::underlineMistakes(const QString &text, SpellCheck &dictionary)
{
    if (!dictionary.isAvailable())
        return;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Whether a "<" here may still open a tag: once one has no ">" after it,
    // no later one has either.
    bool tagsAhead = true;
    while (i < n) {
        // A tag, as the run leaves it alone: from a "<" to the next ">",
        // whatever lies between. A "<" with no ">" after it is plain text.
        if (tagsAhead && text.at(i) == u'<') {
            const qsizetype close = text.indexOf(u'>', i + 1);
            if (close >= 0) {
                i = close + 1;
                continue;
            }
            tagsAhead = false;
        }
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

} // namespace textarea
