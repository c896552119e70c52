// Pastes from other programs on an X server of the test's own: the text is
// read away from the UI thread, so an owner that hangs, stalls midway or
// sends without end leaves the window answering and puts nothing in; a
// middle click made while inputs wait pastes the selection as it was, at its
// point, in its turn; the text comes from the display the window is on.
#include "main_window/MainTextArea.h"
#include "main_window/TextAreaPaste.h"
#include "main_window/winMain_p.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

const char *kOnX11 = "SPINACZ_PASTE_TEST_ON_X11";

// Runs the test again on a display of its own; true when this is that run.
bool onOwnDisplay(const char *test)
{
    if (qEnvironmentVariable(kOnX11) == QLatin1String("1"))
        return true;
    if (!testenv::missingTool({"Xvfb"}).isEmpty()) {
        ADD_FAILURE() << "Xvfb missing";
        return false;
    }
    testenv::runAgainOnOwnDisplay(kOnX11, QString::fromLatin1(test), QStringLiteral("1024x768x24"), false);
    return false;
}

// The test's selection owner (tests/client/selection_owner.cpp) on the
// clipboard of the display (DISPLAY's when none is given), handing its text
// over as mode says; gone with this object.
class Owner {
public:
    explicit Owner(const char *mode, const QByteArray &display = {})
    {
        // Started by popen (a spawn, not a fork, which the thread sanitizer
        // does not allow a program with threads).
        const QByteArray command = (display.isEmpty() ? QByteArray() : "DISPLAY=" + display + ' ') +
                                   SPINACZ_SELECTION_OWNER + " CLIPBOARD " + mode;
        if (FILE *started = ::popen(command.constData(), "r")) {
            char line[32] = {};
            if (std::fgets(line, sizeof line, started))
                m_pid = std::atoi(line);
            ::pclose(started);
        }
    }
    ~Owner()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
    }
    bool owns() const { return m_pid > 0; }

private:
    int m_pid = 0;
};

class Paste : public ::testing::Test {
protected:
    Paste()
    {
        mainwindow::beep = [this] { ++beeps; };
        area.resize(500, 300);
        area.show();
        area.setText(QStringLiteral("Ala ma kota"));
        area.moveCursor(QTextCursor::End);
    }
    ~Paste() override
    {
        mainwindow::beep = [] {};
        textarea::setPasteLimits({});
    }

    // Whether an event posted now is carried out while the area still
    // waits for the paste's text: the UI thread is not waiting on the owner.
    bool answersWhileWaiting()
    {
        bool answered = false, waiting = false;
        QTimer::singleShot(0, &area, [&] {
            answered = true;
            waiting = area.isBusy();
        });
        return testenv::waitFor([&] { return answered; }, 60000) && waiting;
    }

    int beeps = 0;
    MainTextArea area;
};

// Owners that do not hand their text over: one that answers nothing, one
// that stops after its first piece, one that sends without end. The window
// answers meanwhile, what is typed waits and then goes in, and the paste
// ends with a beep and nothing of the owner's in the text.
TEST_F(Paste, AnOwnerThatDoesNotHandItsTextOverLeavesTheWindowAnswering)
{
    if (!onOwnDisplay("Paste.AnOwnerThatDoesNotHandItsTextOverLeavesTheWindowAnswering"))
        return;
    textarea::setPasteLimits({3000, 16 << 20});
    for (const char *mode : {"silent", "stall", "endless"}) {
        SCOPED_TRACE(mode);
        const Owner owner(mode);
        ASSERT_TRUE(owner.owns());
        beeps = 0;
        area.setText(QStringLiteral("Ala ma kota"));
        area.moveCursor(QTextCursor::End);
        QTest::keyClick(&area, Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(answersWhileWaiting());
        QTest::keyClicks(&area, QStringLiteral("!"));
        ASSERT_TRUE(testenv::waitFor([&] { return !area.isBusy(); }, 60000));
        EXPECT_EQ(area.text(), QStringLiteral("Ala ma kota!"));
        EXPECT_EQ(beeps, 1);
    }
}

// The context menu neither asks an owner that does not answer whether it
// holds text, nor waits for it: Wklej is offered at once and, chosen, waits
// for the text as Ctrl+V does, the window answering.
TEST_F(Paste, TheContextMenuDoesNotWaitOnTheClipboardsOwner)
{
    if (!onOwnDisplay("Paste.TheContextMenuDoesNotWaitOnTheClipboardsOwner"))
        return;
    textarea::setPasteLimits({3000, 0});
    const Owner owner("silent");
    ASSERT_TRUE(owner.owns());
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), area.viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(area.viewport(), &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"));
    ASSERT_NE(paste, nullptr);
    EXPECT_TRUE(paste->isEnabled());
    paste->trigger();
    menu->close();
    EXPECT_TRUE(answersWhileWaiting());
    ASSERT_TRUE(testenv::waitFor([&] { return !area.isBusy(); }, 60000));
    EXPECT_EQ(area.text(), QStringLiteral("Ala ma kota"));
    EXPECT_EQ(beeps, 1);
}

// A long text handed over in pieces, as it should be, goes in whole, the
// window answering while it comes.
TEST_F(Paste, ATextInPiecesGoesInWhole)
{
    if (!onOwnDisplay("Paste.ATextInPiecesGoesInWhole"))
        return;
    const Owner owner("pieces");
    ASSERT_TRUE(owner.owns());
    QTest::keyClick(&area, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(answersWhileWaiting());
    QTest::keyClicks(&area, QStringLiteral("!"));
    ASSERT_TRUE(testenv::waitFor([&] { return !area.isBusy(); }, 60000));
    EXPECT_EQ(area.text(), QStringLiteral("Ala ma kota") + QStringLiteral("w domu ").repeated(200000) + u'!');
    EXPECT_EQ(beeps, 0);
}

// Started with -display, the window is on another display than DISPLAY
// names: Ctrl+V reads the clipboard of the display the window is on.
TEST_F(Paste, ReadsTheClipboardOfTheDisplayTheWindowIsOn)
{
    const char *windowDisplay = "SPINACZ_PASTE_TEST_WINDOW_DISPLAY";
    if (qEnvironmentVariable(kOnX11) != QLatin1String("1")) {
        if (const QString tool = testenv::missingTool({"Xvfb"}); !tool.isEmpty())
            GTEST_SKIP() << tool.toStdString() << " missing";
        QProcess xvfb;
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(xvfb.waitForStarted());
        QByteArray number;
        const bool started = testenv::waitFor([&] {
            number += xvfb.readAllStandardOutput();
            return number.contains('\n');
        });
        const QByteArray display = ':' + number.trimmed();
        if (started) {
            qputenv(windowDisplay, display);
            testenv::runAgainOnOwnDisplay(kOnX11, QStringLiteral("Paste.ReadsTheClipboardOfTheDisplayTheWindowIsOn"),
                                          QStringLiteral("1024x768x24"), false,
                                          {QStringLiteral("-display"), QString::fromLatin1(display)});
            qunsetenv(windowDisplay);
        }
        xvfb.kill();
        xvfb.waitForFinished();
        EXPECT_TRUE(started);
        return;
    }
    const QByteArray display = qgetenv(windowDisplay);
    ASSERT_FALSE(display.isEmpty());
    ASSERT_NE(qgetenv("DISPLAY"), display);
    const Owner owner("pieces", display);
    ASSERT_TRUE(owner.owns());
    QTest::keyClick(&area, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(testenv::waitFor([&] { return !area.isBusy(); }, 60000));
    const QString expected = QStringLiteral("Ala ma kota") + QStringLiteral("w domu ").repeated(200000);
    EXPECT_TRUE(area.text() == expected) << area.text().size() << " characters, not " << expected.size();
    EXPECT_EQ(beeps, 0);
}

// A middle click while inputs wait moves no cursor, and pastes in its turn
// the selection as it was at the click, where it was made; typing after it
// goes in after what it put in.
TEST_F(Paste, AMiddleClickWhileInputsWaitPastesTheSelectionAsItWasAtItsPoint)
{
    if (!onOwnDisplay("Paste.AMiddleClickWhileInputsWaitPastesTheSelectionAsItWasAtItsPoint"))
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());
    clipboard->setText(QStringLiteral("[zaznaczony]"), QClipboard::Selection);
    // The start of the text: the click lands before its first letter.
    const QPoint start = area.cursorRect(QTextCursor(area.document())).center() - QPoint(2, 0);
    area.hold();
    QTest::keyClicks(&area, QStringLiteral("1"));
    QTest::mouseClick(area.viewport(), Qt::MiddleButton, {}, start);
    EXPECT_EQ(area.textCursor().position(), int(QStringLiteral("Ala ma kota").size())) << "the cursor moved";
    clipboard->setText(QStringLiteral("[inny]"), QClipboard::Selection);
    QTest::keyClicks(&area, QStringLiteral("2"));
    area.release();
    ASSERT_TRUE(testenv::waitFor([&] { return !area.isBusy(); }));
    EXPECT_EQ(area.text(), QStringLiteral("[zaznaczony]2Ala ma kota1"));
}

// A copy that waits its turn acts as if it had acted when given: another
// program's copy made after it stays on the clipboard, and a paste given
// between the two puts in what the waiting copy copies, one given after
// them what the other program copied.
TEST_F(Paste, AWaitingCopyLeavesAnotherProgramsLaterCopyOnTheClipboard)
{
    if (!onOwnDisplay("Paste.AWaitingCopyLeavesAnotherProgramsLaterCopyOnTheClipboard"))
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    int changes = 0;
    QObject::connect(clipboard, &QClipboard::changed, &area, [&](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++changes;
    });
    const QString before = QStringLiteral("Ala ma kota");
    const struct {
        const char *name;
        bool copiedBeforeThePaste;
        QString pasted;
    } rows[] = {
        {"another program copies after the paste", false, QStringLiteral("kota")},
        {"another program copies before the paste", true, QStringLiteral("w domu ").repeated(200000)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        area.setText(before);
        QTextCursor kota(area.document());
        kota.setPosition(7);
        kota.setPosition(11, QTextCursor::KeepAnchor);
        area.setTextCursor(kota);
        area.hold();
        QTest::keyClick(&area, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(&area, Qt::Key_End, Qt::ControlModifier);
        std::optional<Owner> owner;
        const auto otherProgramCopies = [&] {
            const int seen = changes;
            owner.emplace("pieces");
            ASSERT_TRUE(owner->owns());
            ASSERT_TRUE(testenv::waitFor([&] { return changes > seen; }));
        };
        if (row.copiedBeforeThePaste)
            otherProgramCopies();
        QTest::keyClick(&area, Qt::Key_V, Qt::ControlModifier);
        if (!row.copiedBeforeThePaste)
            otherProgramCopies();
        area.release();
        ASSERT_TRUE(testenv::waitFor([&] { return !area.isBusy(); }, 60000));
        EXPECT_EQ(area.text(), before + row.pasted);
        EXPECT_FALSE(clipboard->ownsClipboard()) << "the waiting copy took the clipboard back";
    }
}

} // namespace
