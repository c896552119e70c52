#include "main_window/UndoBudget.h"

#include "main_window/MainTextArea.h"
#include "main_window/TextAreaKeeper.h"

#include <QTextDocument>

namespace textarea {

void replaceWithinUndoBudget(MainTextArea &area, const QString &text, qsizetype budgetBytes)
{
    QTextDocument *document = area.document();
    if ((area.keeper().heldCharacters() + text.size()) * 2 > budgetBytes && document->isUndoRedoEnabled()) {
        // Only emptying the document frees the text its history holds;
        // dropping the history alone does not. The current text goes back
        // in outside the history, for the new step to replace.
        const QString current = area.text();
        document->setUndoRedoEnabled(false);
        document->clear();
        area.setText(current);
        document->setUndoRedoEnabled(true);
    }
    area.setText(text);
}

} // namespace textarea
