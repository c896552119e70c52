// The program's start-up, ended as soon as the opening sequence completes.
#include "app/Startup.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    return startup::run(argc, argv, [] { QCoreApplication::exit(0); });
}
