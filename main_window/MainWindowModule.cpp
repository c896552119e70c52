#include "MainWindowModule.h"

#include "app/App.h"
#include "text_area/MainTextArea.h"
#include "main_window/winMain.h"

#include <QEventLoop>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

namespace mainwindow {

namespace {

// Lets what waits in the area act, a text being built shown: its text is
// then the text as the user will see it. The window may close meanwhile.
void waitUntilFree(textarea::MainTextArea &area)
{
    if (!area.isBusy())
        return;
    QPointer<textarea::MainTextArea> alive(&area);
    QEventLoop loop;
    QObject::connect(&area, &textarea::MainTextArea::busyChanged, &loop, [&loop](bool busy) {
        if (!busy)
            loop.quit();
    });
    QObject::connect(&area, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The area is asked again now and then, should a change go untold.
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, &loop, [&loop, &alive] {
        if (!alive || !alive->isBusy())
            loop.quit();
    });
    again.start(100);
    loop.exec();
}

} // namespace

void join(App &app)
{
    app.windows.winMain = []() -> QWidget * { return winMain::instance(); };
    app.windows.setMainText = [](QWidget *main, const QString &text) {
        if (auto *w = dynamic_cast<winMain *>(main)) {
            // Text sent by other programs for as long as the program runs:
            // the oldest of it leaves the undo history first.
            w->takeTextFromOutside(text);
        }
    };
    app.windows.mainText = [](QWidget *main) {
        QPointer<winMain> w = dynamic_cast<winMain *>(main);
        if (w)
            waitUntilFree(w->myTextAreaWidget());
        return w ? w->myTextAreaWidget().text() : QString();
    };
    app.windows.restoreMainText = [](QWidget *main, const QString &text) {
        if (auto *w = dynamic_cast<winMain *>(main)) {
            textarea::MainTextArea &area = w->myTextAreaWidget();
            area.act([&area, text] {
                area.setText(text);
                area.document()->clearUndoRedoStacks();
            });
        }
    };
    app.windows.odswiezWyglad = [](QWidget *main) {
        if (auto *w = dynamic_cast<winMain *>(main))
            w->odświeżWygląd();
    };
}

} // namespace mainwindow
