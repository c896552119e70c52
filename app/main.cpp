// Process entry.
#include "app/Startup.h"
#include "main_window/MainWindowModule.h"

int main(int argc, char **argv)
{
    startup::addWindowModule(mainwindow::join);
    return startup::run(argc, argv);
}
