#include "text_area/TextAreaBuild.h"

#include "text_area/SpellCheck.h"
#include "text_area/TextAreaHighlighter.h"
#include "text_area/TextAreaKeeper.h"
#include "text_area/TextAreaLayout.h"
#include "text_area/TextAreaSlices.h"
#include "platform/DetachedFont.h"
#include "platform/EndRequest.h"
#include "platform/ThreadHandOver.h"

#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace textarea {

namespace {

// The text goes in in slices of about this many characters (sliceEnd): a
// few tens of milliseconds each.
constexpr qsizetype kSlice = 128 * 1024;

// Texts up to this size, and of up to this many lines, go in at once.
constexpr qsizetype kAtOnceCharacters = 256 * 1024;
constexpr qsizetype kAtOnceLines = 4096;

} // namespace

DocumentSetup setupOf(const QTextDocument &shown, ChunkSizes sizes, qreal lineWidth, bool spellChecking)
{
    // A font of its own for the worker: a shared one keeps the fonts it
    // was last drawn with, which the worker's use would change.
    const QFont font = platform::detachedFont(shown.defaultFont());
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
    // The text is checked here, the dictionary loaded first when it is not
    // yet (or waited for while another thread loads it).
    if (setup.spellChecking)
        SpellCheck::polish();
    highlighter->followChanges(false);

    // A slice that no long paragraph reaches into needs no repair: the
    // keeper, spared a look at each of its paragraphs, trusts it.
    const qsizetype longest = setup.sizes.longParagraph;
    std::optional<LineSpan> nextLong = longLineFrom(text, 0, longest);
    QTextCursor cursor(document.get());
    for (qsizetype from = 0; from < text.size();) {
        if (cancelled.load() || platform::endRequested())
            return nullptr;
        const qsizetype end = sliceEnd(text, from, kSlice, LineEnds::PutIn);
        while (nextLong && nextLong->end < from)
            nextLong = longLineFrom(text, nextLong->end + 1, longest);
        keeper->trustChanges(!nextLong || nextLong->start > end);
        cursor.movePosition(QTextCursor::End);
        keeper->insertText(cursor, from == 0 && end == text.size() ? text : text.mid(from, end - from));
        from = end;
    }
    keeper->trustChanges(false);
    highlighter->followChanges(true);
    const bool format = highlighter->formatsAnyPutIn(text, keeper->placedSoftBreaks());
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
        if (format)
            highlighter->formatPutIn(block);
        block.layout();
    }
    document->setUndoRedoEnabled(true);
    // Where the chunks' soft breaks stand, found here: the UI thread would
    // look at each paragraph for them.
    if (keeper->placedSoftBreaks())
        keeper->rememberSoftBreaks(softBreakPlaces(*document, 0, document->characterCount() - 1));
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
    : DocumentBuild([texts = std::move(texts)]() mutable { return std::exchange(texts, {}); }, std::move(setup),
                    std::move(done), parent)
{
}

DocumentBuild::DocumentBuild(Texts texts, DocumentSetup setup, Done done, QObject *parent)
    : QObject(parent), m_job(this), m_done(std::move(done))
{
    m_job.start([self = this, texts = std::move(texts),
                 setup = std::move(setup)](platform::PoolJob::Link &link) mutable {
        // Last of all: what the worker let go of here (the parts, and the
        // documents of a build cancelled) goes back to the system.
        const auto giveBack = qScopeGuard([] { platform::giveFreedMemoryBackSoon(); });
        // Taken out of the step: they go here, on the worker, and so do the
        // documents that are not handed over.
        const QList<QStringList> partsHere = std::exchange(texts, {})();
        const DocumentSetup setupHere = std::exchange(setup, {});
        auto built = std::make_shared<std::vector<std::unique_ptr<QTextDocument>>>();
        QStringList joined;
        for (const QStringList &parts : partsHere) {
            joined.push_back(joinedPutIn(parts));
            built->push_back(buildDocument(joined.back(), setupHere, link.cancelledFlag()));
            if (!built->back())
                return;
        }
        // Moved into the step: the worker keeps no hold on what it handed over.
        const std::vector<std::unique_ptr<QTextDocument>> *documents = built.get();
        link.deliver(
            [documents, &link] {
                for (const auto &document : *documents)
                    document->moveToThread(link.ownerThread());
            },
            [self, built = std::move(built), joined = std::move(joined)]() mutable {
                std::exchange(self->m_done, {})(std::move(*built), std::move(joined));
            });
    });
}

DocumentBuild::~DocumentBuild()
{
    // Documents handed over but not yet taken go with this object, and
    // the memory they held goes back.
    if (m_done)
        platform::giveFreedMemoryBackSoon();
}

} // namespace textarea
