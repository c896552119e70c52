#include "MainMenuBar.h"

#include "Desktop.h"
#include "platform/Controls.h"
#include "platform/EditInTurn.h"
#include "platform/EditWords.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

namespace {

MainMenuBar *g_instance = nullptr;

const QString kSeparator = QStringLiteral("-");

// The control that had the focus last, other than a menu or the menu bar:
// while a menu is open (or the bar is worked by keys) the Edit items act
// where the user was working.
QPointer<QWidget> g_lastFocus;

bool isMenu(const QWidget *w)
{
    return qobject_cast<const QMenu *>(w) || qobject_cast<const QMenuBar *>(w);
}

void followFocus()
{
    static const bool following = [] {
        if (!qApp)
            return false;
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *, QWidget *now) {
            if (now && !isMenu(now))
                g_lastFocus = now;
        });
        return true;
    }();
    Q_UNUSED(following);
}

QWidget *focusedControl()
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && !isMenu(focus))
        return focus;
    // Only a control of the active window: another window's never counts.
    QWidget *last = g_lastFocus.data();
    const QWidget *active = QApplication::activeWindow();
    return last && last->isVisible() && (!active || last->window() == active) ? last : nullptr;
}

// A menu bar that shows when it holds the keyboard. Alt pressed alone (or
// an arrow key while the bar is worked by keys) leaves the keyboard in the
// bar with a title chosen and no menu open; the desktop's style marks a
// title only while its menu is open, so the bar would take the next keys
// with nothing to show for it. Here the chosen title is drawn as the title
// of an open menu is, as GTK's menu bars do.
class KeyboardMenuBar : public QMenuBar {
public:
    using QMenuBar::QMenuBar;

    // Whether the bar holds the keyboard with no menu open.
    bool holdsTheKeyboard() const
    {
        QAction *title = activeAction();
        return hasFocus() && title && !(title->menu() && title->menu()->isVisible());
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QMenuBar::paintEvent(event);
        if (!holdsTheKeyboard())
            return;
        QAction *title = activeAction();
        QStyleOptionMenuItem option;
        initStyleOption(&option, title);
        option.rect = actionGeometry(title);
        option.state |= QStyle::State_Selected | QStyle::State_Sunken | QStyle::State_HasFocus;
        QPainter painter(this);
        painter.setClipRegion(event->region());
        style()->drawControl(QStyle::CE_MenuBarItem, &option, &painter, this);
    }

    // The chosen title changes without telling a subclass: drawn afresh as
    // the keyboard comes and goes and as the keys move it.
    void focusInEvent(QFocusEvent *event) override
    {
        QMenuBar::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QMenuBar::focusOutEvent(event);
        update();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        QMenuBar::keyPressEvent(event);
        update();
    }
};

// Escape in a menu of the bar closes it and gives the keyboard back to the
// control that had it, as GTK programs do. The toolkit's own Escape leaves
// the keyboard in the bar instead, where what is typed next goes nowhere
// and Return opens the menu again.
class MenuEscape : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        auto *menu = qobject_cast<QMenu *>(watched);
        if (!menu || key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        desktop::guarded("MenuEscape", [menu] {
            menu->hide();
            giveTheKeyboardBack();
        });
        return true;
    }

private:
    static void giveTheKeyboardBack()
    {
        // Closing the menu hands the focus back to the window's own control,
        // unless the bar had taken it (its keys, Alt alone) before the menu
        // opened.
        auto *bar = qobject_cast<QMenuBar *>(QApplication::focusWidget());
        if (!bar)
            return;
        QWidget *last = g_lastFocus.data();
        if (last && last->isVisible() && last->isEnabled() && last->window() == bar->window())
            last->setFocus(Qt::PopupFocusReason);
        else
            bar->clearFocus();
    }
};

// The first item of the open menu that can be chosen now, or nullptr.
QAction *firstEnabledItem(const QMenu *menu)
{
    for (QAction *item : menu->actions())
        if (!item->isSeparator() && item->isVisible() && item->isEnabled())
            return item;
    return nullptr;
}

bool isTextControl(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QTextEdit *>(w);
}

// What the Edit items act on: the focused text control; where the focus is
// on a control that has no text (a button, a box), the text area of the
// same window, when that window has one (the main window). Nullptr: none.
QWidget *editTarget()
{
    QWidget *focus = focusedControl();
    if (isTextControl(focus))
        return focus;
    QWidget *window = focus ? focus->window() : QApplication::activeWindow();
    if (!window)
        return nullptr;
    // The kit's controls are plain objects to the toolkit's own casts.
    QWidget *area = nullptr;
    for (QObject *child : window->findChildren<QObject *>()) {
        if (const auto *text = dynamic_cast<const platform::TextArea *>(child)) {
            if (area)
                return nullptr; // more than one: none is the window's own
            area = text->edit();
        }
    }
    return area;
}

bool isEditCommand(const QString &name)
{
    return name == u"EditUndo" || name == u"EditCut" || name == u"EditCopy" || name == u"EditPaste" ||
           name == u"EditClear" || name == u"EditSelectAll";
}

// The control, when its Edit commands wait their turn while it is busy; it
// then tells what they will find in their turn, and when it is busy.
const platform::EditInTurn *inTurn(const QWidget *target)
{
    return dynamic_cast<const platform::EditInTurn *>(target);
}

// Whether the Edit item can act on the text control now: a read-only one is
// copied from and selected in, never changed; Cut, Copy and Usuń need a
// selection, Zaznacz wszystko some text, Cofnij a step to take back. Paste
// stays open to any editable control: what the clipboard holds belongs to
// another program, which is never waited for before a menu opens.
bool canRunEditItem(const QString &name, const QWidget *target)
{
    if (!target || !target->isEnabled())
        return false;
    const bool changesText = name == u"EditUndo" || name == u"EditCut" || name == u"EditPaste" || name == u"EditClear";
    if (changesText && target->property("readOnly").toBool())
        return false;
    bool hasSelection = false, hasText = false, canUndo = false;
    if (const auto *line = qobject_cast<const QLineEdit *>(target)) {
        hasSelection = line->hasSelectedText();
        hasText = !line->text().isEmpty();
        canUndo = line->isUndoAvailable();
    } else if (const platform::EditInTurn *waiting = inTurn(target)) {
        // A control whose commands wait their turn (the main window's text
        // area): as they will find it then.
        hasSelection = waiting->selectionInTurn();
        hasText = waiting->textInTurn();
        canUndo = waiting->undoInTurn();
    } else if (const auto *plain = qobject_cast<const QPlainTextEdit *>(target)) {
        hasSelection = plain->textCursor().hasSelection();
        hasText = !plain->document()->isEmpty();
        canUndo = plain->isUndoRedoEnabled() && plain->document()->isUndoAvailable();
    } else if (const auto *rich = qobject_cast<const QTextEdit *>(target)) {
        hasSelection = rich->textCursor().hasSelection();
        hasText = !rich->document()->isEmpty();
        canUndo = rich->isUndoRedoEnabled() && rich->document()->isUndoAvailable();
    } else {
        return false;
    }
    if (name == u"EditUndo")
        return canUndo;
    if (name == u"EditCut" || name == u"EditCopy" || name == u"EditClear")
        return hasSelection;
    if (name == u"EditPaste")
        return true;
    if (name == u"EditSelectAll")
        return hasText;
    return false;
}

// Carries out the Edit item on its text control. A command for the text
// area of a window whose focus is elsewhere gives that area the focus, so
// that what it did (a selection above all) shows.
bool runEditItem(const QString &name)
{
    QWidget *target = editTarget();
    if (!canRunEditItem(name, target))
        return false;
    if (!target->hasFocus() && target->window() == QApplication::activeWindow())
        target->setFocus(Qt::OtherFocusReason);
    if (name == u"EditClear") {
        // A control with a command of its own for it (the main window's text
        // area, where the command may wait its turn) is given it that way.
        if (auto *waiting = dynamic_cast<platform::EditInTurn *>(target)) {
            waiting->removeSelectedText();
            return true;
        }
        if (auto *line = qobject_cast<QLineEdit *>(target)) {
            line->del();
            return true;
        }
        if (auto *edit = qobject_cast<QPlainTextEdit *>(target)) {
            edit->textCursor().removeSelectedText();
            return true;
        }
        if (auto *edit = qobject_cast<QTextEdit *>(target)) {
            edit->textCursor().removeSelectedText();
            return true;
        }
        return false;
    }
    static const QHash<QString, const char *> editSlots = {
        {QStringLiteral("EditUndo"), "undo"},           {QStringLiteral("EditCut"), "cut"},
        {QStringLiteral("EditCopy"), "copy"},           {QStringLiteral("EditPaste"), "paste"},
        {QStringLiteral("EditSelectAll"), "selectAll"},
    };
    const auto it = editSlots.constFind(name);
    return it != editSlots.constEnd() && QMetaObject::invokeMethod(target, it.value());
}

} // namespace

MenuItem::MenuItem(Kind kind, QObject *parent) : QAction(parent), m_kind(kind)
{
    switch (kind) {
    case Kind::Quit:
        setMenuRole(QAction::QuitRole);
        break;
    case Kind::Preferences:
        setMenuRole(QAction::PreferencesRole);
        break;
    case Kind::ApplicationMenu:
        setMenuRole(QAction::ApplicationSpecificRole);
        break;
    case Kind::Plain:
        setMenuRole(QAction::NoRole);
        break;
    }
    setShortcutContext(Qt::ApplicationShortcut);
}

void MenuItem::setText(const QString &text)
{
    m_text = text;
    setSeparator(text == kSeparator);
    QAction::setText(text == kSeparator ? QString() : text);
    if (m_menu)
        m_menu->setTitle(text);
}

void MenuItem::setShortcutText(const QString &shortcut)
{
    m_shortcut = shortcut;
    static const QString cmd = QStringLiteral("Cmd+");
    if (shortcut.startsWith(cmd))
        setShortcut(QKeySequence(QStringLiteral("Ctrl+") + shortcut.mid(cmd.size()), QKeySequence::PortableText));
    else
        setShortcut(QKeySequence());
}

void MenuItem::AddMenu(MenuItem *item)
{
    if (!m_menu)
        throw rt::NilObjectException("menu item " + Name().toStdString() + " is not a menu");
    item->setParent(this);
    m_children.push_back(item);
    m_menu->addAction(item);
}

MainMenuBar *MainMenuBar::instance()
{
    if (!g_instance) {
        // Stored only once built completely: a failed build leaves none.
        auto bar = std::unique_ptr<MainMenuBar>(new MainMenuBar());
        g_instance = bar.release();
        static const bool dropWithApplication = [] {
            qAddPostRoutine(&MainMenuBar::dropInstance);
            return true;
        }();
        Q_UNUSED(dropWithApplication);
    }
    return g_instance;
}

void MainMenuBar::dropInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

MainMenuBar::MainMenuBar()
{
    followFocus();
    Untitled0();
    Untitled1();
    Untitled2();
}

MainMenuBar::~MainMenuBar()
{
    // The menus go before the items they show.
    m_menuWidgets.clear();
}

void MainMenuBar::AddMenu(MenuItem *title)
{
    title->setParent(this);
    m_titles.push_back(title);
}

MenuItem *MainMenuBar::Child(const QString &name) const
{
    for (MenuItem *title : m_titles)
        if (title->Name() == name)
            return title;
    return nullptr;
}

MenuItem *MainMenuBar::Lookup(const QString &name) const
{
    for (MenuItem *item : allItems())
        if (item->Name() == name)
            return item;
    return nullptr;
}

std::vector<MenuItem *> MainMenuBar::allItems() const
{
    std::vector<MenuItem *> all;
    for (MenuItem *title : m_titles) {
        all.push_back(title);
        all.insert(all.end(), title->children().begin(), title->children().end());
    }
    return all;
}

QMenuBar *MainMenuBar::createMenuBarWidget(QWidget *window) const
{
    auto *bar = new KeyboardMenuBar(window);
    for (MenuItem *title : m_titles)
        bar->addMenu(title->menu());
    if (window) {
        for (MenuItem *item : allItems())
            if (!item->menu() && !item->isSeparator())
                window->addAction(item);
    }
    reachByKeyboard(bar);
    return bar;
}

void MainMenuBar::reachByKeyboard(QMenuBar *bar)
{
    // F10 opens the first menu, as on other Linux desktops; once a menu is
    // open, the arrow keys go through its items (up, down) and to the next
    // menus (left, right), Return chooses, Escape closes. A menu opened from
    // the keyboard has its first enabled item chosen, as the toolkit's own
    // bar does for its keys: Return acts on that item, Down goes to the next.
    const auto open = [bar](QAction *title) {
        desktop::guarded("MenuBarKeyboard", [bar, title] {
            if (!bar->isVisible() || !title || !title->isEnabled())
                return;
            bar->setActiveAction(title);
            QMenu *menu = title->menu();
            if (menu && menu->isVisible())
                menu->setActiveAction(firstEnabledItem(menu));
        });
    };
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), bar);
    f10->setContext(Qt::WindowShortcut);
    QObject::connect(f10, &QShortcut::activated, bar, [bar, open] {
        const QList<QAction *> menus = bar->actions();
        if (!menus.isEmpty())
            open(menus.first());
    });
    // The captions have no marked letters: Alt and a menu's first letter
    // opens it (the first of them when two share it; the arrow keys reach
    // the next), and the letter is not typed where the focus is.
    QSet<QChar> taken;
    for (QAction *menu : bar->actions()) {
        const QString caption = menu->text();
        if (caption.isEmpty() || taken.contains(caption.at(0).toLower()))
            continue;
        const QChar letter = caption.at(0).toLower();
        taken.insert(letter);
        const QKeySequence keys(QStringLiteral("Alt+") + letter.toUpper());
        if (keys.isEmpty())
            continue;
        auto *shortcut = new QShortcut(keys, bar);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, bar, [menu, open] { open(menu); });
    }
}

void MainMenuBar::showInWindows()
{
    platform::Window::setMenuBarMaker([](QWidget *window) { return instance()->createMenuBarWidget(window); });
}

MenuItem *MainMenuBar::lookupShownIn(const QMenuBar *bar, const QString &name)
{
    if (!bar || !g_instance)
        return nullptr;
    const QList<QAction *> shown = bar->actions();
    for (MenuItem *title : g_instance->m_titles) {
        if (!shown.contains(title->menu()->menuAction()))
            continue;
        if (title->Name() == name)
            return title;
        for (MenuItem *item : title->children())
            if (item->Name() == name)
                return item;
    }
    return nullptr;
}

void MainMenuBar::refreshEnabled()
{
    // The Edit items as the control they act on allows; the application
    // corrects the rest.
    QWidget *target = editTarget();
    for (MenuItem *item : allItems()) {
        if (isEditCommand(item->Name()))
            item->setEnabled(canRunEditItem(item->Name(), target));
        else if (item->AutoEnabled())
            item->setEnabled(true);
    }
    desktop::menuBarSelected();
}

MenuItem *MainMenuBar::addTitle(const QString &name, const QString &text)
{
    auto menu = std::make_unique<QMenu>();
    auto *title = new MenuItem(MenuItem::Kind::Plain, this);
    title->setMenu(menu.get());
    title->setName(name);
    title->setAutoEnabled(true);
    title->setText(text);
    title->setVisible(true);
    title->setShortcutText(QString());
    AddMenu(title);
    QMenu *shown = menu.get();
    m_menuWidgets.push_back(std::move(menu));
    if (!m_menuEscape)
        m_menuEscape = new MenuEscape(this);
    shown->installEventFilter(m_menuEscape);
    // The states shown while the menu is open are the corrected ones; when
    // it closes every action takes shortcuts again, which are checked at
    // dispatch.
    QObject::connect(shown, &QMenu::aboutToShow, this, [this, title] {
        desktop::guarded("MenuBarSelected", [this, title] {
            refreshEnabled();
            showStates(title);
            watchEditTarget();
        });
    });
    QObject::connect(shown, &QMenu::aboutToHide, this, [this, title] {
        QObject::disconnect(m_targetWatch);
        for (MenuItem *item : title->children())
            item->QAction::setEnabled(true);
    });
    return title;
}

void MainMenuBar::showStates(const MenuItem *title)
{
    for (MenuItem *item : title->children())
        item->QAction::setEnabled(item->Enabled());
}

void MainMenuBar::watchEditTarget()
{
    // A control that stops or starts waiting while its menu is open changes
    // what the Edit items can do: the open menu shows it at once.
    QObject::disconnect(m_targetWatch);
    auto *target = dynamic_cast<platform::EditInTurn *>(editTarget());
    if (!target)
        return;
    if (!m_targetChanged) {
        m_targetChanged = new QTimer(this);
        m_targetChanged->setSingleShot(true);
        m_targetChanged->setInterval(0);
        QObject::connect(m_targetChanged, &QTimer::timeout, this, [this] {
            desktop::guarded("MenuBarSelected", [this] {
                refreshEnabled();
                for (MenuItem *title : m_titles)
                    if (title->menu()->isVisible())
                        showStates(title);
            });
        });
    }
    m_targetWatch = target->whenBusyChanges(m_targetChanged, [timer = m_targetChanged] { timer->start(); });
}

void MainMenuBar::addItem(const QString &menuName, MenuItem::Kind kind, const QString &name, const QString &text,
                          const QString &shortcut)
{
    auto item = std::make_unique<MenuItem>(kind, nullptr);
    item->setName(name);
    item->setAutoEnabled(true);
    item->setText(text);
    item->setVisible(true);
    if (text != kSeparator)
        item->setShortcutText(shortcut);
    MenuItem *menu = Child(menuName);
    if (!menu)
        throw rt::NilObjectException("menu " + menuName.toStdString() + " is missing");
    MenuItem *raw = item.release();
    menu->AddMenu(raw);
    QObject::connect(raw, &QAction::triggered, this, [this, raw] { itemTriggered(raw); });
}

void MainMenuBar::itemTriggered(MenuItem *item)
{
    desktop::guarded("menu", [this, item] {
        refreshEnabled();
        if (!item->Enabled())
            return;
        const QString name = item->Name();
        if (const desktop::MenuHandler *handler = desktop::menuHandler(name)) {
            if ((*handler)())
                return;
        }
        if (item->kind() == MenuItem::Kind::Quit)
            desktop::requestQuit(desktop::QuitBy::User);
        else if (name.startsWith(u"Edit"))
            runEditItem(name);
    });
}

// File menu.
void MainMenuBar::Untitled0()
{
    using K = MenuItem::Kind;
    const QString m = QStringLiteral("FileMenu");
    addTitle(m, QStringLiteral("Plik"));
    addItem(m, K::ApplicationMenu, QStringLiteral("PlikSpinaczriraza\u2026"), QStringLiteral("Spinacz riraza\u2026"),
            QString());
    addItem(m, K::ApplicationMenu, QStringLiteral("UntitledSeparator3"), kSeparator, QString());
    addItem(m, K::Plain, QStringLiteral("PlikOtwórzSpinaczriraza"), QStringLiteral("Otwórz Spinacz riraza"),
            QStringLiteral("Cmd+1"));
    addItem(m, K::Plain, QStringLiteral("UntitledSeparator"), kSeparator, QString());
    addItem(m, K::Plain, QStringLiteral("PlikZamknijokno"), QStringLiteral("Zamknij okno"), QStringLiteral("Cmd+W"));
    addItem(m, K::Plain, QStringLiteral("UntitledSeparator0"), kSeparator, QString());
    addItem(m, K::Preferences, QStringLiteral("PlikPreferencje"), QStringLiteral("Preferencje\u2026"),
            QStringLiteral("Cmd+,"));
    addItem(m, K::Plain, QStringLiteral("UntitledSeparator1"), kSeparator, QString());
    addItem(m, K::Plain, QStringLiteral("PlikWyzerujustawienia\u2026"),
            QStringLiteral("Wyzeruj wszystkie ustawienia\u2026"), QString());
    // Quit stands last, apart from the rest, where neither a slip of the
    // pointer nor a key too many reaches it.
    addItem(m, K::Plain, QStringLiteral("UntitledSeparator4"), kSeparator, QString());
    addItem(m, K::Quit, QStringLiteral("PlikZakończSpinaczriraza"), QStringLiteral("Zakończ Spinacz riraza"),
            QStringLiteral("Cmd+Q"));
}

// Edit menu.
void MainMenuBar::Untitled1()
{
    using K = MenuItem::Kind;
    const QString m = QStringLiteral("EditMenu");
    addTitle(m, QStringLiteral("Edycja"));
    addItem(m, K::Plain, QStringLiteral("EditUndo"), platform::editwords::undo(), QStringLiteral("Cmd+Z"));
    addItem(m, K::Plain, QStringLiteral("EditSeparator1"), kSeparator, QString());
    addItem(m, K::Plain, QStringLiteral("EditCut"), platform::editwords::cut(), QStringLiteral("Cmd+X"));
    addItem(m, K::Plain, QStringLiteral("EditCopy"), platform::editwords::copy(), QStringLiteral("Cmd+C"));
    addItem(m, K::Plain, QStringLiteral("EditPaste"), platform::editwords::paste(), QStringLiteral("Cmd+V"));
    addItem(m, K::Plain, QStringLiteral("EditClear"), platform::editwords::clear(), QString());
    addItem(m, K::Plain, QStringLiteral("EditSeparator2"), kSeparator, QString());
    addItem(m, K::Plain, QStringLiteral("EditSelectAll"), platform::editwords::selectAll(), QStringLiteral("Cmd+A"));
}

// Help menu.
void MainMenuBar::Untitled2()
{
    using K = MenuItem::Kind;
    const QString m = QStringLiteral("PomocMenu");
    addTitle(m, QStringLiteral("Pomoc"));
    addItem(m, K::Plain, QStringLiteral("PomocPomocRovoveririraza"), QStringLiteral("Pomoc Rovoveri riraza"),
            QString());
    addItem(m, K::ApplicationMenu, QStringLiteral("PomocWyślijuwagio\u00A0Spinaczuriraza"),
            QStringLiteral("Wyślij uwagi o\u00A0Spinaczu riraza"), QString());
    addItem(m, K::ApplicationMenu, QStringLiteral("PomocSprawdźczyjestnowawersja"),
            QStringLiteral("Sprawdź, czy jest nowa wersja"), QString());
    addItem(m, K::ApplicationMenu, QStringLiteral("UntitledSeparator2"), kSeparator, QString());
}

namespace {

MenuItem *lookupInAppBar(const char *name)
{
    // The application's menu bar is the implicit instance once start-up has
    // installed it.
    if (!g_instance)
        throw rt::NilObjectException("the application has no menu bar");
    return g_instance->Lookup(QString::fromUtf8(name));
}

} // namespace

MenuItem *PlikPreferencje()
{
    return lookupInAppBar("PlikPreferencje");
}

MenuItem *PlikZamknijokno()
{
    return lookupInAppBar("PlikZamknijokno");
}

MenuItem *PlikOtwórzSpinaczriraza()
{
    return lookupInAppBar("PlikOtwórzSpinaczriraza");
}
