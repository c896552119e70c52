/*
 * SetUp resets the globals the application reads: menu bar, desktop, journal, prefs and the AES
 * table. It points the store, alert and update-checker factories at test doubles, then builds the
 * App and replaces its URL, mail and shared-application hooks with recorders. FakeWindows is made
 * last and keeps a reference to that App; tests call installAll themselves to route app.windows to
 * it. TearDown works in reverse, destroying windows before app, and flushes deferred deletes.
 */
#pragma once
// A fresh application object per test, with scripted alerts, a store in
// memory, captured links and exits, and plain widgets for the windows.
#include "app/App.h"
#include "app/Desktop.h"
#include "app/MainMenuBar.h"
#include "app/Startup.h"
#include "settings/AESAlert.h"
#include "settings/AESTable.h"
#include "settings/GEMDOS.h"
#include "settings/PREF.h"
#include "settings/prefs.h"
#include "tests/support/MemoryStore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

// onClose runs before QWidget::closeEvent, while the widget is still whole. With WA_DeleteOnClose,
// its deletion follows later as a deferred delete.
class FakeWindow : public QWidget {
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        if (onClose)
            onClose();
        QWidget::closeEvent(e);
    }
};

// Windows that open when their accessor first runs and count as absent as
// soon as they are closed, as the real ones do.
class FakeWindows {
public:
    explicit FakeWindows(App &app) : m_app(app) {}
    ~FakeWindows()
    {
        for (auto &[name, w] : open)
            delete w.data();
    }

    std::function<QWidget *()> accessor(const std::string &name)
    {
        return [this, name]() -> QWidget * {
            QPointer<FakeWindow> &slot = open[name];
            if (!slot) {
                auto *w = new FakeWindow;
                w->setAttribute(Qt::WA_DeleteOnClose);
                w->setObjectName(QString::fromStdString(name));
                // Counts builds per name: opening, closing and opening again leaves
                // created["winPrefs"] at 2.
                ++created[name];
                // Mirrors okno_otwarte, which code such as winPrefs::applyToMainWindow reads
                // before touching the main window.
                if (name == "winMain")
                    m_app.okno_otwarte = true;
                w->onClose = [this, name] {
                    log.push_back("close " + name);
                    if (name == "winMain")
                        m_app.okno_otwarte = false;
                    // Cleared here because the deletion is deferred. Until that delete runs, the
                    // QPointer would still point at the closed window, and the accessor would
                    // return it.
                    open[name] = nullptr;
                };
                slot = w;
                w->show();
            }
            return slot.data();
        };
    }

    // SetUp does not call this, and winVariables is not replaced.
    void installAll()
    {
        m_app.windows.winMain = accessor("winMain");
        m_app.windows.winHelp = accessor("winHelp");
        m_app.windows.winAbout = accessor("winAbout");
        m_app.windows.winPrefs = accessor("winPrefs");
        m_app.windows.winNowaWersja = accessor("winNowaWersja");
        m_app.windows.showPage = [this](QWidget *, const QString &page) {
            log.push_back("page " + page.toStdString());
        };
        m_app.windows.setMainText = [this](QWidget *, const QString &text) { mainText = text; };
        m_app.windows.setNotice = [this](QWidget *, int mode, const QString &info, bool beta) {
            notices.push_back({mode, info, beta});
        };
        m_app.windows.odswiezWyglad = [this](QWidget *) { log.push_back("refresh"); };
    }

    struct Notice {
        int mode;
        QString info;
        bool beta;
    };
    std::map<std::string, QPointer<FakeWindow>> open;
    std::map<std::string, int> created;
    std::vector<std::string> log;
    std::vector<Notice> notices;
    QString mainText;

private:
    App &m_app;
};

class FakeChecker : public UpdateChecker {
public:
    explicit FakeChecker(std::vector<FakeChecker *> *made) : m_made(made) { made->push_back(this); }
    // Leaves a null in its slot instead of erasing it, so indexes in checkers stay stable and a
    // destroyed checker shows as nullptr.
    ~FakeChecker() override { std::replace(m_made->begin(), m_made->end(), this, static_cast<FakeChecker *>(nullptr)); }
    void check(bool flag) override
    {
        ++checks;
        checkedWith = flag;
        // Captures prefs::g.wczytane at the moment of the check, so a test can see whether it was
        // already set.
        loadedAtCheck = prefs::g.wczytane;
    }
    int checks = 0;
    bool checkedWith = false;
    bool loadedAtCheck = false;

private:
    std::vector<FakeChecker *> *m_made;
};

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        MainMenuBar::instance();
        desktop::resetForTesting();
        desktop::setExitFunctionForTesting([this](int code) { exits.push_back(code); });
        GEMDOS::clearJournalForTesting();
        // Starts each test from a default Model, so prefs changed by one test never reach the
        // next.
        prefs::g = prefs::Model{};
        AES::resetTableForTesting();
        store = std::make_shared<store::MemoryBackend>();
        // Every call of the factory returns the same store the test holds, so the test can read
        // what PREF wrote.
        PREF::setStoreFactoryForTesting([s = store] { return s; });
        alerts = std::make_shared<AES::ScriptedAlertPresenter>();
        previousPresenter = AES::setAlertPresenter(alerts);
        App::updateCheckerFactory = [this] { return std::make_unique<FakeChecker>(&checkers); };

        app = startup::newAppInstance();
        app->showUrl = [this](const QUrl &url) {
            urls.push_back(url);
            return true;
        };
        app->openMail = [this](const QUrl &url, const mail::LateFailure &) {
            urls.push_back(url);
            return mail::Outcome{};
        };
        app->sharedApplication = [] { return nullptr; };
        applicationAddMenuHandlers();
        startup::connectEvents(*app, nullptr);
        // Made after app, since FakeWindows keeps a reference to it.
        windows = std::make_unique<FakeWindows>(*app);
    }

    void TearDown() override
    {
        // After this, the accessors in app.windows point at a destroyed FakeWindows, so nothing
        // may call them before app.reset.
        windows.reset();
        app.reset();
        App::updateCheckerFactory = {};
        App::jestNowaWersja = false;
        AES::setAlertPresenter(previousPresenter);
        PREF::setStoreFactoryForTesting({});
        desktop::resetForTesting();
        desktop::setExitFunctionForTesting({});
        // Frees windows closed with WA_DeleteOnClose whose deletes are still queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QStringList journalLines() const
    {
        QStringList lines = GEMDOS::dziennik_all().split(u'\n');
        // Drops the empty piece after the final newline: "a\nb\n" splits into a, b and "", leaving
        // a and b. A journal without a trailing newline loses its last line.
        lines.removeLast();
        return lines;
    }

    std::unique_ptr<App> app;
    std::unique_ptr<FakeWindows> windows;
    std::shared_ptr<store::MemoryBackend> store;
    std::shared_ptr<AES::ScriptedAlertPresenter> alerts;
    std::shared_ptr<AES::AlertPresenter> previousPresenter;
    std::vector<FakeChecker *> checkers;
    std::vector<QUrl> urls;
    std::vector<int> exits;
};
