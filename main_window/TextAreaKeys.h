#pragma once
// What a key does in the main text area near soft breaks (TextAreaChunks.h).
// Within a chunk of a long paragraph the editor's own keys are right; at its
// edges they would stop at, or delete, the soft break, and some of its edits
// are steps of Undo that the repair after the change (TextAreaKeeper.h)
// could not join. Decided here from the document and the key alone, so
// that it can be tried without a widget.
#include "main_window/TextAreaChunks.h"

class QKeyEvent;
class QTextCursor;

namespace textarea {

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

} // namespace textarea
