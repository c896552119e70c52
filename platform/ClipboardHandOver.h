#pragma once
// The clipboard outlives the program that owns it only where a clipboard
// manager keeps a copy: on X11 the owner asks the manager to take it before
// it ends (the freedesktop.org clipboard-manager convention).

namespace platform {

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
