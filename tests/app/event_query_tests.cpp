// Every class of ours answers which events it handles itself, from its own
// table, by the exact event name.
#include "app/App.h"
#include "app/ServiceProvider.h"
#include "editors/RuleListSheet.h"
#include "help/winAbout.h"
#include "help/winHelp.h"
#include "main_window/winMain.h"
#include "settings/fixedHelpButton.h"
#include "settings/prefs.h"
#include "settings_windows/winPrefs.h"
#include "settings_windows/winVariables.h"
#include "update/winNowaWersja.h"
#include "update/winNowaWersjaSheet.h"

#include <QMetaObject>
#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(EventQuery, EachClassAnswersFromItsOwnTable)
{
    // The application object is registered and the preferences reset before any of the windows
    // below is built.
    App app;
    app.registerAsApplicationObject();
    prefs::g = prefs::Model{};

    // Calls the public IsEventImplemented directly. The lambda captures the object by reference,
    // so every object must outlive the cases table, which holds true for these locals declared
    // above it.
    const auto ask = [](auto &&object) {
        return std::function<bool(const QString &)>([&object](const QString &name) {
            return object.IsEventImplemented(name);
        });
    };
    MyNSServiceProviderMBS provider;
    fixedHelpButton helpButton;
    winMain main;
    winPhrase phrases;
    winWiFi terms;
    winModify pairs;
    winPrefs preferences;
    winVariables placeholders;
    winHelp help;
    winAbout about;
    winNowaWersja newVersion;
    winNowaWersjaSheet versionInfo;
    // The private query of the two update windows, reached as the toolkit does.
    const auto byName = [](QObject &object) {
        return std::function<bool(const QString &)>([&object](const QString &name) {
            bool answer = false;
            QMetaObject::invokeMethod(&object, "IsEventImplemented", Q_RETURN_ARG(bool, answer), Q_ARG(QString, name));
            return answer;
        });
    };

    struct Case {
        const char *className;
        std::function<bool(const QString &)> query;
        QStringList handled;
        QStringList notHandled;
    };
    // The two construction events shared by the window classes listed below.
    const QStringList construction{"Layout", "CreateControls"};
    // The notHandled lists include near-misses such as "opening" in lowercase and the empty
    // string, which checks that names match exactly and with case.
    const Case cases[] = {
        {"App",
         ask(app),
         {"Opening", "MenuBarSelected", "Activated", "Deactivated", "CancelClosing", "AppleEventReceived",
          "AppearanceChanged"},
         {"Closing", "opening", "Layout"}},
        {"MyNSServiceProviderMBS", ask(provider), {"ServiceInvoked"}, {"validRequestor", "Opening"}},
        {"fixedHelpButton", ask(helpButton), {"Opening", "Action"}, {"Pressed"}},
        {"winMain",
         ask(main),
         construction + QStringList{"Opening", "Closing", "Moved", "CancelClosing", "Resizing"},
         {"KeyDown", "Activated", ""}},
        {"winPhrase", ask(phrases), construction + QStringList{"Opening"}, {"Closing", "Moved"}},
        {"winWiFi", ask(terms), construction + QStringList{"Opening"}, {"Closing", "KeyDown"}},
        {"winModify", ask(pairs), construction + QStringList{"Opening"}, {"Closing", "CancelClosing"}},
        {"winPrefs",
         ask(preferences),
         construction + QStringList{"Opening", "Moved", "CancelClosing"},
         {"Closing", "Resizing"}},
        {"winVariables",
         ask(placeholders),
         construction + QStringList{"Opening", "Closing"},
         {"CancelClosing", "KeyDown"}},
        {"winHelp", ask(help), construction + QStringList{"Opening", "Closing"}, {"Moved", "KeyDown"}},
        {"winAbout", ask(about), {"Opening", "KeyDown"}, {"Closing", "Layout"}},
        {"winNowaWersja", byName(newVersion), construction + QStringList{"Opening"}, {"KeyDown", "Closing"}},
        {"winNowaWersjaSheet",
         byName(versionInfo),
         construction + QStringList{"Opening", "KeyDown"},
         {"Closing", "Moved"}},
    };
    // Every handled name must answer true and every other name false, and the class and event go
    // into the failure message.
    for (const Case &c : cases) {
        for (const QString &event : c.handled)
            EXPECT_TRUE(c.query(event)) << c.className << " " << event.toStdString();
        for (const QString &event : c.notHandled)
            EXPECT_FALSE(c.query(event)) << c.className << " " << event.toStdString();
    }
}

} // namespace
