#pragma once
// A text control whose Edit commands wait their turn.
//
// While work of its own goes on (a large text being built), what the user
// gives such a control waits and acts in order afterwards. A menu that
// shows the Edit commands enabled or not asks it what each command will
// find in its turn, and is told when it begins or stops waiting.
#include <QMetaObject>
#include <QObject>

#include <functional>

namespace platform {

class EditInTurn {
public:
    virtual ~EditInTurn() = default;

    // What an Edit command given now finds in its turn: a step to take
    // back, a selection, some text.
    virtual bool undoInTurn() const = 0;
    virtual bool selectionInTurn() const = 0;
    virtual bool textInTurn() const = 0;
    // Removes the selected text in its turn.
    virtual void removeSelectedText() = 0;
    // Calls changed each time the control begins to wait or stops, as long
    // as context lives and the connection returned is not disconnected.
    virtual QMetaObject::Connection whenBusyChanges(QObject *context, std::function<void()> changed) = 0;
};

} // namespace platform
