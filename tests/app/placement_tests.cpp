// Where the program's windows and sheets appear, on a 1440 x 900 screen with
// a panel of 25 at the top: every window whole inside the available area,
// counted with whatever menu bar, toolbar and frame it has, and every sheet a
// dialog of the main window at the top of its content area.
#include "app/App.h"
#include "editors/EditorsModule.h"
#include "help/HelpModule.h"
#include "help/winAbout.h"
#include "help/winHelp.h"
#include "help/winHelp_p.h"
#include "main_window/MainWindowModule.h"
#include "main_window/winMain.h"
#include "platform/Screens.h"
#include "settings/AESTable.h"
#include "settings/prefs.h"
#include "settings_windows/SettingsWindowsModule.h"
#include "settings_windows/winPrefs.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QRect kAvailable(0, 25, 1440, 875);

class Placement : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.registerAsApplicationObject();
        mainwindow::join(app);
        editors::join(app);
        settingswindows::join(app);
        helpwin::join(app);
        helpwin::resourcesFolder = [] { return QString(); };
        platform::setScreensForTesting(
            [] { return std::vector<platform::ScreenInfo>{{0, 0, 1440, 900, 0, 25, 1440, 875}}; });
        AES::resetTableForTesting();
        prefs::g = prefs::Model{};
    }
    void TearDown() override
    {
        closeAll();
        platform::setScreensForTesting({});
    }
    static void closeAll()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    App app;
};

// The whole window: frame, menu bar and toolbar included.
QRect whole(const QWidget *w)
{
    return w->frameGeometry();
}

TEST_F(Placement, EveryWindowLiesInsideTheScreenFromItsDefaultsAndAfterAReset)
{
    const struct {
        const char *name;
        std::function<QWidget *()> open;
    } windows[] = {
        {"winMain", [] { return winMain::instance(); }},
        {"winPrefs", [] { return winPrefs::instance(); }},
        {"winHelp", [] { return winHelp::instance(); }},
        {"winAbout", [] { return winAbout::instance(); }},
    };
    const struct {
        const char *name;
        std::function<void()> settle;
    } places[] = {{"defaults", [] { prefs::wczytaj(); }}, {"reset", [] { prefs::wyzeruj(); }}};

    for (const auto &place : places) {
        place.settle();
        for (const auto &window : windows) {
            SCOPED_TRACE(testing::Message() << window.name << " from the " << place.name);
            QWidget *w = window.open();
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(kAvailable.contains(whole(w))) << whole(w).x() << "," << whole(w).y() << " "
                                                       << whole(w).width() << "x" << whole(w).height();
        }
        // The help window sits in the available area's bottom-right corner.
        EXPECT_EQ(whole(winHelp::instance()).bottomRight(), kAvailable.bottomRight()) << place.name;
        closeAll();
    }
}

TEST_F(Placement, SheetsAreDialogsOfTheMainWindowAtTheTopOfItsContent)
{
    // The main window against the right edge of the screen: a sheet wider
    // than it stays on the screen instead of centred.
    AES::x(AES::kWinMain) = 740;
    AES::y(AES::kWinMain) = 70;
    AES::w(AES::kWinMain) = 700;
    AES::h(AES::kWinMain) = 342;
    prefs::g.addNonBreakingSpaces = prefs::g.afterVariables = prefs::g.zawszeŁącz = true;
    prefs::g.nonbreakingHyphen = prefs::g.modifyPhrases = true;
    winMain &main = *winMain::instance();
    const QRect content(main.content()->mapToGlobal(QPoint(0, 0)), main.content()->size());

    const struct {
        const char *button;
        const char16_t *title;
        bool centred;
    } sheets[] = {
        {"pbNBSphrase", u"Frazy z twardą spacją", true},
        {"pbWIFI", u"Terminy z łącznikiem nierozdzielającym", true},
        {"pbWarning", u"Frazy do zastąpienia", false},
        {"pbNBSvar", u"Składnia zmiennych", true},
    };
    for (const auto &s : sheets) {
        SCOPED_TRACE(s.button);
        main.find<platform::PushButton>(QString::fromLatin1(s.button)).button()->click();
        QWidget *sheet = QApplication::activeModalWidget();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowType(), Qt::Dialog);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->parentWidget(), &main);
        EXPECT_EQ(sheet->windowTitle(), QString::fromUtf16(s.title));
        EXPECT_TRUE(sheet->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(sheet->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

        const QRect frame = whole(sheet);
        EXPECT_EQ(frame.top(), content.top()) << "below the menu bar";
        EXPECT_TRUE(kAvailable.contains(frame));
        if (s.centred)
            EXPECT_EQ(frame.center().x(), content.center().x());
        else
            EXPECT_EQ(frame.right(), kAvailable.right());
        sheet->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
