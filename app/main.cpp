// Process entry.
#include "app/App.h"
#include "app/Application.h"
#include "app/Desktop.h"
#include "app/ServicesHost.h"
#include "app/Startup.h"

#include <cstdio>

int main(int argc, char **argv)
{
    Application qapp(argc, argv);

    // One instance per session: a second launch brings the first forward
    // and goes, without touching the settings.
    ServicesHost host(QDBusConnection::sessionBus());
    if (host.start() == ServicesHost::Start::Forwarded)
        return 0;

    std::unique_ptr<App> app;
    try {
        app = startup::newAppInstance();
        applicationAddMenuHandlers();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "spinacz: start-up failed: %s\n", e.what());
        return desktop::kFailureExitCode;
    }
    startup::connectEvents(*app, &qapp);
    startup::queueOpening(*app);
    return qapp.exec();
}
