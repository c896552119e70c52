#pragma once
// Start-up of the program, from the Qt application to the running event loop.
#include <functional>
#include <memory>

class App;
class Application;

namespace startup {

// A window module joins the program before it starts: the function fills
// the module's entries of App::windows once the application object exists.
void addWindowModule(std::function<void(App &)> join);

// Creates the application object with its version data, installs the menu
// bar, registers the object (_NewAppInstance) and lets the window modules
// join it.
std::unique_ptr<App> newAppInstance();

// Connects the menu bar, the quit path and the reopen request to the
// application object, and the toolkit's events when there is a qapp.
void connectEvents(App &app, Application *qapp);

// Queues the opening sequence and, once it has completed, the main window
// (_LateStartup, _MakeDefaultView) to run first in the event loop.
void queueOpening(App &app, const std::function<void()> &afterOpening = {});

// The whole program: one instance per session, the application object, the
// opening sequence, the event loop. afterOpening, when given, runs once the
// opening sequence has completed (the start-up benchmark ends there).
int run(int argc, char **argv, const std::function<void()> &afterOpening = {});

} // namespace startup
