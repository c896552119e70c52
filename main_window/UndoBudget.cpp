#include "main_window/UndoBudget.h"

#include "main_window/MainTextArea.h"

#include <QObject>
#include <QTextDocument>

namespace textarea {

namespace {

// Counts the characters the document holds for its text and its history:
// every character put in since it was last emptied.
class HeldText : public QObject {
public:
    explicit HeldText(QTextDocument *document) : QObject(document), characters(document->characterCount())
    {
        setObjectName(QStringLiteral("heldText"));
        connect(document, &QTextDocument::contentsChange, this,
                [this](int, int, int added) { characters += added; });
    }
    qsizetype characters;
};

HeldText *heldText(QTextDocument *document)
{
    auto *held = document->findChild<HeldText *>(QStringLiteral("heldText"), Qt::FindDirectChildrenOnly);
    return held ? held : new HeldText(document);
}

} // namespace

void replaceWithinUndoBudget(MainTextArea &area, const QString &text, qsizetype budgetBytes)
{
    QTextDocument *document = area.document();
    HeldText *held = heldText(document);
    if ((held->characters + text.size()) * 2 > budgetBytes && document->isUndoRedoEnabled()) {
        // Only emptying the document frees the text its history holds;
        // dropping the history alone does not. The current text goes back
        // in outside the history, for the new step to replace.
        const QString current = area.text();
        document->setUndoRedoEnabled(false);
        document->clear();
        held->characters = 0;
        area.setText(current);
        document->setUndoRedoEnabled(true);
    }
    area.setText(text);
}

} // namespace textarea
