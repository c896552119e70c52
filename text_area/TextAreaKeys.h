#pragma once
// What a key does in the main text area near soft breaks (TextAreaChunks.h).
// Within a chunk of a long paragraph the editor's own keys are right; at its
// edges they would stop at, or delete, the soft break, and some of its edits
// are steps of Undo that the repair after the change (TextAreaKeeper.h)
// could not join. Decided here from the document and the key alone, so
// that it can be tried without a widget.
#include "text_area/TextAreaChunks.h"
#include "text_area/TextAreaQueue.h"

#include <QString>

class QTextDocument;

class QKeyEvent;
class QTextCursor;

namespace textarea {

class TextAreaKeeper;

struct KeyPlan {
    enum Action {
        // The editor's own key, from the cursor below when one is given.
        EditorsOwn,
        // A line end with a format free of any soft break's, in one step.
        LineEnd,
        // The character before or after the cursor deleted, or the key's
        // text typed, each in a step of its own that the repair can join.
        DeleteBack,
        DeleteForward,
        Type,
        // The cursor put where given, and nothing else (a word move).
        Move,
        // The text between the anchor and the position given deleted.
        DeleteSelection,
    };
    Action action = EditorsOwn;
    // Where the cursor goes before the action; -1 when it stays.
    int anchor = -1;
    int position = -1;

    bool operator==(const KeyPlan &) const = default;
};

// Whether the editor takes the key as text typed in.
bool typesText(const QKeyEvent &event);

// Whether the cursor's selection, or the cursor, touches a paragraph held in
// chunks, or the cursor's format is a soft break's (in an emptied chunk).
bool nearSoftBreak(const QTextCursor &cursor);

// What the key does at the cursor of a document held in chunks of sizes.
KeyPlan planKey(const QTextCursor &cursor, const QKeyEvent &event, ChunkSizes sizes);

// What a key given while inputs wait leaves for the Edit commands after it.
TextAreaQueue::Effect effectOfKey(const QKeyEvent &key);

// The range an input method replaces in document: from `start` characters
// of the text away from the cursor at `at`, `length` characters on, or back
// when negative (see the definition for the places outside the text).
QTextCursor inputMethodRange(QTextDocument *document, int at, int start, int length);

// The rows of Backspace and Delete the area's keys make: each key a step of
// Undo that the repair after it joins, or part of the step before, where
// the editor's own key would be.
class KeyRows {
public:
    // Takes action (DeleteBack, DeleteForward or Type, with typed) at
    // cursor, the key standing at keyAt: before the soft breaks the cursor
    // was moved over to reach the character.
    void edit(TextAreaKeeper &keeper, QTextCursor &cursor, int keyAt, KeyPlan::Action action, const QString &typed);

private:
    // The row made last: where the last left the cursor, the document's
    // revision after it, and whether the characters before and after the
    // cursor were put in together with the first and the last the row took
    // out.
    struct Row {
        bool deleting = false;
        int position = -1;
        int revision = -1;
        bool joinsBefore = false;
        bool joinsAfter = false;
    };
    Row m_row;
};

} // namespace textarea
