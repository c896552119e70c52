#include "text_area/TextAreaDocuments.h"

#include "text_area/TextAreaChunks.h"
#include "text_area/TextAreaKeeper.h"
#include "text_area/UndoBudget.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <optional>
#include <utility>

namespace textarea {

namespace {

TextAreaKeeper &keeperOf(const QTextDocument *document)
{
    return *document->findChild<TextAreaKeeper *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

TextAreaDocuments::TextAreaDocuments(QObject *area, View &view, TextAreaQueue &queue)
    : m_area(area), m_view(view), m_queue(queue), m_history(area, [this](quint64 target) { stepTaken(target); }),
      m_laterText(m_history, m_changes, [this] { return document(); })
{
    // A step that waits for a text being read takes place once it has come.
    m_history.whenRead([this](quint64 id) {
        if (m_stepPending && m_awaitedText == id)
            stepTo(id);
    });
    // A build under way ends with the program, not after it.
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, area, [this] { m_build.reset(); });
}

void TextAreaDocuments::letGo()
{
    m_build.reset();
    // The steps between documents go with them and lead nowhere now; the
    // documents go with the area, their parent.
    m_history.letGo();
}

void TextAreaDocuments::showFirst(QTextDocument *document)
{
    m_history.push(m_history.keep(document));
    showKept(0);
}

void TextAreaDocuments::showKept(std::size_t index)
{
    // The editor shows the document as it is: its blocks are laid out again
    // when asked for, one short pass over them.
    if (m_history.shown() < m_history.size() && document() == m_history.at(m_history.shown()).document)
        m_history.at(m_history.shown()).cursor = textCursor();
    m_history.setShown(index);
    TextAreaHistory::Kept &kept = m_history.at(index);
    m_view.showDocument(kept.document);
    m_changes.follow(kept.document);
    if (!kept.cursor.isNull())
        m_view.setViewCursor(kept.cursor);
}

QString TextAreaDocuments::text() const
{
    const std::size_t shown = m_history.shown();
    if (shown < m_history.size() && m_history.at(shown).document == document()) {
        // Known, or made of the text known and the few changes since (a
        // copy, at a fraction of what reading the document costs); else read.
        const TextAreaHistory::Kept &kept = m_history.at(shown);
        if (kept.revision != document()->revision())
            if (const std::optional<TextReplay> replay = m_changes.since(kept.revision, kept.text))
                return replay->applied(kept.text);
        return m_history.textOf(kept);
    }
    return TextAreaHistory::wholeText(document());
}

bool TextAreaDocuments::withinBudget(qsizetype bytes, qsizetype budgetBytes) const
{
    return m_history.heldBytes() + bytes <= budgetBytes;
}

void TextAreaDocuments::replaceWhole(const QStringList &parts, std::optional<qsizetype> budgetBytes, Places places)
{
    if (budgetBytes)
        m_history.setBudget(*budgetBytes);
    QTextDocument *shown = document();
    // The line feeds of a large text are counted once, on the UI thread;
    // its parts, their line ends put in as the editor's paste puts them,
    // are joined on the worker: the text held with the document built is
    // its text.
    qsizetype characters = 0, lineFeeds = 0;
    for (const QString &part : parts) {
        const PutInCount count = countPutIn(part);
        characters += count.characters;
        lineFeeds += count.lineFeeds;
    }
    if (worthBuildingAway(characters, lineFeeds) || worthBuildingAway(*shown)) {
        replaceWholeAway([parts] { return QList<QStringList>{parts}; }, characters, lineFeeds, places, true,
                         budgetBytes.has_value());
        return;
    }
    const auto whole = [&parts] { return joinedPutIn(parts); };
    const qsizetype bytes = bytesToHold(characters, lineFeeds);
    if (withinBudget(bytes, budgetBytes.value_or(m_history.memoryBound())) || !shown->isUndoRedoEnabled()) {
        m_view.putWholeText(whole());
        return;
    }
    if (!budgetBytes) {
        // Past the memory bound, the text goes into a document of its own:
        // the one shown now, with its steps, is then the oldest to go.
        replaceWholeAway([parts] { return QList<QStringList>{parts}; }, characters, lineFeeds, places);
        return;
    }
    // Over the budget: the history goes, the text before the new step
    // stays. Only emptying a document frees the text its history holds;
    // dropping the history alone does not. A document that holds little
    // more than its text keeps it with no history; another is filled anew.
    m_history.dropAllButShown();
    const qsizetype held = shown->characterCount();
    const bool lean = keeperOf(shown).heldCharacters() - held <= held / 4;
    if (lean) {
        const QSignalBlocker quiet(m_area);
        shown->clearUndoRedoStacks();
    } else {
        const QString current = text();
        shown->setUndoRedoEnabled(false);
        shown->clear();
        m_view.putWholeText(current);
        shown->setUndoRedoEnabled(true);
    }
    m_history.releaseMemorySoon();
    m_view.putWholeText(whole());
}

void TextAreaDocuments::replaceWholeAway(DocumentBuild::Texts parts, qsizetype characters, qsizetype lineFeeds,
                                         Places places, bool putsText, bool budgeted)
{
    // Over the budget: the history goes, the text before the new step
    // stays as text alone, built again when Undo takes the step back to it.
    const bool over = budgeted && !withinBudget(bytesToHold(characters, lineFeeds), m_history.budget()) &&
                      document()->isUndoRedoEnabled();
    if (over)
        m_history.dropAllButShown();
    startBuild(std::move(parts), characters > 0,
               [this, places, over, putsText](std::vector<std::unique_ptr<QTextDocument>> built, QStringList joined) {
                   adoptBuilt(std::move(built), std::move(joined), places, over, putsText);
               });
}

void TextAreaDocuments::replaceAround(int from, int to, const QString &with, PutInCount putIn, bool undoAfterFirstLine)
{
    // As the editor's own: the cursor after what came in; Undo leaves it
    // after what went out. The new text is joined on the worker: a fresh
    // copy of a large text costs the UI thread a while.
    const TextAreaHistory::Kept &shown = m_history.at(m_history.shown());
    if (shown.document == document() && shown.revision == document()->revision()) {
        // The whole text is known.
        const QString whole = text();
        const int start = m_laterText.placeInText(from, whole.size());
        const int end = m_laterText.placeInText(to, whole.size());
        int undone = end;
        if (end == 0 && undoAfterFirstLine) {
            const qsizetype lineEnd = whole.indexOf(u'\n');
            undone = lineEnd < 0 ? int(whole.size()) : int(lineEnd) + 1;
        }
        const qsizetype lineFeeds = QStringView(whole).left(start).count(u'\n') +
                                    QStringView(whole).mid(end).count(u'\n') + putIn.lineFeeds;
        replaceWholeAway(
            [whole, start, end, with] {
                return QList<QStringList>{{whole.left(start), with, whole.mid(end)}};
            },
            whole.size() - (end - start) + putIn.characters, lineFeeds, {start + int(putIn.characters), undone},
            !with.isEmpty());
        return;
    }
    if (shown.document == document()) {
        if (std::optional<TextReplay> replay = m_changes.since(shown.revision, shown.text)) {
            // Changed by a few edits since it was last read: the text is made
            // of the one known and those edits on the worker, the soft
            // breaks among the document's characters left out.
            const QTextDocument &doc = *document();
            const qsizetype softBreaks = m_changes.softBreaks();
            const qsizetype length = doc.characterCount() - 1 - softBreaks;
            const int start = int(m_changes.textPlace(from)), end = int(m_changes.textPlace(to));
            int undone = end;
            if (end == 0 && undoAfterFirstLine) {
                // After the first line end, the soft breaks before it aside.
                QTextBlock block = doc.firstBlock();
                qsizetype lineEnd = block.length() - 1;
                for (; isSoftBreak(block.next()); block = block.next())
                    lineEnd += block.next().length() - 1;
                undone = block.next().isValid() ? int(lineEnd) + 1 : int(length);
            }
            // Line ends either side: one at each paragraph's start but the
            // first, soft breaks aside.
            const qsizetype softAfter = softBreaks - (to - end);
            const qsizetype lineFeeds = doc.findBlock(from).blockNumber() - (from - start) +
                                        (doc.blockCount() - 1 - doc.findBlock(to).blockNumber()) - softAfter +
                                        putIn.lineFeeds;
            replaceWholeAway(
                [known = shown.text, replay = std::move(*replay), start, end, with] {
                    return QList<QStringList>{{replay.applied(known, 0, start), with, replay.applied(known, end)}};
                },
                length - (end - start) + putIn.characters, lineFeeds, {start + int(putIn.characters), undone},
                !with.isEmpty());
            return;
        }
    }
    // Changed since it was last read: the characters either side are read
    // out of the document, and made into text on the worker. The whole is
    // read when they are much of it, at a fraction of the cost a part of
    // it has.
    const QTextDocument &doc = *document();
    const qsizetype length = doc.characterCount() - 1;
    const bool readWhole = (from + (length - to)) * 3 > length;
    const auto before = std::make_shared<const DocumentRead>(readDocument(doc, 0, readWhole ? length : from));
    const auto after = readWhole ? before : std::make_shared<const DocumentRead>(readDocument(doc, to, length));
    const qsizetype softBefore = before->softBreaksBetween(0, from);
    const int start = int(from - softBefore);
    const qsizetype softInside = readWhole ? before->softBreaksBetween(from, to) : softBreaksBetween(doc, from, to);
    const int end = int(to - softBefore - softInside);
    const qsizetype softAfter = after->softBreaksBetween(to, length);
    int undone = end;
    if (end == 0 && undoAfterFirstLine) {
        // Nothing before: the whole text was read.
        qsizetype lineEnd = after->raw.indexOf(QChar::ParagraphSeparator);
        while (lineEnd >= 0 && std::binary_search(after->softBreaks.begin(), after->softBreaks.end(), lineEnd))
            lineEnd = after->raw.indexOf(QChar::ParagraphSeparator, lineEnd + 1);
        undone = lineEnd < 0 ? int(length - softAfter) : int(lineEnd - after->softBreaksBetween(0, lineEnd)) + 1;
    }
    // Line ends either side: one at each paragraph's start but the first,
    // soft breaks aside.
    const int blockFrom = doc.findBlock(from).blockNumber(), blockTo = doc.findBlock(to).blockNumber();
    const qsizetype lineFeeds = blockFrom - softBefore + (doc.blockCount() - 1 - blockTo) - softAfter + putIn.lineFeeds;
    replaceWholeAway(
        [before, after, from, to, length, with] {
            return QList<QStringList>{{before->text(0, from), with, after->text(to, length)}};
        },
        start + putIn.characters + (length - to - softAfter), lineFeeds, {start + int(putIn.characters), undone},
        !with.isEmpty());
}

void TextAreaDocuments::startBuild(QList<QStringList> texts, DocumentBuild::Done done)
{
    const bool leavesText = std::any_of(texts.back().begin(), texts.back().end(),
                                        [](const QString &part) { return !part.isEmpty(); });
    startBuild([texts = std::move(texts)]() mutable { return std::exchange(texts, {}); }, leavesText, std::move(done));
}

void TextAreaDocuments::startBuild(DocumentBuild::Texts texts, bool leavesText, DocumentBuild::Done done)
{
    const DocumentSetup setup = m_view.setupForBuild();
    // The text built is shown with nothing selected.
    m_leftByWork = {false, leavesText};
    m_build = std::make_unique<DocumentBuild>(std::move(texts), setup, std::move(done), m_area);
    m_queue.showBusy();
}

void TextAreaDocuments::adoptBuilt(std::vector<std::unique_ptr<QTextDocument>> built, QStringList texts, Places places,
                                   bool beforeAlone, bool putsText)
{
    m_build.reset();
    // The view stays where it was, as the editor's own whole replace leaves it.
    const int scrolledTo = m_view.scrolledTo();
    // Redo's texts go: the new step takes their place. Two documents built
    // are a text before with no history and the new one: they take the
    // place of the whole history.
    QTextDocument *left = m_history.at(m_history.shown()).document;
    if (built.size() > 1) {
        m_history.dropAllButShown();
        m_history.forgetAll();
    } else {
        m_history.drop(m_history.shown() + 1, m_history.size());
        m_history.at(m_history.shown()).cursor = textCursor();
    }
    for (std::size_t i = 0; i < built.size(); ++i) {
        QTextDocument *added = built[i].release();
        added->setParent(m_area);
        if (!m_history.empty()) {
            // In a step of Undo of its own, that text typed right after a
            // paste can join (see below).
            QTextCursor step(added);
            step.beginEditBlock();
            m_history.appendStep(added, m_history.back().id, true);
            step.endEditBlock();
        }
        TextAreaHistory::Kept kept = m_history.keep(added);
        // The text it was built of is its text until it changes.
        kept.text = texts.at(qsizetype(i));
        kept.revision = added->revision();
        m_history.push(std::move(kept));
    }
    m_history.back().places = places;
    showKept(m_history.size() - 1);
    if (const std::size_t index = m_history.indexOf(left); index == m_history.size()) {
        // The whole history was built anew: the document shown before goes.
        const QSignalBlocker quiet(m_area);
        left->clearUndoRedoStacks();
        m_history.discard(left);
    } else if (beforeAlone) {
        // Over the budget: the text before, with no history, is the only
        // step back.
        m_history.drop(0, index);
        m_history.keepAsText(m_history.indexOf(left));
    } else {
        m_history.keepWithinBudget();
    }
    m_history.keepWithinMemory();
    // A paste leaves the cursor after what it put in, in view; a whole
    // text, as the editor's own replace, at the end of the text, the view
    // where it was.
    placeCursor(places.done);
    // Text typed right after a paste that ends within a line goes into the
    // paste's step, as into the editor's own: the step to this document.
    const QString &shownText = m_history.back().text;
    m_pasteEnd = {};
    if (putsText && places.done > 0 && places.done <= shownText.size() && !endsLine(shownText.at(places.done - 1)))
        m_pasteEnd = {textCursor().position(), document()->revision()};
    if (places.done >= 0)
        m_view.bringCursorIntoView();
    else
        m_view.scrollBackTo(scrolledTo);
    m_view.builtShown();
    m_queue.replay();
}

void TextAreaDocuments::placeCursor(int place)
{
    // Where the soft breaks stand is known as the document is shown; the
    // text shown after Undo may be changed since it was last read.
    QTextDocument *doc = document();
    QTextCursor cursor(doc);
    const qsizetype length = doc->characterCount() - 1;
    if (place >= 0 && m_changes.placesKnown())
        cursor.setPosition(int(std::clamp<qsizetype>(m_changes.documentPlace(place), 0, length)));
    else if (place >= 0)
        cursor.setPosition(placeInDocument(doc, length - softBreaksBetween(*doc, 0, length), place));
    else
        cursor.movePosition(QTextCursor::End);
    m_view.setViewCursor(cursor);
}

void TextAreaDocuments::stepped()
{
    // Text typed now starts a step of its own, as after the editor's own
    // Undo or Redo. What was typed last in this document was typed before
    // the text Undo or Redo left, which the editor's document would hold
    // between the two: the document, not modified since, runs no text
    // typed now into that step.
    keeperOf(document()).forgetInsertion();
    document()->setModified(false);
    // The steps between documents changed no character.
    m_changes.restart();
}

void TextAreaDocuments::stepTaken(quint64 target)
{
    // What the user does next waits for the document to be shown, with
    // nothing selected.
    const std::size_t index = m_history.indexOfId(target);
    if (index < m_history.size()) {
        const TextAreaHistory::Kept &kept = m_history.at(index);
        m_leftByWork = {false, kept.document ? kept.document->characterCount() > 1
                                             : kept.reading > 0 || !kept.text.isEmpty() || !kept.packed.isEmpty()};
    }
    m_stepPending = true;
    m_queue.showBusy();
    QMetaObject::invokeMethod(
        m_area, [this, target] { stepTo(target); }, Qt::QueuedConnection);
}

void TextAreaDocuments::adoptRebuilt(quint64 id, std::unique_ptr<QTextDocument> built, QString text)
{
    // A text kept alone, built again for Undo or Redo: it takes the steps
    // its document had, back to the text before and on to the next, and is
    // shown as the step to it would have shown it.
    m_build.reset();
    // What the user did meanwhile acts once it is shown.
    const auto after = qScopeGuard([this] { m_queue.replay(); });
    const std::size_t index = m_history.indexOfId(id);
    const std::size_t shown = m_history.shown();
    if (index == m_history.size() || (index + 1 != shown && index != shown + 1))
        return;
    const bool back = index + 1 == shown;
    QTextDocument *added = built.release();
    added->setParent(m_area);
    TextAreaHistory::Kept &kept = m_history.at(index);
    kept.document = added;
    m_history.unpack(index, std::move(text));
    m_history.moveQuietly([&] {
        if (index > 0)
            m_history.appendStep(added, m_history.at(index - 1).id, true);
        if (index + 1 < m_history.size()) {
            m_history.appendStep(added, m_history.at(index + 1).id, false);
            added->undo();
        }
    });
    kept.forwardOnUndoSide = false;
    kept.revision = added->revision();
    kept.cursor = QTextCursor(added);
    if (index == shown + 1)
        m_history.at(shown).forwardOnUndoSide = true;
    showKept(index);
    m_history.keepWithinBudget();
    // The cursor where the editor's own Undo or Redo of the change leaves it.
    placeCursor(back ? m_history.at(index + 1).places.undone : m_history.at(index).places.done);
    stepped();
    m_view.bringCursorIntoView();
    m_view.builtShown();
}

void TextAreaDocuments::stepTo(quint64 target)
{
    // Undo or Redo has taken the step between the shown document and the
    // text before or after it: that one is shown, and the step moved to its
    // history's matching side, so that the other command takes it back. A
    // text kept alone is built first. What the user did meanwhile acts then.
    m_stepPending = false;
    m_awaitedText = 0;
    const auto after = qScopeGuard([this] { m_queue.replay(); });
    const std::size_t index = m_history.indexOfId(target);
    const std::size_t shown = m_history.shown();
    if (index == m_history.size() || (index + 1 != shown && index != shown + 1))
        return;
    const bool back = index < shown;
    if (m_history.at(index).reading >= 0) {
        // Its text is still being read: the step, and what the user does
        // after it, wait for it.
        m_stepPending = true;
        m_awaitedText = target;
        return;
    }
    if (!m_history.at(index).document) {
        // A text packed is made again on the worker.
        const TextAreaHistory::Kept &kept = m_history.at(index);
        startBuild(
            [text = kept.text, packed = kept.packed] {
                return QList<QStringList>{{packed.isEmpty() ? text : QString::fromUtf8(packed)}};
            },
            !kept.text.isEmpty() || !kept.packed.isEmpty(),
            [this, target](std::vector<std::unique_ptr<QTextDocument>> built, QStringList joined) {
                adoptRebuilt(target, std::move(built.front()), std::move(joined.front()));
            });
        return;
    }
    if (!back)
        m_history.at(shown).forwardOnUndoSide = true;
    QTextDocument *left = m_history.at(shown).document;
    showKept(index);
    TextAreaHistory::Kept &kept = m_history.at(index);
    // The steps between texts change no character.
    const bool known = kept.revision == kept.document->revision();
    QTextCursor redone;
    m_history.moveQuietly([&] {
        if (back) {
            if (!kept.forwardOnUndoSide)
                m_history.appendStep(kept.document, m_history.at(m_history.indexOf(left)).id, false);
            kept.document->undo();
            kept.forwardOnUndoSide = false;
        } else {
            kept.document->redo(&redone);
        }
    });
    if (known)
        kept.revision = kept.document->revision();
    m_history.keepWithinBudget();
    // The cursor where the editor's own Undo or Redo of the change leaves it:
    // after the text typed into the step, where some was.
    if (!redone.isNull())
        m_view.setViewCursor(redone);
    else
        placeCursor(back ? m_history.at(index + 1).places.undone : kept.places.done);
    stepped();
    m_view.bringCursorIntoView();
}

} // namespace textarea
