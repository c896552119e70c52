#pragma once
// The undo history of the main text area within a memory budget. A document
// keeps in memory the text of every step of its history, the text a step
// removed included, until it is emptied; a step that puts a new text in
// place of the whole one holds both texts.
#include <QtGlobal>

class QString;
class QTextDocument;

namespace textarea {

class MainTextArea;

// What the history may hold, in bytes: two a character, as held, and what
// each paragraph costs besides its characters (its block and its layout).
inline constexpr qsizetype kUndoBudgetBytes = qsizetype(64) << 20;
inline constexpr qsizetype kBytesPerParagraph = 560;

// What document holds for its text and undo history (TextAreaKeeper's
// count of characters, and its paragraphs), and what text would.
// The counted form takes the text's length and its number of line feeds.
qsizetype heldBytes(const QTextDocument &document);
qsizetype bytesToHold(qsizetype characters, qsizetype lineFeeds);
qsizetype bytesToHold(const QString &text);

// What the history of the user's own edits may hold, in bytes: a quarter
// of the machine's physical memory, read once (1 GB where the system does
// not say). Past it the oldest steps go, the latest always kept.
qsizetype historyMemoryBound();

// Puts text from another program in place of the whole text in one step
// that Undo takes back. When the text the document holds for its history
// (all of it, typed, pasted or put in before: TextAreaKeeper::heldCharacters)
// and that step together would be more than the budget, the older steps are
// dropped first (the document can drop its history only as a whole), so the
// new step is always kept. A large text is built away from the UI thread and
// shown later (MainTextArea::replaceText). The user's own commands keep
// every step instead (MainTextArea::replaceText without a budget).
void replaceWithinUndoBudget(MainTextArea &area, const QString &text, qsizetype budgetBytes = kUndoBudgetBytes);

} // namespace textarea
