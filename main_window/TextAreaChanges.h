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
    // text with the changes made, one after the other.
    QString applied(const QString &text) const;
};

class TextChanges : public QObject {
public:
    // A change that puts in more characters than this, or more changes than
    // kMostChanges since a text was known, is not kept: that text is read
    // again then.
    static constexpr qsizetype kLargestChange = 64 * 1024;
    static constexpr std::size_t kMostChanges = 64;

    explicit TextChanges(QObject *parent = nullptr) : QObject(parent) {}

    // Follows document's changes from now on, those before forgotten.
    void follow(QTextDocument *document);
    // The changes kept so far are forgotten: the document's revision now is
    // where they start again (after steps that change no character).
    void restart();

    // The changes that bring the text the document held at revision,
    // knownLength characters long, to the document as it stands: none when
    // they are not all kept, or when the document may hold soft breaks
    // (where places in it are no places in the text).
    std::optional<TextReplay> since(int revision, qsizetype knownLength) const;

private:
    struct Kept {
        TextChange change;
        // The document's revision after it.
        int revision = -1;
    };
    void changed(int from, int removed, int added);

    QPointer<QTextDocument> m_document;
    int m_startRevision = -1;
    std::vector<Kept> m_kept;
};

} // namespace textarea
