#pragma once
// The text of a span of the document the main text area shows, made later,
// on any thread: a large selection offered to other programs, or the whole
// text handed to a run. It is made of the whole text last read or built
// (TextAreaHistory.h) and the changes since (TextChanges.h), with
// nothing read of the document on the UI thread; where the text is not
// known so, it is read once, and the changes are followed from then on.
#include <QString>
#include <QtGlobal>

#include <functional>

class QTextDocument;

namespace textarea {

class TextAreaHistory;

class TextChanges;

class TextAreaLaterText {
public:
    // history keeps the whole texts known, changes follows the changes to
    // the shown document, and shown tells which document the area shows.
    TextAreaLaterText(TextAreaHistory &history, TextChanges &changes, std::function<const QTextDocument *()> shown);
    TextAreaLaterText(const TextAreaLaterText &) = delete;
    TextAreaLaterText &operator=(const TextAreaLaterText &) = delete;

    // What makes the characters of the shown document from from to to, as
    // they are now, when called later, on any thread: from the text known
    // and the changes since, with nothing read of the document. None when
    // the text shown is not known so.
    std::function<QString()> textLater(int from, int to) const;
    // The same, where the text shown is not known so read now, once: the
    // text known becomes the one read, the changes to it are followed from
    // then on, and textLater() makes its characters after that. Only where
    // no edit is under way.
    std::function<QString()> textLaterReadOnce(int from, int to);

    // The place in the text of a position in the shown document, which
    // holds text of textLength characters.
    int placeInText(int position, qsizetype textLength) const;

private:
    // Whether the shown document is the one the history shows.
    bool shownIsKnown() const;

    TextAreaHistory &m_history;
    TextChanges &m_changes;
    std::function<const QTextDocument *()> m_shown;
};

} // namespace textarea
