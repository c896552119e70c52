// Process entry.
#include "app/Startup.h"
#include "main_window/MainWindowModule.h"
#include "settings_windows/SettingsWindowsModule.h"

int main(int argc, char **argv)
{
    startup::addWindowModule(mainwindow::join);
    startup::addWindowModule(settingswindows::join);
    return startup::run(argc, argv);
}
