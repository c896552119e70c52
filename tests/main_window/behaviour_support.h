#pragma once
// The main window as the program opens it: through its shared instance, on a
// registered application object, with settings chosen by the test.
#include "app/App.h"
#include "text_area/MainTextArea.h"
#include "main_window/MainWindowModule.h"
#include "main_window/winMain.h"
#include "settings/AESTable.h"
#include "settings/GEMDOS.h"
#include "settings/fixedHelpButton.h"
#include "settings/prefs.h"
#include "tests/text_area/text_area_support.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

class BehaviourTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.registerAsApplicationObject();
        mainwindow::join(app);
        App::jestNowaWersja = false;
        AES::resetTableForTesting();
        GEMDOS::clearJournalForTesting();
        prefs::g = prefs::Model{};
    }
    void TearDown() override { closeMain(); }

    // The shared main window, built and opened when none is open.
    winMain &main() { return *winMain::instance(); }

    // Closes the shared window and lets the toolkit delete it.
    void closeMain()
    {
        if (app.okno_otwarte)
            winMain::instance()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    App app;
};
