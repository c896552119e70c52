#pragma once
// The update check and its windows join the program: the checker factory,
// the new-version window and what the shell sets in it.
class App;

namespace update {

void join(App &app);

} // namespace update
