/*
 * Estimates in bytes what a document holds, or a text would, at two bytes a character plus a fixed
 * cost per paragraph; the history bound is read once from physical memory.
 */
#include "text_area/UndoBudget.h"

#include "text_area/MainTextArea.h"
#include "text_area/TextAreaKeeper.h"
#include "platform/SystemFacts.h"

#include <QTextDocument>

namespace textarea {

qsizetype heldBytes(const QTextDocument &document)
{
    const auto *keeper = document.findChild<const TextAreaKeeper *>(QString(), Qt::FindDirectChildrenOnly);
    // Without a keeper, only the document's present characters count, not those its history holds.
    const qsizetype characters = keeper ? keeper->heldCharacters() : document.characterCount();
    return characters * 2 + qsizetype(document.blockCount()) * kBytesPerParagraph;
}

qsizetype bytesToHold(qsizetype characters, qsizetype lineFeeds)
{
    // One paragraph more than line feeds: 10 characters with 2 line feeds give 20 + 3 × 560 = 1700
    // bytes.
    return characters * 2 + (lineFeeds + 1) * kBytesPerParagraph;
}

qsizetype bytesToHold(const QString &text)
{
    return bytesToHold(text.size(), text.count(u'\n'));
}

qsizetype historyMemoryBound()
{
    static const qsizetype bound = [] {
        const std::int64_t physical = platform::physicalMemoryBytes();
        // A quarter of physical memory, so 16 GB gives 4 GB; 1 GB when none is reported.
        return physical > 0 ? qsizetype(physical / 4) : qsizetype(1) << 30;
    }();
    return bound;
}

void replaceWithinUndoBudget(MainTextArea &area, const QString &text, qsizetype budgetBytes)
{
    area.replaceText(text, budgetBytes);
}

} // namespace textarea
