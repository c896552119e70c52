#pragma once
// Character formats of the main text area that change no text: hides the ink
// of the characters drawn as markers and underlines misspelt words.
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>

#include <climits>

namespace textarea {

class SpellCheck;

class TextAreaHighlighter : public QSyntaxHighlighter {
public:
    explicit TextAreaHighlighter(QTextDocument *document);

    // Underlines the words the Polish dictionary does not know, once it is
    // loaded (SpellCheck::loadedPolish), or takes the underlines away.
    // Switching formats no paragraph: the view brings each one up to date
    // as it comes into sight (formatIfBehind). An edited paragraph is
    // checked as it is edited.
    void setSpellChecking(bool on);
    bool spellChecking() const { return m_spellChecking; }
    // Formats block again when its underlines are not as spell checking
    // now wants them: none while it is off or the dictionary is not loaded
    // yet, and the ones of a check made since it was last switched on
    // otherwise; true when they were not. The ink hidden under the markers
    // is always as it should be.
    bool formatIfBehind(const QTextBlock &block);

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
    void connectToChanges();
    void changing(int from, int charsRemoved, int charsAdded);
    void underlineMistakesAcrossSoftBreaks(const QString &text, SpellCheck &dictionary);
    void recheckStale();
    void underlineMistakes(const QString &text, SpellCheck &dictionary);
    void markMistake(qsizetype start, qsizetype length);
    bool isUpToDate(const QTextBlock &block) const;
    // The round of checks that a paragraph's underlines should be of now.
    int wantedRound() const;

    bool m_spellChecking = false;
    // Counts the times spell checking was switched on: a paragraph checked
    // in an earlier round is checked again when next seen.
    int m_round = 0;
    // Where the paragraphs being formatted because they changed or were
    // asked for end. The highlighter goes on past them only while one
    // ends in another state than before (a chunk's last word, which the
    // next one sees): such a next paragraph that was not up to date is
    // left for when it comes into sight, so that switching on never goes
    // down a long paragraph's chunks all at once.
    int m_formatEnd = INT_MAX;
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

} // namespace textarea
