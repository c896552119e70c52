#pragma once
// The texts of the main text area's undo history, each in a document of its
// own.
//
// The shown text, those that Undo shows again and those that Redo does.
// Each document but the first starts its own history with a step back to
// the one before; the one left by Undo ends its history with a step on to
// the next. Over the budget, a text not shown whose document holds no steps
// of its own is kept as text alone, and built into a document again when
// Undo or Redo takes the step to it; one whose document holds steps of its
// own stays a document, what it lays out let go. No step goes for that
// budget: past the memory bound, the oldest go (keepWithinMemory). The
// history knows nothing of the editor that shows one of its documents: a
// step taken to another text is told to stepTaken, and TextAreaDocuments
// shows that text.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTextCursor>

#include <functional>
#include <vector>

class QTextDocument;

namespace textarea {

class TextAreaHistory : public QObject {
public:
    // Where the cursor goes, in positions of the text, -1 for its end:
    // after the change (a paste: after what it put in) and, when Undo takes
    // it back, in the text before (after what it took the place of).
    struct Places {
        int done = -1;
        int undone = -1;
    };
    struct Kept {
        // Null while kept as text alone.
        QTextDocument *document = nullptr;
        QTextCursor cursor;
        // Whether the step on to the next one is on the Undo side of its
        // history (the next one was shown by Redo).
        bool forwardOnUndoSide = false;
        // What the steps to this text know it by.
        quint64 id = 0;
        // The whole text, as read last or as built: the document's while
        // its revision is still `revision`, or the text kept alone.
        mutable QString text;
        // A large text kept alone, in UTF-8 (half what most texts take as
        // held) once made on a pooled thread: text is empty then.
        QByteArray packed;
        mutable int revision = -1;
        // For a text shown by a step from the one before.
        Places places = {};
        // While its whole text is read away from the UI thread, its
        // document gone from the entry: the document's length, else -1.
        qsizetype reading = -1;
    };

    // stepTaken is told, after Undo or Redo of a document has taken the
    // step to another text, which text it led to; the document's own undo
    // or redo is still going on then. The area's signals stay quiet while
    // steps go with the documents they are in.
    TextAreaHistory(QObject *area, std::function<void(quint64 target)> stepTaken);
    // read is told, on the UI thread, that the text of the entry known by
    // id, read away from it, has come (or that its reading has ended with
    // the entry gone).
    void whenRead(std::function<void(quint64 id)> read) { m_read = std::move(read); }
    ~TextAreaHistory() override { letGo(); }
    // Forgets every entry, the steps between their documents gone and
    // leading nowhere now; the documents go with their parent.
    void letGo();

    // A new entry for document, with an id of its own, not yet in the history.
    Kept keep(QTextDocument *document);
    void push(Kept kept) { m_kept.push_back(std::move(kept)); }
    // Forgets every entry, their documents left to the caller.
    void forgetAll();

    std::size_t size() const { return m_kept.size(); }
    bool empty() const { return m_kept.empty(); }
    Kept &at(std::size_t index) { return m_kept[index]; }
    const Kept &at(std::size_t index) const { return m_kept[index]; }
    Kept &back() { return m_kept.back(); }
    // The index of the shown text (the editor's document).
    std::size_t shown() const { return m_shown; }
    void setShown(std::size_t index) { m_shown = index; }
    // size() when none is.
    std::size_t indexOf(const QTextDocument *document) const;
    std::size_t indexOfId(quint64 id) const;

    // The whole text of document, line ends as line feeds, copied once.
    static QString wholeText(const QTextDocument *document);
    // The whole text of kept, read again only when its document has changed.
    QString textOf(const Kept &kept) const;

    // What the documents hold for their text and undo history, and the
    // whole texts kept with them or in their place, in bytes.
    qsizetype heldBytes() const;
    // What the history may hold, as last asked for.
    qsizetype budget() const { return m_budget; }
    void setBudget(qsizetype bytes) { m_budget = bytes; }
    // What the history may hold before its oldest steps go.
    qsizetype memoryBound() const { return m_memoryBound; }
    void setMemoryBound(qsizetype bytes) { m_memoryBound = bytes; }

    // Appends to owner's history a step between documents: back to the text
    // known by target, or on to it.
    void appendStep(QTextDocument *owner, quint64 target, bool back);
    // Runs move, an undo or redo of the area's own over a step between
    // documents: the step does nothing then.
    void moveQuietly(const std::function<void()> &move);

    // Keeps the texts not shown as text alone while the history is over
    // the budget, where that drops no step of theirs; of the others, what
    // their documents lay out is let go.
    void keepWithinBudget();
    // While the history, and `more` bytes about to come, would be past the
    // memory bound, the oldest steps go: the oldest texts, then the steps
    // of the oldest one left, its text kept alone. The text shown, the one
    // before it and the step between them stay.
    void keepWithinMemory(qsizetype more = 0);
    // A large text not known since its document last changed is read out
    // of the document on a pooled thread, the document given up by this
    // one first: the entry is `reading` until it comes.
    void keepAsText(std::size_t index);
    // The text packed at index, made again as text: held so from now on.
    void unpack(std::size_t index, QString text);
    // Lets a document go, a large one away from the UI thread.
    void discard(QTextDocument *document);
    // Takes the documents from `from` to `to` out of the history and deletes them.
    void drop(std::size_t from, std::size_t to);
    void dropAllButShown();
    void releaseMemorySoon();

private:
    class SwapStep;
    void stepGone(const QTextDocument *owner, quint64 target, bool back);
    // Empties document's history, the texts its steps led to staying.
    void clearStepsQuietly(QTextDocument *document);
    // Packs the text kept alone of the entry known by id on a pooled
    // thread, the text kept until it has come.
    void pack(quint64 id);
    void packed(quint64 id, QString text, QByteArray packed);
    // Gives document up to a pooled thread, out of every view.
    static void giveUp(QTextDocument *document);
    // Takes document out of every view, the paragraphs laid out there
    // emptied of their glyphs.
    static void releaseLayout(QTextDocument *document);
    void textRead(quint64 id, QByteArray packed);

    QObject *m_area;
    std::function<void(quint64)> m_stepTaken;
    std::function<void(quint64)> m_read;
    std::vector<Kept> m_kept;
    std::size_t m_shown = 0;
    quint64 m_lastId = 0;
    qsizetype m_budget;
    qsizetype m_memoryBound;
    // While the area moves a step between documents itself.
    bool m_quietStep = false;
    // While a document's steps go with it and the texts they lead to stay.
    bool m_keepingAsText = false;
};

} // namespace textarea
