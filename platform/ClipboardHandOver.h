#pragma once
// The clipboard outlives the program that owns it only where a clipboard
// manager keeps a copy: on X11 the owner asks the manager to take it before
// it ends (the freedesktop.org clipboard-manager convention).

namespace platform {

// When the program owns the clipboard and the X display has a clipboard
// manager, asks the manager to save the clipboard and runs the event loop,
// so that the program can hand its text over, until the manager says it has
// it or the milliseconds pass. Answers whether the manager took it; false at
// once without X11, without a manager, or when the clipboard is another
// program's.
bool handClipboardToManager(int milliseconds);

} // namespace platform
