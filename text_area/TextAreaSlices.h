#pragma once
// A large paste into a large text of the main text area, put in slice by
// slice over turns of the event loop.
//
// Building the whole new text away from the UI thread costs as long as the
// whole text does: a chapter pasted into a book would wait as long as the
// book. Put into the shown document in slices of a few tens of
// milliseconds instead, the paste costs what the paste is, and the window
// answers between them. The slices are one step of Undo, opened where the
// editor opens its paste's own, each slice and the keeper's repair after it
// joined to it. Long paragraphs go in in chunks, as TextAreaKeeper cuts
// them.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTimer>

#include <functional>
#include <optional>

class QTextDocument;

namespace textarea {

class TextAreaKeeper;

// Whether a paste of `characters` characters goes in slices into a
// document that keeps `kept` characters of its text beside it: when it
// keeps far more than the paste brings. Otherwise building the whole new
// text away costs little more than the paste would, and less of the UI
// thread.
bool worthSlicing(qsizetype characters, qsizetype kept);

// A text is put into a document slice by slice: by the build on its worker
// (checking between two whether it is cancelled) and by a large paste over
// turns of the event loop (SlicedInsert).
//
// How the slices keep the line ends whole: as put in, each a line feed
// alone; or as given, where a carriage return and its line feed go in as
// one line end and are never parted.
enum class LineEnds { PutIn, AsGiven };

// Where the slice of text from `from` ends: after about `size` characters,
// at a line end where one comes soon enough (within twice that), never
// between the halves of a surrogate pair nor within a line end.
qsizetype sliceEnd(const QString &text, qsizetype from, qsizetype size, LineEnds lineEnds);

// Where a line of text longer than `longest` characters starts and ends
// (its first character, and its line end or the text's end).
struct LineSpan {
    qsizetype start = 0;
    qsizetype end = 0;
};
// The first line longer than `longest` from `from` (a line's start) on;
// nothing when none is.
std::optional<LineSpan> longLineFrom(QStringView text, qsizetype from, qsizetype longest);

// text with its line ends as the editor's paste puts them in: a carriage
// return and line feed, a carriage return alone and a paragraph separator
// each a line feed.
QString withLineEndsPutIn(QString text);

// The length of text and the line feeds in it once its line ends are put
// in (withLineEndsPutIn), counted without putting them in.
struct PutInCount {
    qsizetype characters = 0;
    qsizetype lineFeeds = 0;
};
PutInCount countPutIn(const QString &text);

// The parts joined, the line ends of each put in first.
QString joinedPutIn(const QStringList &parts);

class SlicedInsert : public QObject {
    Q_OBJECT
public:
    // Puts one slice in at the cursor (putSlice, maybe with the area's
    // own around it); the first takes the selection's place.
    using Put = std::function<void(QTextCursor &cursor, const QString &slice, bool first)>;
    // Told once the last slice is in, with the cursor after the paste.
    using Done = std::function<void(const QTextCursor &cursor)>;

    // Nothing else may change the document while the slices go in: they
    // join the step the first opened.
    SlicedInsert(const QTextCursor &cursor, QString text, Put put, Done done, QObject *parent = nullptr);
    // The slices go in from the next turn of the event loop on, as many
    // in each turn as fit in a few tens of milliseconds.
    void start() { m_turn.start(); }

private:
    void next();

    QTextCursor m_cursor;
    QString m_text;
    qsizetype m_from = 0;
    Put m_put;
    Done m_done;
    QTimer m_turn;
};

// The first paragraph's format, all its chunks, taken anew, as the first
// change of a paste at the very start of the text: Undo of the editor's own
// such paste puts the cursor at the start of the next paragraph.
void renewFirstParagraphFormat(QTextDocument &document);

// One slice of a paste put in at the cursor, as the area's paste puts its
// text: the first opens the step of Undo, in place of the selection (with
// atVeryStart, the first paragraph's format taken anew first, as the
// editor's own paste at the very start of the text does); the others join
// it. A slice of lines put into an empty paragraph with none of them long
// is trusted by the keeper, sparing it a look at each.
void putSlice(TextAreaKeeper &keeper, QTextCursor &cursor, const QString &slice, bool first, bool atVeryStart);

} // namespace textarea
