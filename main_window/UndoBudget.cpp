/*
 * Estimates memory as two bytes per character plus kBytesPerParagraph per paragraph.
 * replaceWithinUndoBudget passes the text and budget on to the area's replaceText.
 */
#include "main_window/UndoBudget.h"

#include "main_window/MainTextArea.h"
#include "main_window/TextAreaKeeper.h"

#include <QTextDocument>

namespace textarea {

qsizetype heldBytes(const QTextDocument &document)
{
    const auto *keeper = document.findChild<const TextAreaKeeper *>(QString(), Qt::FindDirectChildrenOnly);
    // A TextAreaKeeper that is a direct child of the document supplies the character count
    // instead.
    const qsizetype characters = keeper ? keeper->heldCharacters() : document.characterCount();
    return characters * 2 + qsizetype(document.blockCount()) * kBytesPerParagraph;
}

qsizetype bytesToHold(const QString &text)
{
    // Paragraphs are line feeds plus one: "a\nb" gives 3*2 + 2*kBytesPerParagraph.
    return text.size() * 2 + (text.count(u'\n') + 1) * kBytesPerParagraph;
}

void replaceWithinUndoBudget(MainTextArea &area, const QString &text, qsizetype budgetBytes)
{
    area.replaceText(text, budgetBytes);
}

} // namespace textarea
