// Pastes from other programs on an X server of the test's own: the text is
// read away from the UI thread, so an owner that hangs, stalls midway or
// sends without end leaves the window answering and puts nothing in; a
// middle click made while inputs wait pastes the selection as it was, at its
// point, in its turn; the text comes from the display the window is on; a
// paste puts in what the clipboard held when it was given, whatever another
// program copies after, however busy the program is.
#include "text_area/MainTextArea.h"
#include "text_area/PasteText.h"
#include "text_area/TextWhenAsked.h"
#include "text_area/UndoBudget.h"
#include "platform/ThreadHandOver.h"
#include "platform/X11SelectionReader.h"
#include "tests/support/BusyPool.h"
#include "tests/support/TestEnv.h"
#include "text_area_support.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QFile>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

using namespace textarea;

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
// clipboard of the display (DISPLAY's when none is given), or on the
// selection named, handing its text over as mode says; gone with this
// object.
class Owner {
public:
    explicit Owner(const char *mode, const QByteArray &display = {}, const char *selection = "CLIPBOARD")
    {
        // Started by popen (a spawn, not a fork, which the thread sanitizer
        // does not allow a program with threads).
        const QByteArray command = (display.isEmpty() ? QByteArray() : "DISPLAY=" + display + ' ') +
                                   SPINACZ_SELECTION_OWNER + ' ' + selection + ' ' + mode;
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

// The primary selection as another program reads it, read on a thread of
// its own while the event loop turns; nothing when the read did not end.
std::optional<x11::SelectionContent> readPrimary()
{
    std::optional<x11::SelectionContent> read;
    std::atomic<bool> ended = false;
    std::thread reader([&] {
        read = x11::readSelection("PRIMARY", x11::ReadDeadlines{20000}, 1LL << 30);
        ended = true;
    });
    const bool readEnded = testenv::waitFor([&] { return ended.load(); }, 60000);
    reader.join();
    EXPECT_TRUE(readEnded);
    return readEnded ? read : std::nullopt;
}

class Paste : public ::testing::Test {
protected:
    Paste()
    {
        area.setBeep([this] { ++beeps; });
        area.resize(500, 300);
        area.show();
        area.setText(QStringLiteral("Ala ma kota"));
        area.moveCursor(QTextCursor::End);
    }
    ~Paste() override { textarea::setPasteLimits({}); }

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

// Programs reading a large copy of the area's, several at once, each get
// its text whole, byte for byte; a paste in the area after them puts in
// the same text.
TEST_F(Paste, ProgramsReadingALargeCopyAtOnceEachGetItWhole)
{
    if (!onOwnDisplay("Paste.ProgramsReadingALargeCopyAtOnceEachGetItWhole"))
        return;
    const QString text = builtAwayText(QStringLiteral("\u017C\u00F3\u0142w\u00A0")).repeated(4);
    textarea::replaceWithinUndoBudget(area, text);
    ASSERT_TRUE(testenv::waitFor([&] { return !area.isBusy(); }, 60000));
    QTest::keyClick(&area, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&area, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(QGuiApplication::clipboard()->ownsClipboard());
    const QByteArray expected = text.toUtf8();
    const int readers = 4;
    std::atomic<int> whole = 0, ended = 0;
    std::vector<std::thread> reading;
    for (int i = 0; i < readers; ++i)
        reading.emplace_back([&] {
            const std::optional<x11::SelectionContent> read = x11::readSelection("CLIPBOARD", x11::ReadDeadlines{30000},
                                                                                 1LL << 30);
            if (read && read->end == x11::ReadEnd::Read && read->bytes == expected)
                ++whole;
            ++ended;
        });
    const bool allEnded = testenv::waitFor([&] { return ended.load() == readers; }, 60000);
    for (std::thread &reader : reading)
        reader.join();
    ASSERT_TRUE(allEnded);
    EXPECT_EQ(whole.load(), readers);
    area.moveCursor(QTextCursor::End);
    QTest::keyClick(&area, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(testenv::waitFor([&] { return !area.isBusy(); }, 60000));
    EXPECT_TRUE(area.text() == text + text);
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

// Reads that wait on another program hold no thread of the program's pool,
// even a pool of one thread: with pastes of a silent owner's clipboard under
// way, work handed to the pool runs, and another program reading the area's
// own large selection gets it whole.
TEST_F(Paste, ReadsWaitingOnAnotherProgramHoldNoThreadOfThePool)
{
    if (!onOwnDisplay("Paste.ReadsWaitingOnAnotherProgramHoldNoThreadOfThePool"))
        return;
    QThreadPool *pool = platform::workPool();
    const int threads = pool->maxThreadCount();
    const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
    pool->setMaxThreadCount(1);
    textarea::setPasteLimits({60000, 16 << 20});
    const QString text = builtAwayText(QStringLiteral("za\u017C\u00F3\u0142\u0107 "));
    textarea::replaceWithinUndoBudget(area, text);
    ASSERT_TRUE(testenv::waitFor([&] { return !area.isBusy(); }, 60000));
    QTest::keyClick(&area, Qt::Key_A, Qt::ControlModifier);
    const Owner silent("silent");
    ASSERT_TRUE(silent.owns());
    QTest::keyClick(&area, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&area, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(area.isBusy());
    const auto ran = std::make_shared<std::atomic<bool>>(false);
    platform::runOnPool([ran] { *ran = true; });
    EXPECT_TRUE(testenv::waitFor([&] { return ran->load(); }, 10000)) << "the pool waits for the reads";

    ASSERT_TRUE(QGuiApplication::clipboard()->ownsSelection());
    const std::optional<x11::SelectionContent> read = readPrimary();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->end, x11::ReadEnd::Read);
    EXPECT_TRUE(read->bytes == text.toUtf8());
}

// A selection made with the mouse held below the area, the editor scrolling
// a line at every tick, is the primary selection once the button is let
// go: another program reads exactly the text selected, without the soft
// breaks of a long paragraph's chunks.
TEST_F(Paste, ASelectionDraggedBelowTheAreaIsThePrimarySelection)
{
    if (!onOwnDisplay("Paste.ASelectionDraggedBelowTheAreaIsThePrimarySelection"))
        return;
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"short lines", QStringLiteral("wiersz z\u00A0twardą spacją\n").repeated(3000)},
        {"one long paragraph held in chunks", QStringLiteral("słowo i\u00A0drugie ").repeated(30000)},
    };
    QWidget *viewport = area.viewport();
    QScrollBar *bar = area.verticalScrollBar();
    const auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        area.setText(c.text);
        bar->setValue(0);
        QApplication::processEvents();
        const QPoint pressed(60, 30);
        const QPoint below(60, viewport->height() + 150);
        send(QEvent::MouseButtonPress, pressed, Qt::LeftButton, Qt::LeftButton);
        QCursor::setPos(viewport->mapToGlobal(below));
        send(QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
        EXPECT_TRUE(testenv::waitFor([&] { return bar->value() >= 300; }, 30000));
        send(QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
        const QString selected = area.selectedText();
        ASSERT_GT(selected.size(), 300 * 10);
        EXPECT_TRUE(c.text.contains(selected));
        ASSERT_TRUE(QGuiApplication::clipboard()->ownsSelection());
        const std::optional<x11::SelectionContent> read = readPrimary();
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(read->bytes == selected.toUtf8()) << read->bytes.size() << " bytes read";
    }
}

// A paste whose area goes while its read is under way: the read runs on to
// its end, the owner seeing its whole text taken (an owner that never gives
// up a hand-over left half-way would keep its clipboard unreadable), and
// nothing is left behind; the program's end breaks off a read still waiting
// on an owner that does not answer, at once.
TEST_F(Paste, AReadWhoseAreaWentRunsOnToItsEndOrTheProgramsEnd)
{
    if (!onOwnDisplay("Paste.AReadWhoseAreaWentRunsOnToItsEndOrTheProgramsEnd"))
        return;
    textarea::setPasteLimits({60000, 16 << 20});
    QTemporaryDir dir;
    const QString asked = dir.filePath(QStringLiteral("asked")), handed = dir.filePath(QStringLiteral("handed"));
    qputenv("SELECTION_OWNER_ASKED", asked.toLocal8Bit());
    qputenv("SELECTION_OWNER_HANDED", handed.toLocal8Bit());
    std::optional<Owner> owner;
    owner.emplace("gradual");
    ASSERT_TRUE(owner->owns());
    const auto pasteAndGo = [] {
        MainTextArea pasting;
        pasting.show();
        QTest::keyClick(&pasting, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(pasting.isBusy());
    };
    pasteAndGo();
    ASSERT_TRUE(testenv::waitFor([&] { return QFile::exists(asked); }, 10000)) << "the owner was never asked";
    EXPECT_FALSE(QFile::exists(handed)) << "the text came before the area went";
    EXPECT_TRUE(testenv::waitFor([&] { return QFile::exists(handed); }, 30000)) << "the read was broken off";
    EXPECT_TRUE(platform::detail::asidePool()->waitForDone(10000)) << "the read is left behind";

    owner.emplace("silent");
    ASSERT_TRUE(owner->owns());
    pasteAndGo();
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_TRUE(platform::detail::asidePool()->waitForDone(5000)) << "the read waits on after the end";
}

// A selection whose text cannot be made (no memory for a huge text) never
// throws into the toolkit's clipboard code, and the program lives on. The
// program that asks as the making fails gets no text (the toolkit hands an
// empty answer over as an empty text: it has no way to refuse from there);
// the text is offered no more after it, so the toolkit refuses each request
// for it that follows.
TEST_F(Paste, ASelectionThatCannotBeMadeIsRefusedToOtherPrograms)
{
    if (!onOwnDisplay("Paste.ASelectionThatCannotBeMadeIsRefusedToOtherPrograms"))
        return;
    if (const QString tool = testenv::missingTool({"xclip"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " missing";
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(new textarea::TextWhenAsked([]() -> QString { throw std::bad_alloc(); }),
                           QClipboard::Selection);
    ASSERT_TRUE(clipboard->ownsSelection());
    // What xclip reads of the primary selection (of the target given).
    const auto readByXclip = [](const char *target) {
        QByteArray out;
        std::atomic<bool> ended = false;
        std::thread reading([&] {
            const QByteArray command = QByteArray("xclip -o -selection primary -t ") + target + " 2>/dev/null";
            if (FILE *xclip = ::popen(command.constData(), "r")) {
                char buffer[256];
                while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, xclip))
                    out.append(buffer, qsizetype(got));
                ::pclose(xclip);
            }
            ended = true;
        });
        const bool answered = testenv::waitFor([&] { return ended.load(); }, 30000);
        reading.join();
        EXPECT_TRUE(answered) << target;
        return out;
    };
    EXPECT_TRUE(readByXclip("TARGETS").contains("UTF8_STRING"));
    EXPECT_TRUE(readByXclip("UTF8_STRING").isEmpty());
    EXPECT_TRUE(clipboard->ownsSelection());
    const QByteArray offered = readByXclip("TARGETS");
    EXPECT_TRUE(offered.contains("TARGETS"));
    for (const char *text : {"UTF8_STRING", "STRING", "text/plain"})
        EXPECT_FALSE(offered.contains(QByteArray(text) + '\n')) << text << " offered still";
    QTest::keyClicks(&area, QStringLiteral("Z"));
    EXPECT_EQ(area.text(), QStringLiteral("Ala ma kotaZ"));
}

// Another program copies 20 ms after a paste is given, its owner of the
// text before ending as it loses the selection, and the paste's worker
// cannot start before that: every thread of the pool is busy, while the
// window waits for nothing else, for a run, for a large paste put in in
// slices or for one built away. Each way of pasting puts in what the
// selection held when it was given, the typing after it goes in after it,
// and the large paste goes in whole.
TEST_F(Paste, ACopyMadeAfterThePasteIsGivenDoesNotChangeWhatItPutsIn)
{
    if (!onOwnDisplay("Paste.ACopyMadeAfterThePasteIsGivenDoesNotChangeWhatItPutsIn"))
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());
    const QString large = builtAwayText(QStringLiteral("wklejony "));
    const QString largeText = builtAwayText(QStringLiteral("tekst ")).repeated(6);
    // The start of the text: where the middle click is made.
    const auto start = [this] { return area.cursorRect(QTextCursor(area.document())).center() - QPoint(2, 0); };
    const struct {
        const char *name;
        QClipboard::Mode mode;
        std::function<void()> paste;
        // The context menu offers no command while inputs wait.
        bool onlyWhenIdle = false;
    } inputs[] = {
        {"Ctrl+V", QClipboard::Clipboard, [&] { QTest::keyClick(&area, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert", QClipboard::Clipboard, [&] { QTest::keyClick(&area, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"the middle button", QClipboard::Selection,
         [&] { QTest::mouseClick(area.viewport(), Qt::MiddleButton, {}, start()); }},
        // As Edycja › Wklej calls it.
        {"Wklej of the Edit menu", QClipboard::Clipboard,
         [&] { ASSERT_TRUE(QMetaObject::invokeMethod(&area, "paste")); }},
        {"Wklej of the context menu", QClipboard::Clipboard,
         [&] {
             QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                     area.viewport()->mapToGlobal(QPoint(5, 5)));
             QApplication::sendEvent(area.viewport(), &event);
             auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
             ASSERT_NE(menu, nullptr);
             QAction *paste = menu->findChild<QAction *>(QStringLiteral("edit-paste"));
             ASSERT_NE(paste, nullptr);
             paste->trigger();
             menu->close();
         },
         true},
    };
    enum class Under { Nothing, Run, SlicedPaste, Build };
    const struct {
        const char *name;
        Under under;
    } situations[] = {
        {"every thread of the pool busy", Under::Nothing},
        {"a run", Under::Run},
        {"a large paste in slices", Under::SlicedPaste},
        {"a large paste built away", Under::Build},
    };
    for (const auto &situation : situations) {
        for (const auto &input : inputs) {
            if (input.onlyWhenIdle && situation.under != Under::Nothing)
                continue;
            SCOPED_TRACE(std::string(situation.name) + ", " + input.name);
            const bool primary = input.mode == QClipboard::Selection;
            const char *selection = primary ? "PRIMARY" : "CLIPBOARD";
            beeps = 0;
            clipboard->clear(QClipboard::Clipboard);
            clipboard->clear(QClipboard::Selection);
            const QString before = situation.under == Under::SlicedPaste ? largeText : QStringLiteral("Ala ma kota");
            area.setText(before);
            ASSERT_TRUE(testenv::waitFor([&] { return !area.isBusy(); }, 60000));
            area.moveCursor(QTextCursor::End);

            // The raster engine fills large areas on the pool and waits for
            // them: nothing is painted while the pool is held.
            area.setUpdatesEnabled(false);
            const auto paint = qScopeGuard([this] { area.setUpdatesEnabled(true); });
            BusyPool pool;
            ASSERT_TRUE(testenv::waitFor([&] { return pool.holdsAll(); }, 60000));
            QString largePasted;
            if (situation.under == Under::Run) {
                area.hold();
            } else if (situation.under != Under::Nothing) {
                // The large paste from the program's own text of the other
                // selection than the one this paste reads.
                largePasted = large;
                clipboard->setText(large, primary ? QClipboard::Clipboard : QClipboard::Selection);
                if (primary)
                    QTest::keyClick(&area, Qt::Key_V, Qt::ControlModifier);
                else
                    QTest::mouseClick(area.viewport(), Qt::MiddleButton, {}, area.cursorRect().center());
                ASSERT_TRUE(area.isBusy());
                ASSERT_EQ(area.isBuilding(), situation.under == Under::Build);
            }
            const Owner maly("text MALY", QByteArray(), selection);
            ASSERT_TRUE(maly.owns());
            ASSERT_FALSE(primary ? clipboard->ownsSelection() : clipboard->ownsClipboard());

            input.paste();
            QTest::qWait(20);
            const Owner other("text OTHER", QByteArray(), selection);
            ASSERT_TRUE(other.owns());
            QTest::keyClicks(&area, QStringLiteral("Z"));
            pool.letGo();
            if (situation.under == Under::Run)
                area.release();
            ASSERT_TRUE(testenv::waitFor([&] { return !area.isBusy(); }, 60000));

            const QString text = area.text();
            EXPECT_TRUE(text.contains(QStringLiteral("MALYZ"))) << text.right(40).toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("OTHER")));
            EXPECT_EQ(text.size(), before.size() + largePasted.size() + 5);
            EXPECT_EQ(beeps, 0);
        }
    }
}

// An owner that offers its text only as STRING is asked for that form
// after the first request, as of the time of that request, which it took
// the selection before: it hands its text over. When another program has
// copied since the paste was given, its text never goes in.
TEST_F(Paste, AnotherFormOfTheTextIsAskedForAsOfThePaste)
{
    if (!onOwnDisplay("Paste.AnotherFormOfTheTextIsAskedForAsOfThePaste"))
        return;
    for (const bool copiedAfter : {false, true}) {
        SCOPED_TRACE(copiedAfter ? "another program copies after the paste" : "nothing copied after the paste");
        area.setText(QStringLiteral("Ala ma kota"));
        area.moveCursor(QTextCursor::End);
        const Owner maly("string MALY");
        ASSERT_TRUE(maly.owns());
        std::optional<Owner> other;
        {
            // The raster engine fills large areas on the pool and waits
            // for them: nothing is painted while the pool is held.
            area.setUpdatesEnabled(false);
            const auto paint = qScopeGuard([this] { area.setUpdatesEnabled(true); });
            BusyPool pool;
            ASSERT_TRUE(testenv::waitFor([&] { return pool.holdsAll(); }, 60000));
            QTest::keyClick(&area, Qt::Key_V, Qt::ControlModifier);
            if (copiedAfter) {
                QTest::qWait(20);
                other.emplace("string OTHER");
                ASSERT_TRUE(other->owns());
            }
        }
        QTest::keyClicks(&area, QStringLiteral("Z"));
        ASSERT_TRUE(testenv::waitFor([&] { return !area.isBusy(); }, 60000));
        EXPECT_FALSE(area.text().contains(QStringLiteral("OTHER")));
        if (!copiedAfter) {
            EXPECT_EQ(area.text(), QStringLiteral("Ala ma kotaMALYZ"));
        }
    }
}

} // namespace
