// The help pages name controls and menu items in bold. Each such name must be
// a caption the program really shows: a control's caption or text, a menu or
// menu item, a toolbar item or a list's column heading, gathered from every
// window as the program builds it. A control renamed without its page fails
// here.
#include "help_support.h"

#include "app/MainMenuBar.h"
#include "app/ShellWindows.h"
#include "editors/EditorsModule.h"
#include "editors/RuleListSheet.h"
#include "main_window/MainWindowModule.h"
#include "settings/prefs.h"
#include "settings_windows/SettingsWindowsModule.h"
#include "update/HttpConnection.h"
#include "update/HttpConnection_p.h"
#include "update/UpdateModule.h"
#include "update/winNowaWersjaSheet.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// A caption as the pages write it: no-break spaces as spaces, runs of blanks
// as one, no mnemonic marks ("&&" stands for one "&").
QString plain(QString text, bool mnemonics)
{
    if (mnemonics) {
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    }
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text.simplified();
}

void addWidgetCaptions(QWidget *window, QSet<QString> &captions)
{
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets << window;
    for (QWidget *w : widgets) {
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            captions << plain(button->text(), true);
        if (auto *label = qobject_cast<QLabel *>(w))
            captions << plain(label->text(), false);
        if (auto *group = qobject_cast<QGroupBox *>(w))
            captions << plain(group->title(), true);
        if (auto *menu = qobject_cast<QMenu *>(w))
            captions << plain(menu->title(), true);
        if (auto *tree = qobject_cast<QTreeWidget *>(w)) {
            for (int c = 0; c < tree->columnCount(); ++c)
                captions << plain(tree->headerItem()->text(c), false);
        }
        for (QAction *action : w->actions())
            captions << plain(action->text(), true);
    }
    for (QAction *action : window->findChildren<QAction *>())
        captions << plain(action->text(), true);
}

// The runs of bold text in a page, headings aside.
QStringList boldNames(const QString &html)
{
    QTextDocument page;
    page.setHtml(html);
    QStringList names;
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0)
            continue;
        QString run;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().fontWeight() >= QFont::Bold) {
                run += fragment.text();
                continue;
            }
            if (!run.isEmpty())
                names << plain(run, false);
            run.clear();
        }
        if (!run.isEmpty())
            names << plain(run, false);
    }
    return names;
}

class PageCaptionsTest : public HelpTest {
protected:
    void SetUp() override
    {
        HelpTest::SetUp();
        mainwindow::join(app);
        editors::join(app);
        settingswindows::join(app);
        update::join(app);
        prefs::g = prefs::Model{};
        // The version-info sheet asks for its page; nothing leaves this machine.
        update::setBaseAddressForTesting(QUrl(QStringLiteral("http://127.0.0.1:9/")));
    }
    void TearDown() override
    {
        HelpTest::TearDown();
        update::setBaseAddressForTesting(QUrl());
    }

    // Every window of the program, opened as the program opens it.
    QSet<QString> programCaptions()
    {
        const std::function<QWidget *()> accessors[] = {
            app.windows.winMain,  app.windows.winPrefs,      app.windows.winHelp,
            app.windows.winAbout, app.windows.winNowaWersja, app.windows.winPhrase,
            app.windows.winWiFi,  app.windows.winModify,     app.windows.winVariables,
        };
        for (const auto &accessor : accessors) {
            EXPECT_TRUE(accessor) << "a window module did not join";
            if (accessor)
                Show(accessor());
        }
        Show(winNowaWersjaSheet::instance());

        QSet<QString> captions;
        for (QWidget *window : QApplication::topLevelWidgets())
            addWidgetCaptions(window, captions);
        for (MenuItem *item : MainMenuBar::instance()->allItems())
            captions << plain(item->Text(), false);
        captions.remove(QString());
        return captions;
    }
};

TEST_F(PageCaptionsTest, EveryNameInBoldIsACaptionOfTheProgram)
{
    const QSet<QString> captions = programCaptions();
    ASSERT_TRUE(captions.contains(QStringLiteral("Dodaj twarde spacje")));
    ASSERT_TRUE(captions.contains(QStringLiteral("Zaznacz wszystko")));

    for (const char *key : {"Hello", "window", "prefs", "phrases", "wifi", "var", "replace"}) {
        const QString name = QStringLiteral("quickhelp_%1.html").arg(QLatin1String(key));
        QFile file(kResources + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QStringList named = boldNames(QString::fromUtf8(file.readAll()));
        EXPECT_FALSE(named.isEmpty()) << name.toStdString() << " names no control";
        for (const QString &caption : named)
            EXPECT_TRUE(captions.contains(caption))
                << name.toStdString() << " names \"" << caption.toStdString() << "\" (" << codePoints(caption)
                << "), which no window or menu shows";
    }
}

// The pages of the three lists name the row their "+" adds in quotes,
// character for character as the program adds it (a term's plain hyphen
// included).
TEST_F(PageCaptionsTest, ListPagesNameTheRowThePlusAddsAsTheProgramAddsIt)
{
    const std::pair<std::function<QWidget *()>, const char *> lists[] = {
        {app.windows.winPhrase, "phrases"}, {app.windows.winWiFi, "wifi"}, {app.windows.winModify, "replace"}};
    for (const auto &[accessor, key] : lists) {
        SCOPED_TRACE(key);
        auto *sheet = dynamic_cast<RuleListSheet *>(accessor());
        ASSERT_TRUE(sheet);
        sheet->sbAddRemove().SegmentAt(0).button()->click();
        platform::ListBox &list = sheet->listBox();
        list.CommitOpenEdit();
        const QString added = list.CellTextAt(list.LastRowIndex(), 0);
        sheet->close();

        QFile file(kResources + QStringLiteral("/quickhelp_%1.html").arg(QLatin1String(key)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QTextDocument page;
        page.setHtml(QString::fromUtf8(file.readAll()));
        const QString quoted = QStringLiteral("\u201E%1\u201D").arg(added);
        EXPECT_TRUE(page.toPlainText().contains(quoted)) << codePoints(quoted);
    }
}

// The check itself: a renamed caption is caught, headings and plain text are
// not taken for names.
TEST(PageCaptionsReading, BoldRunsOutsideHeadings)
{
    const QStringList names = boldNames(
        QStringLiteral("<h2>Okno <b>główne</b></h2><p>Zaznacz <b>Po zmiennych i&nbsp;tagach</b>, potem "
                       "<b>Edycja</b> › <b>Kopiuj</b>.</p>"));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Po zmiennych i tagach"), QStringLiteral("Edycja"),
                                  QStringLiteral("Kopiuj")}));
    EXPECT_EQ(plain(QStringLiteral("Do łączenia używaj tagu &&nbsp;"), true),
              QStringLiteral("Do łączenia używaj tagu &nbsp;"));
}

} // namespace
