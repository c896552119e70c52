#include "main_window/TextAreaHighlighter.h"

#include "main_window/SpellCheck.h"
#include "main_window/TextAreaMarkers.h"

TextAreaHighlighter::TextAreaHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
    m_hidden.setForeground(Qt::transparent);
    m_mistake.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    m_mistake.setUnderlineColor(Qt::red);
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
        underlineMistakes(text);
    // A no-break space has no ink of its own, so only the non-breaking
    // hyphen needs hiding under its marker. Paragraphs without one get no
    // format at all, which spares them a new layout.
    for (qsizetype i = text.indexOf(textarea::kNonBreakingHyphen); i >= 0;
         i = text.indexOf(textarea::kNonBreakingHyphen, i + 1))
        setFormat(int(i), 1, m_hidden);
}

void TextAreaHighlighter::underlineMistakes(const QString &text)
{
    SpellCheck &dictionary = SpellCheck::polish();
    if (!dictionary.isAvailable())
        return;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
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
            setFormat(int(start), int(i - start), m_mistake);
    }
}
