#include "main_window/TextAreaBuild.h"

#include "main_window/TextAreaHighlighter.h"
#include "main_window/TextAreaKeeper.h"
#include "main_window/TextAreaLayout.h"
#include "platform/EndRequest.h"

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <algorithm>

namespace textarea {

namespace {

// The text goes in in pieces of about this many characters, ended at a
// line end where one comes soon enough: a few tens of milliseconds each.
constexpr qsizetype kPiece = 128 * 1024;
constexpr qsizetype kLongestPiece = 2 * kPiece;

// Texts up to this size, and of up to this many lines, go in at once.
constexpr qsizetype kAtOnceCharacters = 256 * 1024;
constexpr qsizetype kAtOnceLines = 4096;

qsizetype pieceEnd(const QString &text, qsizetype from)
{
    if (text.size() - from <= kPiece)
        return text.size();
    const qsizetype lineEnd = text.indexOf(u'\n', from + kPiece);
    if (lineEnd >= 0 && lineEnd - from < kLongestPiece)
        return lineEnd + 1;
    if (text.size() - from <= kLongestPiece)
        return text.size();
    // Within a long line: never between the halves of a surrogate pair.
    qsizetype end = from + kLongestPiece;
    if (text.at(end).isLowSurrogate())
        ++end;
    return end;
}

} // namespace

DocumentSetup setupOf(const QTextDocument &shown, ChunkSizes sizes, qreal lineWidth, bool spellChecking)
{
    // A font of its own for the worker: a shared one keeps the fonts it
    // was last drawn with, which the worker's use would change.
    QFont font = shown.defaultFont();
    font.setKerning(font.kerning());
    return {font, shown.defaultTextOption(), shown.documentMargin(), sizes, lineWidth, spellChecking};
}

std::unique_ptr<QTextDocument> buildDocument(const QString &text, const DocumentSetup &setup,
                                             const std::atomic<bool> &cancelled)
{
    // Set up as the area sets its own up: layout, keeper, highlighter, in
    // that order, before any text goes in.
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(setup.font);
    document->setDefaultTextOption(setup.option);
    document->setDocumentMargin(setup.margin);
    document->setDocumentLayout(new TextAreaLayout(document.get(), nullptr, setup.lineWidth));
    auto *keeper = new TextAreaKeeper(document.get());
    keeper->setChunkSizes(setup.sizes);
    auto *highlighter = new TextAreaHighlighter(document.get());
    highlighter->setSpellChecking(setup.spellChecking);
    highlighter->followChanges(false);

    QTextCursor cursor(document.get());
    for (qsizetype from = 0; from < text.size();) {
        if (cancelled.load() || platform::endRequested())
            return nullptr;
        const qsizetype end = pieceEnd(text, from);
        cursor.movePosition(QTextCursor::End);
        keeper->insertText(cursor, from == 0 && end == text.size() ? text : text.mid(from, end - from));
        from = end;
    }
    highlighter->followChanges(true);
    // The editor, shown a document, lays every paragraph out anew, making
    // each its layout object first: made here, they are only emptied then.
    // None is laid out here (TextAreaLayout): glyphs shaped on a worker
    // would hold its fonts.
    int left = 0;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        if (--left < 0) {
            if (cancelled.load() || platform::endRequested())
                return nullptr;
            left = 1024;
        }
        highlighter->formatPutIn(block);
        block.layout();
    }
    document->setUndoRedoEnabled(true);
    return document;
}

bool worthBuildingAway(qsizetype characters, qsizetype lineFeeds)
{
    return characters > kAtOnceCharacters || lineFeeds > kAtOnceLines;
}

bool worthBuildingAway(const QString &text)
{
    return worthBuildingAway(text.size(), text.count(u'\n'));
}

bool worthBuildingAway(const QTextDocument &document)
{
    return document.characterCount() > kAtOnceCharacters || document.blockCount() > kAtOnceLines;
}

DocumentBuild::DocumentBuild(QList<QStringList> texts, DocumentSetup setup, Done done, QObject *parent)
    : QObject(parent), m_done(std::move(done))
{
    QThread *ui = thread();
    m_worker = QThread::create([this, ui, parts = std::move(texts), setup = std::move(setup)] {
        std::vector<std::unique_ptr<QTextDocument>> documents;
        QStringList joined;
        for (const QStringList &part : parts) {
            const QString text = part.size() == 1 ? part.front() : part.join(QString());
            joined.push_back(text);
            std::unique_ptr<QTextDocument> document = buildDocument(text, setup, m_cancelled);
            if (!document)
                return;
            documents.push_back(std::move(document));
        }
        for (const auto &document : documents)
            document->moveToThread(ui);
        // Handed over through the builder's event loop; with the call
        // dropped (the builder gone first), the holder deletes them there.
        auto built = std::make_shared<std::vector<std::unique_ptr<QTextDocument>>>(std::move(documents));
        QMetaObject::invokeMethod(
            this,
            [this, built, joined] {
                if (!m_cancelled)
                    m_done(std::move(*built), joined);
            },
            Qt::QueuedConnection);
    });
    m_worker->start();
}

void DocumentBuild::retire(std::unique_ptr<DocumentBuild> build)
{
    if (!build)
        return;
    build->cancel();
    DocumentBuild *going = build.release();
    connect(going->m_worker, &QThread::finished, going, &QObject::deleteLater);
    if (going->m_worker->isFinished())
        going->deleteLater();
}

DocumentBuild::~DocumentBuild()
{
    cancel();
    m_worker->wait();
    delete m_worker;
}

} // namespace textarea
