#pragma once
// The program's end as the user sees it: its windows go as soon as the end
// begins, nothing of the program runs after that, and the clipboard
// outlives it where a clipboard manager keeps a copy: on X11 the owner asks
// the manager to take it before it ends (the freedesktop.org
// clipboard-manager convention).

namespace platform {

// For the moment the program's end begins (its event loop told to end),
// before it gives up anything another instance may take: hides every
// window of the program, and from then on holds back every event of the
// program. The event loop still finishes the pass it is in when told to
// end, and a step handed over just before (an activation, a result), a
// timer or a window's own events would run there; held back, none of them
// shows a window of an ending program again, beside a new instance's.
// Nothing is let through again but what handClipboardToManager waits for.
// Once more, does nothing.
void beginTheEnd();

// For the end of the program. When the program owns the clipboard and the
// X display has a clipboard manager, hides every window of the program, asks
// the manager to save the clipboard and serves only the clipboard's traffic,
// so that the program can hand its text over, until the manager says it has
// it or the milliseconds pass. No other event of the program is carried out
// while it waits (those that come meanwhile are dropped: the program ends
// next). Answers whether the manager took it; false at
// once, and nothing hidden, without X11, without a manager, or when the
// clipboard is another program's.
bool handClipboardToManager(int milliseconds);

} // namespace platform
