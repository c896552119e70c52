// Process entry.
#include "app/Startup.h"
#include "editors/EditorsModule.h"
#include "help/HelpModule.h"
#include "main_window/MainWindowModule.h"
#include "settings_windows/SettingsWindowsModule.h"
#include "update/UpdateModule.h"

// Registers the window modules' join functions with startup in a fixed order, then hands the
// arguments to startup::run and returns its exit code.
int main(int argc, char **argv)
{
    startup::addWindowModule(mainwindow::join);
    startup::addWindowModule(editors::join);
    startup::addWindowModule(settingswindows::join);
    startup::addWindowModule(update::join);
    startup::addWindowModule(helpwin::join);
    return startup::run(argc, argv);
}
