#pragma once
// Character formats of the main text area that change no text: hides the ink
// of the characters drawn as markers and underlines misspelt words.
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class TextAreaHighlighter : public QSyntaxHighlighter
{
public:
    explicit TextAreaHighlighter(QTextDocument *document);

    // Underlines the words the Polish dictionary does not know; switching
    // formats the whole text again, typing only the edited paragraph.
    void setSpellChecking(bool on);
    bool spellChecking() const { return m_spellChecking; }

protected:
    void highlightBlock(const QString &text) override;

private:
    void underlineMistakes(const QString &text);

    bool m_spellChecking = false;
    QTextCharFormat m_hidden;
    QTextCharFormat m_mistake;
};
