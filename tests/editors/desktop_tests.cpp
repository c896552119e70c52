// The hyphenated-term sheet as a user works it on X11 under a real window
// manager (openbox), with another program's window open: the pressed remove
// segment keeps the row being typed, Return on a focused Anuluj discards,
// and the sheet is edited from opening to OK by keys alone.
#include "sheet_support.h"

#include "main_window/MainWindowModule.h"
#include "main_window/winMain.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QCursor>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

const char *kOnX11 = "SPINACZ_SHEET_TEST_ON_X11";

using testenv::waitFor;

void xdotool(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    // The program's own events keep running while the tool works.
    waitFor([&] { return p.state() == QProcess::NotRunning; }, 5000);
    QTest::qWait(100);
}

// A real click of the pointer on the widget's point, as the window manager
// sees one.
void clickOn(QWidget *widget, const QPoint &local)
{
    const QPoint global = widget->mapToGlobal(local);
    xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

void clickOn(QWidget *widget)
{
    clickOn(widget, widget->rect().center());
}

void keys(const QString &names)
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
            names.split(QLatin1Char(' ')));
}

void typeText(const QString &text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

QWidget *focus()
{
    return QApplication::focusWidget();
}

class SheetsUnderAWindowManager : public SheetTest {
protected:
    void SetUp() override
    {
        SheetTest::SetUp();
        mainwindow::join(app);
        AES::x(AES::kWinMain) = 40;
        AES::y(AES::kWinMain) = 60;
        prefs::g.nonbreakingHyphen = true;
    }
    void TearDown() override
    {
        SheetTest::TearDown();
        if (app.okno_otwarte)
            winMain::instance()->close();
        other.kill();
        other.waitForFinished();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Waits until the window is the active one, clicking its title bar when
    // the window manager, still starting, turned the request down.
    static bool activate(QWidget *w)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (attempt % 2 == 1)
                clickOn(w, QPoint(w->width() / 2, -8));
            else
                w->activateWindow();
            if (waitFor([w] { return QApplication::activeWindow() == w; }, 500))
                return true;
        }
        return false;
    }

    // The sheet the term button opened, once the window manager made it the
    // active window; null once it has gone after closing.
    QPointer<winWiFi> openedSheet()
    {
        if (!waitFor([] { return dynamic_cast<winWiFi *>(QApplication::activeWindow()) != nullptr; }, 20000))
            return nullptr;
        auto *sheet = dynamic_cast<winWiFi *>(QApplication::activeWindow());
        opened.push_back(sheet);
        return sheet;
    }

    QProcess other;
};

} // namespace

TEST_F(SheetsUnderAWindowManager, TypingIsKeptAndTheSheetIsEditedByKeysAlone)
{
    if (qEnvironmentVariable(kOnX11) != QLatin1String("1")) {
        if (const QString tool = testenv::missingTool({"Xvfb", "openbox", "xdotool", "xmessage"}); !tool.isEmpty())
            GTEST_SKIP() << tool.toStdString() << " missing";
        testenv::runAgainOnOwnDisplay(
            kOnX11, QStringLiteral("SheetsUnderAWindowManager.TypingIsKeptAndTheSheetIsEditedByKeysAlone"),
            QStringLiteral("1280x800x24"), true);
        return;
    }

    // Another program's window, active before ours.
    other.start(QStringLiteral("xmessage"),
                {QStringLiteral("-geometry"), QStringLiteral("+900+500"), QStringLiteral("inny program")});
    ASSERT_TRUE(other.waitForStarted());
    QTest::qWait(500);

    prefs::g.wifi = {"e-mail", "Wi-Fi", "USB-C"};
    winMain &main = *winMain::instance();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, 30000));
    ASSERT_TRUE(activate(&main));
    main.cbWIFI().setValue(true);
    ASSERT_TRUE(main.pbWIFI().Enabled());

    {
        SCOPED_TRACE("the remove segment pressed while a new row is typed");
        clickOn(main.pbWIFI().button());
        QPointer<winWiFi> sheet = openedSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(focus(), sheet->lbWiFi().widget()) << "the keyboard starts in the list";
        platform::ListBoxView *view = sheet->lbWiFi().view();
        clickOn(view->viewport(), view->visualItemRect(view->topLevelItem(1)).center());
        ASSERT_EQ(sheet->lbWiFi().SelectedRowIndex(), 1);
        clickOn(sheet->sbAddRemove().SegmentAt(0).button());
        ASSERT_TRUE(waitFor([&] { return sheet->lbWiFi().isEditing(); }));
        typeText(QStringLiteral("nowy-wpis"));
        clickOn(sheet->sbAddRemove().SegmentAt(1).button());
        EXPECT_EQ(rows(*sheet), QStringList({"e-mail", "USB-C", "nowy-wpis"}));
        EXPECT_FALSE(sheet->lbWiFi().isEditing());
        clickOn(sheet->pbOK().button());
        ASSERT_TRUE(waitFor([&] { return !sheet || sheet->isClosed(); }));
        EXPECT_EQ(prefs::g.wifi, QStringList({"e-mail", "USB-C", "nowy-wpis"}));
    }

    // From here on the keys alone, from the focused term button on.
    ASSERT_TRUE(activate(&main));
    main.pbWIFI().button()->setFocus(Qt::TabFocusReason);
    {
        SCOPED_TRACE("Return on a focused Anuluj");
        keys(QStringLiteral("Return"));
        QPointer<winWiFi> sheet = openedSheet();
        ASSERT_TRUE(sheet);
        keys(QStringLiteral("Tab space"));
        ASSERT_TRUE(waitFor([&] { return sheet->lbWiFi().isEditing(); }));
        typeText(QStringLiteral("x-y"));
        keys(QStringLiteral("Return"));
        EXPECT_EQ(rows(*sheet), QStringList({"e-mail", "USB-C", "nowy-wpis", "x-y"}));
        for (int i = 0; i < 8 && focus() != sheet->pbCancel().button(); ++i)
            keys(QStringLiteral("Tab"));
        ASSERT_EQ(focus(), sheet->pbCancel().button());
        // Drawn as the one Return presses: Anuluj, not OK.
        EXPECT_TRUE(sheet->pbCancel().button()->isDefault());
        EXPECT_FALSE(sheet->pbOK().button()->isDefault());
        keys(QStringLiteral("Return"));
        ASSERT_TRUE(waitFor([&] { return !sheet || sheet->isClosed(); }));
        EXPECT_EQ(prefs::g.wifi, QStringList({"e-mail", "USB-C", "nowy-wpis"}));
    }

    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &main; }));
    ASSERT_EQ(focus(), main.pbWIFI().button());
    {
        SCOPED_TRACE("from opening to OK by keys");
        keys(QStringLiteral("KP_Enter"));
        QPointer<winWiFi> sheet = openedSheet();
        ASSERT_TRUE(sheet);
        ASSERT_EQ(focus(), sheet->lbWiFi().widget());
        // A row added and typed, kept by Return.
        keys(QStringLiteral("Tab space"));
        ASSERT_TRUE(waitFor([&] { return sheet->lbWiFi().isEditing(); }));
        typeText(QStringLiteral("Bluetooth-LE"));
        keys(QStringLiteral("Return"));
        // A row added and left by Escape goes again.
        keys(QStringLiteral("Tab space"));
        ASSERT_TRUE(waitFor([&] { return sheet->lbWiFi().isEditing(); }));
        typeText(QStringLiteral("zle"));
        keys(QStringLiteral("Escape"));
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(rows(*sheet), QStringList({"e-mail", "USB-C", "nowy-wpis", "Bluetooth-LE"}));
        EXPECT_EQ(focus(), sheet->lbWiFi().widget());
        EXPECT_TRUE(sheet->pbOK().button()->isDefault());
        // The first row picked and removed.
        keys(QStringLiteral("Home space Tab Tab"));
        ASSERT_EQ(focus(), sheet->sbAddRemove().SegmentAt(1).button());
        keys(QStringLiteral("Return"));
        EXPECT_EQ(rows(*sheet), QStringList({"USB-C", "nowy-wpis", "Bluetooth-LE"}));
        // Past "?" and Anuluj to OK.
        keys(QStringLiteral("Tab Tab Tab"));
        ASSERT_EQ(focus(), sheet->pbOK().button());
        EXPECT_TRUE(sheet->pbOK().button()->isDefault());
        EXPECT_FALSE(sheet->pbCancel().button()->isDefault());
        keys(QStringLiteral("Return"));
        ASSERT_TRUE(waitFor([&] { return !sheet || sheet->isClosed(); }));
        EXPECT_EQ(prefs::g.wifi, QStringList({"USB-C", "nowy-wpis", "Bluetooth-LE"}));
    }
}
