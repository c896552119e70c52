// Text copied in the program stays pasteable after it ends where a clipboard
// manager keeps the clipboard: the program hands its clipboard over before
// it ends. Runs on an X server of its own, with a small clipboard manager of
// the test's own on another connection.
#include "platform/ClipboardHandOver.h"
#include "platform/X11Connection.h"
#include "tests/support/TestEnv.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

const char *kOnX11 = "SPINACZ_CLIPBOARD_TEST_ON_X11";

// Runs the named test again on an X server of its own; false when it ran
// there (the caller then returns), true when this is that run.
bool onOwnDisplay(const char *test)
{
    if (qEnvironmentVariable(kOnX11) == QLatin1String("1"))
        return true;
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        ADD_FAILURE() << "Xvfb missing";
        return false;
    }
    testenv::runAgainOnOwnDisplay(kOnX11, QString::fromLatin1(test), QStringLiteral("640x480x24"), false);
    return false;
}

// A clipboard manager as the desktops run one: it owns CLIPBOARD_MANAGER,
// and on SAVE_TARGETS reads the clipboard as text and says it has it.
class ClipboardManager {
public:
    ClipboardManager()
    {
        m_x11 = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_x11)).data;
        m_window = xcb_generate_id(m_x11);
        xcb_create_window(m_x11, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(m_x11, m_window, platform::internAtom(m_x11, "CLIPBOARD_MANAGER"), XCB_CURRENT_TIME);
        xcb_flush(m_x11);
        m_thread = std::thread([this] { serve(); });
    }
    ~ClipboardManager()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        xcb_disconnect(m_x11);
    }
    ClipboardManager(const ClipboardManager &) = delete;
    ClipboardManager &operator=(const ClipboardManager &) = delete;

    // What it saved, once the thread is done.
    std::string saved()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_saved;
    }

private:
    xcb_generic_event_t *next(uint8_t type, const QDeadlineTimer &deadline)
    {
        while (!deadline.hasExpired() && !m_stop) {
            if (xcb_generic_event_t *event = xcb_poll_for_event(m_x11)) {
                if ((event->response_type & 0x7f) == type)
                    return event;
                std::free(event);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return nullptr;
    }

    void serve()
    {
        const QDeadlineTimer deadline(20000);
        auto *request = reinterpret_cast<xcb_selection_request_event_t *>(next(XCB_SELECTION_REQUEST, deadline));
        if (!request)
            return;
        const xcb_atom_t saved = platform::internAtom(m_x11, "SAVED_BY_MANAGER");
        xcb_convert_selection(m_x11, m_window, platform::internAtom(m_x11, "CLIPBOARD"),
                              platform::internAtom(m_x11, "UTF8_STRING"), saved, XCB_CURRENT_TIME);
        xcb_flush(m_x11);
        if (xcb_generic_event_t *notify = next(XCB_SELECTION_NOTIFY, deadline)) {
            std::free(notify);
            xcb_get_property_reply_t *text = xcb_get_property_reply(
                m_x11, xcb_get_property(m_x11, 1, m_window, saved, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
            if (text)
                m_saved.assign(static_cast<const char *>(xcb_get_property_value(text)),
                               std::size_t(xcb_get_property_value_length(text)));
            std::free(text);
        }
        xcb_selection_notify_event_t answer{};
        answer.response_type = XCB_SELECTION_NOTIFY;
        answer.requestor = request->requestor;
        answer.selection = request->selection;
        answer.target = request->target;
        answer.property = m_saved.empty() ? xcb_atom_t(XCB_ATOM_NONE) : request->property;
        answer.time = request->time;
        xcb_send_event(m_x11, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&answer));
        xcb_flush(m_x11);
        std::free(request);
    }

    xcb_connection_t *m_x11 = nullptr;
    xcb_window_t m_window = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
    std::string m_saved;
};

void copy(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    ASSERT_TRUE(testenv::waitFor([] { return QGuiApplication::clipboard()->ownsClipboard(); }));
}

TEST(ClipboardHandOver, AManagerTakesTheCopiedTextBeforeTheEnd)
{
    if (!onOwnDisplay("ClipboardHandOver.AManagerTakesTheCopiedTextBeforeTheEnd"))
        return;
    const QString text = QStringLiteral("Mam 2\u00A0koty w\u00A0domu, a\u00A0psa\u2011ratownika nie.");
    ClipboardManager manager;
    copy(text);
    EXPECT_TRUE(platform::handClipboardToManager(10000));
    EXPECT_EQ(QString::fromStdString(manager.saved()), text);
}

TEST(ClipboardHandOver, NothingToHandOverEndsAtOnce)
{
    if (!onOwnDisplay("ClipboardHandOver.NothingToHandOverEndsAtOnce"))
        return;
    // No manager: nobody to ask, and no wait.
    copy(QStringLiteral("tekst"));
    QDeadlineTimer quick(2000);
    EXPECT_FALSE(platform::handClipboardToManager(10000));
    EXPECT_FALSE(quick.hasExpired());
    // The clipboard another program's: nothing of ours to keep.
    ClipboardManager manager;
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(platform::handClipboardToManager(10000));
    EXPECT_FALSE(quick.hasExpired());
}

// A manager that never answers: every window of the program is hidden as
// the wait begins, and nothing else of the program runs while it waits.
TEST(ClipboardHandOver, ASilentManagerFindsEveryWindowHiddenAndNothingElseRuns)
{
    if (!onOwnDisplay("ClipboardHandOver.ASilentManagerFindsEveryWindowHiddenAndNothingElseRuns"))
        return;
    xcb_connection_t *silent = xcb_connect(nullptr, nullptr);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(silent)).data;
    const xcb_window_t managerWindow = xcb_generate_id(silent);
    xcb_create_window(silent, XCB_COPY_FROM_PARENT, managerWindow, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(silent, managerWindow, platform::internAtom(silent, "CLIPBOARD_MANAGER"), XCB_CURRENT_TIME);
    xcb_flush(silent);

    QWidget main, sheet;
    main.setGeometry(20, 20, 300, 200);
    sheet.setGeometry(340, 20, 200, 100);
    main.show();
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, 30000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, 30000));
    copy(QStringLiteral("tekst"));

    // Watched from another connection, as the user sees the screen.
    const xcb_window_t windows[] = {xcb_window_t(main.winId()), xcb_window_t(sheet.winId())};
    std::atomic<bool> waiting = true, hiddenWhileWaiting = false;
    std::thread watcher([&] {
        while (waiting) {
            bool anyShown = false;
            for (const xcb_window_t w : windows) {
                xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
                    silent, xcb_get_window_attributes(silent, w), nullptr);
                anyShown = anyShown || !attributes || attributes->map_state != XCB_MAP_STATE_UNMAPPED;
                std::free(attributes);
            }
            if (!anyShown && waiting)
                hiddenWhileWaiting = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    bool queuedStepRan = false, timerRan = false;
    QMetaObject::invokeMethod(
        qApp, [&] { queuedStepRan = true; }, Qt::QueuedConnection);
    QTimer::singleShot(0, qApp, [&] { timerRan = true; });

    EXPECT_FALSE(platform::handClipboardToManager(1500));
    waiting = false;
    watcher.join();
    EXPECT_TRUE(hiddenWhileWaiting) << "no window shows while the end waits";
    EXPECT_FALSE(queuedStepRan) << "a step queued before the wait";
    EXPECT_FALSE(timerRan) << "a timer due during the wait";
    xcb_disconnect(silent);
}

// Whether the window is mapped, as another client of the server sees it.
bool shownOnTheServer(xcb_connection_t *x11, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
        x11, xcb_get_window_attributes(x11, window), nullptr);
    const bool shown = !attributes || attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(attributes);
    return shown;
}

// As the end begins every window goes at once, and nothing the program had
// on its way runs after it: a step handed over just before (as an
// activation is) and a timer would show a window again. The clipboard is
// still handed over, and a manager that does not answer is still waited
// for only as long as asked.
TEST(ClipboardHandOver, OnceTheEndBeginsNoWindowShowsAgainAndTheClipboardIsHandedOver)
{
    if (!onOwnDisplay("ClipboardHandOver.OnceTheEndBeginsNoWindowShowsAgainAndTheClipboardIsHandedOver"))
        return;
    const QString text = QStringLiteral("Mam 2\u00A0koty w\u00A0domu.");
    ClipboardManager manager;
    QWidget main, other;
    main.setGeometry(20, 20, 300, 200);
    other.setGeometry(340, 20, 200, 100);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, 30000));
    copy(text);

    bool stepRan = false, timerRan = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            stepRan = true;
            main.show();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(0, qApp, [&] {
        timerRan = true;
        other.show();
    });
    platform::beginTheEnd();
    platform::beginTheEnd();

    xcb_connection_t *watcher = xcb_connect(nullptr, nullptr);
    const xcb_window_t windows[] = {xcb_window_t(main.winId()), xcb_window_t(other.winId())};
    EXPECT_FALSE(shownOnTheServer(watcher, windows[0])) << "hidden as the end begins";
    const QDeadlineTimer turns(500);
    while (!turns.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(stepRan) << "a step handed over just before";
    EXPECT_FALSE(timerRan) << "a timer due";
    for (const xcb_window_t w : windows)
        EXPECT_FALSE(shownOnTheServer(watcher, w));

    EXPECT_TRUE(platform::handClipboardToManager(10000));
    EXPECT_EQ(QString::fromStdString(manager.saved()), text);
    // The manager has served its one request and answers no more.
    const QDeadlineTimer patience(5000);
    EXPECT_FALSE(platform::handClipboardToManager(1000));
    EXPECT_FALSE(patience.hasExpired()) << "the wait ends when asked";
    EXPECT_FALSE(stepRan || timerRan);
    xcb_disconnect(watcher);
}

} // namespace
