#pragma once
// A new document for the main text area, built away from the UI thread.
//
// Putting a large text into the area's document costs seconds and some
// hundred bytes a line: every line is a block, laid out, formatted and
// checked. Built on a worker instead, with its own layout, keeper and
// highlighter (the area's, of the same settings), the document is handed to
// the UI thread whole, where showing it costs one short pass over its
// blocks.
#include "text_area/TextAreaChunks.h"
#include "platform/PoolJob.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextOption>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QTextDocument;

namespace textarea {

// What a document of the area is set up with, taken from the shown one.
struct DocumentSetup {
    QFont font;
    QTextOption option;
    qreal margin = 4;
    ChunkSizes sizes;
    // The width of the area's lines, which long paragraphs are cut to fit.
    qreal lineWidth = 0;
    bool spellChecking = false;
};

DocumentSetup setupOf(const QTextDocument &shown, ChunkSizes sizes, qreal lineWidth, bool spellChecking);

// A document holding text, with its layout (TextAreaLayout), keeper
// (TextAreaKeeper) and highlighter (TextAreaHighlighter) as children, its
// undo history empty. Null when cancelled turned true first, which is
// looked at every some ten milliseconds. Runs on any thread; the document
// belongs to the thread that calls.
std::unique_ptr<QTextDocument> buildDocument(const QString &text, const DocumentSetup &setup,
                                             const std::atomic<bool> &cancelled);

// Whether putting text into a document, or taking document's text out of
// it, could cost the UI thread more than a moment.
// The counted form takes a text's length and its number of line feeds.
bool worthBuildingAway(qsizetype characters, qsizetype lineFeeds);
bool worthBuildingAway(const QString &text);
bool worthBuildingAway(const QTextDocument &document);

// One build of a document for each of texts, on a thread of the toolkit's
// pool (platform::PoolJob), each text given in parts that the worker joins,
// their line ends put in as the editor's paste puts them (joinedPutIn): a
// build costs seconds and runs alone. The documents, moved to the thread
// of the builder, reach done there through its event loop with the texts
// joined. A build cancelled, or one whose builder is gone, reaches nothing:
// its worker sees that within some ten milliseconds and lets what it built
// go, and no one waits for it meanwhile.
class DocumentBuild : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::vector<std::unique_ptr<QTextDocument>>, QStringList)>;
    // The texts made on the worker, first: of a document's raw characters,
    // say, whose making into text would cost the UI thread a while.
    using Texts = std::function<QList<QStringList>()>;
    DocumentBuild(QList<QStringList> texts, DocumentSetup setup, Done done, QObject *parent = nullptr);
    DocumentBuild(Texts texts, DocumentSetup setup, Done done, QObject *parent = nullptr);
    ~DocumentBuild() override;

    void cancel() { m_job.cancel(); }

private:
    platform::PoolJob m_job;
    Done m_done;
};

} // namespace textarea
