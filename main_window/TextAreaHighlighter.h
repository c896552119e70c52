#pragma once
// Character formats of the main text area that change no text: hides the ink
// of the characters drawn as markers and underlines misspelt words.
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>

class TextAreaHighlighter : public QSyntaxHighlighter {
public:
    explicit TextAreaHighlighter(QTextDocument *document);

    // Underlines the words the Polish dictionary does not know; switching
    // formats the whole text again, typing only the edited paragraph.
    void setSpellChecking(bool on);
    bool spellChecking() const { return m_spellChecking; }

    // For a text put in whole into an empty document: off before it goes
    // in, on after. Meanwhile no paragraph is formatted; then the caller
    // formats each with formatPutIn, which formats only those that may get
    // a format (a marker's hidden ink, a mistake, a chunk of a long
    // paragraph), so that the others are spared a layout each.
    void followChanges(bool on);
    void formatPutIn(const QTextBlock &block);
    // Whether formatPutIn may format any paragraph of text put in so, with
    // soft breaks placed in it or not: when not, the pass can be left out.
    bool formatsAnyPutIn(const QString &text, bool softBreaks) const;

protected:
    void highlightBlock(const QString &text) override;

private:
    void underlineMistakesAcrossSoftBreaks(const QString &text);
    void recheckStale();
    void underlineMistakes(const QString &text);
    void markMistake(qsizetype start, qsizetype length);

    bool m_spellChecking = false;
    QTextCharFormat m_hidden;
    QTextCharFormat m_mistake;
    // Where this chunk's text starts in the one checked, and its length
    // (-1: the text checked is the chunk's own).
    qsizetype m_offset = 0;
    qsizetype m_length = -1;
    // A chunk checked with a start of the next one that has changed since:
    // checked again once the change has been formatted.
    QTextBlock m_stale;
};
