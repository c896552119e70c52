#pragma once
// The changes made to the text of the document the main text area shows,
// kept so that a whole text known at an earlier revision of the document
// can be brought up to the document as it stands on a worker, with no read
// of the document on the UI thread.
//
// Reading a large text out of its document costs the UI thread a while (a
// hundred megabytes, most of a second). After a small edit (a letter typed
// into a text built or read before), the text known and the few changes
// since make the same text, on any thread.
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QTextDocument;

namespace textarea {

// What changed: from on, removed characters of the text taken out and added
// put in their place (line ends as line feeds).
struct TextChange {
    qsizetype from = 0;
    qsizetype removed = 0;
    QString added;
};

// Changes to make to a text, in order. Runs on any thread.
struct TextReplay {
    std::vector<TextChange> changes;
    // text with the changes made, one after the other: of the text they
    // make, the characters from on, up to to (-1 for its end). Each
    // character is copied once, however many changes there are.
    QString applied(const QString &text, qsizetype from = 0, qsizetype to = -1) const;
};

class TextChanges : public QObject {
public:
    // Changes that put in more characters than this in all, or more changes
    // than kMostChanges since a text was known, are not kept: that text is
    // read again then.
    static constexpr qsizetype kMostCharacters = 1024 * 1024;
    static constexpr std::size_t kMostChanges = 1024;

    explicit TextChanges(QObject *parent = nullptr) : QObject(parent) {}

    // Follows document's changes from now on, those before forgotten.
    void follow(QTextDocument *document);
    // The changes kept so far are forgotten: they start again from the
    // document as it stands, at its revision now. Only where no edit is
    // under way (a document's revision may move on after it has told of
    // a change). Where the soft breaks stand is looked up in the document
    // only when not known.
    void restart();

    // The changes that bring known, the text the document held at revision,
    // to the document as it stands: only for the revision of the last
    // restart, when every change since is kept. Places in the changes are
    // places in the text: the soft breaks (TextAreaChunks.h) the document
    // holds among its characters are left out. The text they make is
    // checked against the document at a few places, each character looked
    // up on its own.
    std::optional<TextReplay> since(int revision, const QString &known) const;

    // Whether every change since the last restart was told, and so where
    // the soft breaks stand is known: then, the place in the text of a
    // document position as the document stands (the soft breaks before it
    // left out), the document position of a place in the text (after a
    // soft break it falls on), and how many soft breaks the document holds.
    bool placesKnown() const;
    qsizetype textPlace(qsizetype position) const;
    qsizetype documentPlace(qsizetype place) const;
    qsizetype softBreaks() const { return qsizetype(m_softBreaks.size()); }

private:
    void changed(int from, int removed, int added);
    // Not all changes are kept from now on: none is offered until a restart.
    void forgetAll();

    QPointer<QTextDocument> m_document;
    // -1 when the changes kept are not all there were.
    int m_startRevision = -1;
    std::vector<TextChange> m_kept;
    // The characters the changes kept put in.
    qsizetype m_keptCharacters = 0;
    // While the changes are kept: the document's length, and where the soft
    // breaks among its characters stand, ascending, as it stands.
    qsizetype m_length = 0;
    std::vector<qsizetype> m_softBreaks;
};

} // namespace textarea
