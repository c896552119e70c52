#include "text_area/TextAreaHistory.h"

#include "text_area/TextAreaBuild.h"
#include "text_area/TextAreaChunks.h"
#include "text_area/TextAreaKeeper.h"
#include "text_area/TextAreaLayout.h"
#include "text_area/UndoBudget.h"
#include "platform/ThreadHandOver.h"

#include <QAbstractUndoItem>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextDocument>

#include <algorithm>
#include <utility>

namespace textarea {

namespace {

// Lets texts go, large ones on a pooled thread: freeing a large text gives
// its pages back to the system, which costs the UI thread a while. A text
// shared with an entry still kept stays.
template <typename Text>
void letGoAway(std::vector<Text> texts)
{
    qsizetype characters = 0;
    for (const Text &text : texts)
        characters += text.size();
    if (!worthBuildingAway(characters, 0))
        return;
    platform::runOnPool([texts = std::move(texts)]() mutable {
        texts.clear();
        platform::giveFreedMemoryBackSoon();
    });
}

} // namespace

// A step of Undo between two documents of the area: the first of a
// document's history, back to the one before (Undo shows that one), or the
// last of a document left by Undo, on to the next (Redo shows that one).
// Moved by the area itself, it does nothing. Gone (the history it was in
// emptied, or a new edit in place of Redo's steps), the texts it led to go
// with it.
class TextAreaHistory::SwapStep : public QAbstractUndoItem {
public:
    SwapStep(TextAreaHistory *history, QTextDocument *owner, quint64 target, bool back)
        : m_history(history), m_owner(owner), m_target(target), m_back(back)
    {
    }
    ~SwapStep() override
    {
        // Gone with its document, it leads nowhere.
        if (m_owner && m_history)
            m_history->stepGone(m_owner, m_target, m_back);
    }
    void undo() override
    {
        if (m_back)
            take();
    }
    void redo() override
    {
        if (!m_back)
            take();
    }

private:
    void take()
    {
        // After the document's own undo or redo has ended: the editor is
        // still in it.
        if (!m_history || m_history->m_quietStep)
            return;
        // The step changes no character: a text known just before it (one
        // revision back) is known after it.
        if (m_owner) {
            const std::size_t owner = m_history->indexOf(m_owner);
            if (owner < m_history->size()) {
                const Kept &kept = m_history->at(owner);
                if (kept.revision == m_owner->revision() - 1)
                    kept.revision = m_owner->revision();
            }
        }
        m_history->m_stepTaken(m_target);
    }

    QPointer<TextAreaHistory> m_history;
    QPointer<QTextDocument> m_owner;
    quint64 m_target;
    bool m_back;
};

TextAreaHistory::TextAreaHistory(QObject *area, std::function<void(quint64 target)> stepTaken)
    : m_area(area), m_stepTaken(std::move(stepTaken)), m_budget(kUndoBudgetBytes), m_memoryBound(historyMemoryBound())
{
}

void TextAreaHistory::letGo()
{
    const std::vector<Kept> kept = std::exchange(m_kept, {});
    bool large = false;
    for (const Kept &k : kept) {
        if (k.document)
            k.document->clearUndoRedoStacks();
        large = large || (k.document && worthBuildingAway(*k.document)) ||
                worthBuildingAway(k.text.size() + k.packed.size(), 0);
    }
    // The documents go with their parent right after, the area closing with
    // its window: what they held goes back to the system once they have.
    if (large)
        platform::giveFreedMemoryBackSoon();
}

TextAreaHistory::Kept TextAreaHistory::keep(QTextDocument *document)
{
    Kept kept;
    kept.document = document;
    kept.cursor = QTextCursor(document);
    kept.id = ++m_lastId;
    return kept;
}

QString TextAreaHistory::wholeText(const QTextDocument *document)
{
    return readDocument(*document).text();
}

void TextAreaHistory::forgetAll()
{
    std::vector<QString> texts;
    std::vector<QByteArray> packed;
    for (Kept &kept : m_kept) {
        if (!kept.text.isEmpty())
            texts.push_back(std::exchange(kept.text, QString()));
        if (!kept.packed.isEmpty())
            packed.push_back(std::exchange(kept.packed, QByteArray()));
    }
    m_kept.clear();
    letGoAway(std::move(texts));
    letGoAway(std::move(packed));
}

std::size_t TextAreaHistory::indexOf(const QTextDocument *document) const
{
    std::size_t i = 0;
    while (i < m_kept.size() && (!document || m_kept[i].document != document))
        ++i;
    return i;
}

std::size_t TextAreaHistory::indexOfId(quint64 id) const
{
    std::size_t i = 0;
    while (i < m_kept.size() && m_kept[i].id != id)
        ++i;
    return i;
}

QString TextAreaHistory::textOf(const Kept &kept) const
{
    // Read out of the document only when it has changed since last read
    // or built: a large text costs a while to read. toPlainText() would
    // turn every hard space into an ordinary one.
    if (!kept.document || kept.revision == kept.document->revision())
        return kept.text;
    kept.text = QString();
    kept.text = wholeText(kept.document);
    kept.revision = kept.document->revision();
    return kept.text;
}

qsizetype TextAreaHistory::heldBytes() const
{
    // Each document, and each whole text kept with one or in place of one:
    // a copy of its own, counted once however many entries share it.
    qsizetype bytes = 0;
    std::vector<const QChar *> counted;
    for (const Kept &kept : m_kept) {
        if (kept.document)
            bytes += textarea::heldBytes(*kept.document);
        if (kept.reading >= 0)
            bytes += kept.reading * qsizetype(sizeof(QChar));
        bytes += kept.packed.size();
        if (kept.text.isEmpty() || std::find(counted.begin(), counted.end(), kept.text.constData()) != counted.end())
            continue;
        counted.push_back(kept.text.constData());
        bytes += kept.text.size() * qsizetype(sizeof(QChar));
    }
    return bytes;
}

void TextAreaHistory::appendStep(QTextDocument *owner, quint64 target, bool back)
{
    owner->appendUndoItem(new SwapStep(this, owner, target, back));
}

void TextAreaHistory::moveQuietly(const std::function<void()> &move)
{
    m_quietStep = true;
    move();
    m_quietStep = false;
}

void TextAreaHistory::stepGone(const QTextDocument *owner, quint64 target, bool back)
{
    // The texts a step led to go with it, when it still led to them.
    if (m_keepingAsText)
        return;
    const std::size_t from = indexOf(owner);
    const std::size_t to = indexOfId(target);
    if (from == m_kept.size() || to == m_kept.size())
        return;
    if (back && to + 1 == from)
        drop(0, from);
    else if (!back && to == from + 1)
        drop(to, m_kept.size());
}

void TextAreaHistory::clearStepsQuietly(QTextDocument *document)
{
    const QSignalBlocker quiet(m_area);
    m_keepingAsText = true;
    document->clearUndoRedoStacks();
    m_keepingAsText = false;
}

void TextAreaHistory::keepWithinBudget()
{
    // Only a document whose history holds nothing but the steps to the
    // texts either side: its text alone is all Undo and Redo can bring.
    // Another keeps its steps, and only its text while not shown. One that
    // Redo shows again holds its text before the step to it is redone:
    // where text typed right after a paste went into that step, its text
    // as it stands is not what Redo brings (its revision tells).
    for (std::size_t i = 0; i < m_kept.size() && heldBytes() > m_budget; ++i) {
        const Kept &kept = m_kept[i];
        if (i == m_shown || !kept.document || !worthBuildingAway(*kept.document))
            continue;
        const int swaps = (i > 0 ? 1 : 0) + (i + 1 < m_kept.size() ? 1 : 0);
        const bool redone = i > m_shown && kept.revision != kept.document->revision();
        if (!redone && kept.document->availableUndoSteps() + kept.document->availableRedoSteps() <= swaps)
            keepAsText(i);
        else
            releaseLayout(kept.document);
    }
}

void TextAreaHistory::keepWithinMemory(qsizetype more)
{
    while (m_shown > 0 && heldBytes() + more > m_memoryBound) {
        if (m_shown > 1)
            drop(0, 1);
        // The oldest text left: the steps back from it gone, its own go
        // next, the text stays.
        if (m_kept.front().document)
            keepAsText(0);
        else if (m_shown == 1)
            break;
    }
}

void TextAreaHistory::keepAsText(std::size_t index)
{
    Kept &kept = m_kept[index];
    if (index == m_shown || !kept.document)
        return;
    QTextDocument *document = std::exchange(kept.document, nullptr);
    // Reading a large text out of its document costs the UI thread a
    // while: unless known, it is read where the document is let go.
    const bool known = kept.revision == document->revision();
    const bool away = !known && worthBuildingAway(*document);
    if (known) {
        // As read last or as built.
    } else if (away) {
        kept.text = QString();
        // The text's length, the soft breaks among the characters aside.
        const qsizetype length = document->characterCount() - 1;
        kept.reading = length - softBreaksBetween(*document, 0, length);
    } else {
        kept.text = wholeText(document);
    }
    kept.revision = -1;
    kept.cursor = QTextCursor();
    kept.forwardOnUndoSide = false;
    // Its steps go with it, and the texts they led to stay.
    clearStepsQuietly(document);
    if (!away) {
        const bool large = worthBuildingAway(*document);
        discard(document);
        if (large)
            pack(kept.id);
        return;
    }
    // Given up by this thread, the document is touched by no other here:
    // the pooled thread reads it and deletes it.
    giveUp(document);
    const QPointer<TextAreaHistory> history(this);
    const quint64 id = kept.id;
    platform::runOnPool([document, history, id] {
        QByteArray packed = wholeText(document).toUtf8();
        delete document;
        platform::giveFreedMemoryBackSoon();
        platform::runOn(QCoreApplication::instance(), [history, id, packed = std::move(packed)]() mutable {
            if (history)
                history->textRead(id, std::move(packed));
        });
    });
}

void TextAreaHistory::textRead(quint64 id, QByteArray packed)
{
    const std::size_t index = indexOfId(id);
    if (index < m_kept.size() && m_kept[index].reading >= 0) {
        m_kept[index].packed = std::move(packed);
        m_kept[index].reading = -1;
    }
    if (m_read)
        m_read(id);
}

void TextAreaHistory::pack(quint64 id)
{
    const Kept &kept = m_kept[indexOfId(id)];
    const QPointer<TextAreaHistory> history(this);
    platform::runOnPool([history, id, text = kept.text] {
        QByteArray packed = text.toUtf8();
        platform::runOn(QCoreApplication::instance(), [history, id, text, packed = std::move(packed)]() mutable {
            if (history)
                history->packed(id, std::move(text), std::move(packed));
        });
    });
}

void TextAreaHistory::packed(quint64 id, QString text, QByteArray packed)
{
    // Only where the entry still keeps that text alone; the text goes
    // where no other holds it.
    std::vector<QString> gone;
    const std::size_t index = indexOfId(id);
    if (index < m_kept.size() && !m_kept[index].document && m_kept[index].text.constData() == text.constData()) {
        m_kept[index].packed = std::move(packed);
        gone.push_back(std::exchange(m_kept[index].text, QString()));
    }
    gone.push_back(std::move(text));
    letGoAway(std::move(gone));
}

void TextAreaHistory::releaseLayout(QTextDocument *document)
{
    if (auto *layout = qobject_cast<TextAreaLayout *>(document->documentLayout())) {
        layout->setView(nullptr);
        layout->releaseOutside(-2 * TextAreaLayout::kHeldAround, -2 * TextAreaLayout::kHeldAround);
    }
}

void TextAreaHistory::unpack(std::size_t index, QString text)
{
    Kept &kept = m_kept[index];
    if (kept.packed.isEmpty())
        return;
    kept.text = std::move(text);
    letGoAway(std::vector<QByteArray>{std::exchange(kept.packed, QByteArray())});
}

void TextAreaHistory::giveUp(QTextDocument *document)
{
    releaseLayout(document);
    document->setParent(nullptr);
    document->moveToThread(nullptr);
}

void TextAreaHistory::discard(QTextDocument *document)
{
    // Deleting a large document costs the UI thread a while: a pooled
    // thread does it, the document given up by this thread first, its
    // paragraphs laid out here emptied of their glyphs.
    if (!worthBuildingAway(*document)) {
        delete document;
        releaseMemorySoon();
        return;
    }
    giveUp(document);
    platform::runOnPool([document] {
        delete document;
        platform::giveFreedMemoryBackSoon();
    });
}

void TextAreaHistory::drop(std::size_t from, std::size_t to)
{
    if (from >= to || to > m_kept.size())
        return;
    std::vector<QTextDocument *> gone;
    std::vector<QString> texts;
    std::vector<QByteArray> packed;
    for (std::size_t i = from; i < to; ++i) {
        if (m_kept[i].document)
            gone.push_back(m_kept[i].document);
        if (!m_kept[i].text.isEmpty())
            texts.push_back(std::exchange(m_kept[i].text, QString()));
        if (!m_kept[i].packed.isEmpty())
            packed.push_back(std::exchange(m_kept[i].packed, QByteArray()));
    }
    m_kept.erase(m_kept.begin() + std::ptrdiff_t(from), m_kept.begin() + std::ptrdiff_t(to));
    letGoAway(std::move(texts));
    letGoAway(std::move(packed));
    if (m_shown >= to)
        m_shown -= to - from;
    // Out of the history first: their steps, deleted with them, then lead
    // nowhere.
    for (QTextDocument *document : gone) {
        clearStepsQuietly(document);
        discard(document);
    }
    releaseMemorySoon();
}

void TextAreaHistory::dropAllButShown()
{
    drop(m_shown + 1, m_kept.size());
    drop(0, m_shown);
}

void TextAreaHistory::releaseMemorySoon()
{
    platform::giveFreedMemoryBackSoon();
}

} // namespace textarea
