#pragma once
// A main window built for a test, with every handler call recorded by name.
#include "app/App.h"
#include "app/MainMenuBar.h"
#include "text_area/MainTextArea.h"
#include "main_window/winMain.h"
#include "platform/WindowKit_p.h"
#include "platform/Screens.h"
#include "settings/AESTable.h"
#include "settings/prefs.h"

#include <QApplication>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every option off: opening the window ticks no box.
        app.registerAsApplicationObject();
        MainMenuBar::showInWindows();
        AES::resetTableForTesting();
        // A screen that holds the window at its designed size.
        platform::setScreensForTesting([] {
            return std::vector<platform::ScreenInfo>{{0, 0, 1440, 900, 0, 0, 1440, 900}};
        });
        prefs::g = prefs::Model{};
        prefs::g.spinajZnaki = false;
        platform::WindowKitTestAccess::setHandlerTrace([this](const platform::ProgramWindow &w,
                                                              const QString &handler) {
            if (dynamic_cast<const winMain *>(&w))
                calls << handler;
        });
        window = std::make_unique<winMain>();
    }
    void TearDown() override
    {
        window.reset();
        platform::WindowKitTestAccess::setHandlerTrace({});
        platform::setScreensForTesting({});
    }

    // The control's rectangle in the content area, measured from its widget.
    QRect placed(const QString &name) const
    {
        QWidget *w = window->find<platform::Control>(name).widget();
        return QRect(w->mapTo(window->content(), QPoint(0, 0)), w->size());
    }

    App app;
    QStringList calls;
    std::unique_ptr<winMain> window;
};
