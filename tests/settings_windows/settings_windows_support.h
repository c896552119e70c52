#pragma once
// The settings windows as the program reaches them: through App::windows,
// on a registered application object, one screen, settings chosen by the test.
#include "tests/support/TestEnv.h"
#include "platform/WindowKit_p.h"
#include "app/App.h"
#include "main_window/MainWindowModule.h"
#include "main_window/winMain.h"
#include "settings/fixedHelpButton.h"
#include "platform/Screens.h"
#include "settings/AESTable.h"
#include "settings/GEMDOS.h"
#include "settings/prefs.h"
#include "settings_windows/SettingsWindowsModule.h"
#include "settings_windows/winPrefs.h"
#include "settings_windows/winVariables.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

class SettingsWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.registerAsApplicationObject();
        mainwindow::join(app);
        settingswindows::join(app);
        AES::resetTableForTesting();
        GEMDOS::clearJournalForTesting();
        prefs::g = prefs::Model{};
        platform::setScreensForTesting([] {
            return std::vector<platform::ScreenInfo>{{0, 0, 1600, 1000, 0, 0, 1600, 1000}};
        });
        platform::WindowKitTestAccess::setHandlerTrace([this](const platform::ProgramWindow &w, const QString &h) {
            if (dynamic_cast<const winPrefs *>(&w) || dynamic_cast<const winVariables *>(&w))
                handlers << h;
        });
    }
    void TearDown() override
    {
        platform::WindowKitTestAccess::setHandlerTrace({});
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::setScreensForTesting({});
    }

    // A text by its code points, so that U+00A0 and U+2026 show in a failure.
    static std::string codePoints(const QString &s) { return testenv::codePoints(s); }

    // The caption of a button or box, or the label's text.
    static QString caption(platform::Control &c)
    {
        if (auto *b = dynamic_cast<platform::PushButton *>(&c))
            return b->Caption();
        if (auto *b = dynamic_cast<platform::CheckBox *>(&c))
            return b->Caption();
        if (auto *l = dynamic_cast<platform::Label *>(&c))
            return l->Text();
        return QString();
    }

    // One control of a layout table.
    struct Expected {
        const char *name;
        int left, top, width, height;
        unsigned locks;
        int tab;
        const char16_t *text;
    };

    // Every control in creation order, with its place, locks, tab index and
    // caption, compared by code point.
    template <typename W, std::size_t N>
    static void expectLayout(W &window, const Expected (&table)[N])
    {
        QStringList names;
        for (const Expected &e : table)
            names << QString::fromUtf8(e.name);
        EXPECT_EQ(window.memberNames(), names);
        for (const Expected &e : table) {
            SCOPED_TRACE(e.name);
            auto &c = window.template find<platform::Control>(QString::fromUtf8(e.name));
            EXPECT_EQ(QRect(c.Left(), c.Top(), c.Width(), c.Height()), QRect(e.left, e.top, e.width, e.height));
            EXPECT_EQ(c.Locks(), e.locks);
            EXPECT_EQ(c.TabIndex(), e.tab);
            EXPECT_EQ(codePoints(caption(c)), codePoints(QString::fromUtf16(e.text)));
        }
    }

    // The help window stands in as the widget; helpCalls records the
    // accessor calls and the pages asked for.
    void watchHelp(QWidget &help)
    {
        app.windows.winHelp = [this, &help]() -> QWidget * {
            helpCalls << QStringLiteral("winHelp");
            return &help;
        };
        app.windows.showPage = [this](QWidget *, const QString &page) {
            helpCalls << QStringLiteral("showPage ") + page;
        };
    }

    App app;
    QStringList handlers;
    QStringList helpCalls;
};
