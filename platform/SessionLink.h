#pragma once
// The link to the X session manager, which the toolkit opens itself. Losing
// it would end the program at once through the ICE library's default
// handler, without the save of the quit path.

namespace platform {

// From now on a lost connection to the session manager is told in the
// system log and the program goes on without one; nothing but its own quit
// path ends it. Call once the application object exists.
void keepRunningWithoutSessionManager();

} // namespace platform
