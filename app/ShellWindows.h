#pragma once
// What the shell needs of the windows it opens, closes and feeds. Each
// window's own module fills in its entries when it joins the program; an
// empty entry means that window is not part of the program yet, and the
// shell journals the skipped step and goes on.
#include "platform/Sheet.h"

#include <QString>

#include <functional>

class QWidget;

struct ShellWindows {
    // Window accessors: the window's single instance, created and opened when
    // it is not open. A closed window must count as absent at once.
    std::function<QWidget *()> winMain;
    std::function<QWidget *()> winPrefs;
    std::function<QWidget *()> winHelp;
    std::function<QWidget *()> winAbout;
    std::function<QWidget *()> winNowaWersja;
    // Sheets of the main window, built afresh for each opening.
    std::function<QWidget *()> winPhrase;
    std::function<QWidget *()> winWiFi;
    std::function<QWidget *()> winModify;
    std::function<QWidget *()> winVariables;

    // sheet.ShowModal(parent): the sheet opens attached to the parent window;
    // every sheet of the program shows this one way.
    std::function<void(QWidget *sheet, QWidget *parent)> showModal = platform::showAsSheet;

    // winHelp.showPage(page)
    std::function<void(QWidget *help, const QString &page)> showPage;
    // winMain.odświeżWygląd
    std::function<void(QWidget *main)> odswiezWyglad;
    // winMain.myTextArea.Text := text, in its turn after what the user did
    // before it
    std::function<void(QWidget *main, const QString &text)> setMainText;
    // winMain.myTextArea.Text, read once what waits in the area has acted:
    // the text as it will stand, not the one shown while a text is built
    std::function<QString(QWidget *main)> mainText;
    // The text of a main window opened afresh, with nothing to undo, in its
    // turn.
    std::function<void(QWidget *main, const QString &text)> restoreMainText;
    // winNowaWersja.mode, lbInfo.Text and lbInfoBeta.Visible, in this order
    std::function<void(QWidget *notice, int mode, const QString &info, bool betaVisible)> setNotice;
};

// The window a seam accessor gives, or nullptr with the journal line
// "brak okna: " + name while that window is not part of the program yet.
QWidget *seamWindow(const std::function<QWidget *()> &accessor, const char *name);

// A window's help button: the help window shows the page, then comes forward.
void showHelpPage(const QString &page);

// The framework's window operations on any of our windows.
void Show(QWidget *window);
void Close(QWidget *window);

// Closes every open sheet (a window modal to the window it is attached to)
// the way its own close does, running its closing rules.
void closeSheets();

// The application's windows, front to back: WindowCount and Window(0).
int WindowCount();
QWidget *Window(int index);
