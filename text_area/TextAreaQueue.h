#pragma once
// The inputs of the main text area that wait their turn.
//
// What the user does while the area's work is under way (a text being
// built, a step between documents being shown) or while the area is held
// (a text converted elsewhere) waits here: keys, input methods, paste,
// drop, the Edit commands, a new text. Each then acts, in the order given,
// on the text as it stands once the inputs before it are in; one that
// starts work of its own holds the rest until that work has ended.
#include <QObject>

#include <deque>
#include <functional>

namespace textarea {

class TextAreaQueue : public QObject {
public:
    // What an Edit command finds in its turn: a selection, some text.
    struct Turn {
        bool selection = false;
        bool text = false;
    };
    // What an input leaves for the Edit commands after it: a paste, say,
    // some text and no selection. None: as it found them.
    using Effect = std::function<void(Turn &)>;

    // underWay tells whether the area's work is under way; busyChanged is
    // told when inputs begin to wait, or none waits any more.
    TextAreaQueue(std::function<bool()> underWay, std::function<void(bool busy)> busyChanged);

    // Runs input now, or in its turn.
    void act(std::function<void()> input, Effect effect = {});
    // Keeps input for later when inputs must wait; true then.
    bool heldBack(std::function<void()> input, Effect effect = {});
    // Runs input now, or ahead of every input waiting: the rest of one
    // that started work of its own.
    void actNext(std::function<void()> input);
    // While held, every input waits; release() runs first, then the inputs
    // that waited, in order.
    void hold();
    void release(const std::function<void()> &first = {});
    // Runs the inputs that waited, as long as none must wait.
    void replay();

    // Whether an input must wait now.
    bool mustWait() const;
    // Whether inputs wait now, or are still waiting.
    bool isBusy() const { return mustWait() || !m_waiting.empty(); }
    // Whether busyChanged was last told of a wait.
    bool busyShown() const { return m_busyShown; }
    // Tells busyChanged when isBusy() is no longer what it was last told.
    void showBusy();
    // What an Edit command given now finds in its turn, once every input
    // waiting has acted: from base, what the area's work under way leaves.
    Turn inTurn(Turn base) const;

private:
    std::function<bool()> m_underWay;
    std::function<void(bool)> m_busyChanged;
    struct Waiting {
        std::function<void()> input;
        Effect effect;
    };
    // The inputs waiting, oldest first.
    std::deque<Waiting> m_waiting;
    bool m_replaying = false;
    bool m_held = false;
    bool m_busyShown = false;
};

// What inputs leave for the Edit commands after them: a paste or typing,
// some text and no selection; a cut, a removal or a move, no selection;
// Select All, the whole text selected.
void putsTextIn(TextAreaQueue::Turn &turn);
void takesSelection(TextAreaQueue::Turn &turn);
void selectsAll(TextAreaQueue::Turn &turn);

} // namespace textarea
