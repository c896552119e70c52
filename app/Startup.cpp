#include "Startup.h"

#include "app/App.h"
#include "app/Application.h"
#include "app/Desktop.h"
#include "app/MainMenuBar.h"
#include "app/ServicesHost.h"

#include <QMetaObject>

namespace startup {

std::unique_ptr<App> newAppInstance()
{
    auto app = std::make_unique<App>();
    app->setVersionData(2, 5, 0, 38, 0, QString(), QString(), QString());
    MainMenuBar::instance();
    app->registerAsApplicationObject();
    return app;
}

void connectEvents(App &app, Application *qapp)
{
    if (qapp) {
        qapp->activated = [&app] { app.Event_Activated(); };
        qapp->deactivated = [&app] { app.Event_Deactivated(); };
        qapp->appearanceChanged = [&app] { app.Event_AppearanceChanged(); };
    }
    desktop::setMenuBarSelectedHandler([&app] { app.Event_MenuBarSelected(); });
    desktop::setCancelClosingHandler([&app] { return app.Event_CancelClosing(); });
    if (ServicesHost *host = ServicesHost::instance())
        host->onActivate = [&app] { app.Event_AppleEventReceived(QStringLiteral("aevt"), QStringLiteral("rapp")); };
}

void queueOpening(App &app)
{
    QMetaObject::invokeMethod(qApp, [&app] {
        desktop::guarded("Opening", [&app] {
            app.Event_Opening();
            // _MakeDefaultView: the main window, once the settings are loaded.
            if (app.windows.winMain)
                app.windows.winMain();
        });
    }, Qt::QueuedConnection);
}

} // namespace startup
