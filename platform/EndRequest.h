#pragma once
// Whether the program has been told to end (a termination signal), known at
// once on every thread: long work on the UI thread cuts itself short, so
// that the end, which waits for the event loop, waits for nothing else.

namespace platform {

// Safe in a signal handler.
void requestEnd() noexcept;
bool endRequested() noexcept;

} // namespace platform
