#pragma once
// The one menu bar of the program: the File ("Plik"), Edit ("Edycja") and
// Help ("Pomoc") menus. Every window shows the same menus and actions in a
// menu-bar widget of its own; items are found only by their Name.
#include <QAction>
#include <QString>

#include <memory>
#include <vector>

class QMenu;
class QMenuBar;
class QTimer;
class QWidget;

// One entry of the menu bar: a menu title, an ordinary item or a separator.
class MenuItem : public QAction {
public:
    enum class Kind { Plain, Quit, Preferences, ApplicationMenu };

    MenuItem(Kind kind, QObject *parent);

    Kind kind() const { return m_kind; }

    // The identifier, unique in the whole bar (kept as the action's objectName).
    QString Name() const { return objectName(); }
    void setName(const QString &name) { setObjectName(name); }

    bool AutoEnabled() const { return m_autoEnabled; }
    void setAutoEnabled(bool on) { m_autoEnabled = on; }

    // The caption; "-" makes the item a separator.
    QString Text() const { return m_text; }
    void setText(const QString &text);

    bool Visible() const { return isVisible(); }
    void setVisible(bool on) { QAction::setVisible(on); }

    // "Cmd+" and one key, or empty for none; Cmd stands for Ctrl here.
    QString Shortcut() const { return m_shortcut; }
    void setShortcutText(const QString &shortcut);

    // Whether the item may be chosen now. Kept apart from the action's own
    // enabled state, so that the shortcut always reaches the dispatcher,
    // which refreshes the states first.
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    // The submenu of a menu title, else nullptr.
    QMenu *menu() const { return m_menu; }
    void setMenu(QMenu *menu) { m_menu = menu; }

    // Appends an item to this menu title (AddMenu on a menu).
    void AddMenu(MenuItem *item);
    const std::vector<MenuItem *> &children() const { return m_children; }

private:
    Kind m_kind;
    bool m_autoEnabled = false;
    bool m_enabled = true;
    QString m_text;
    QString m_shortcut;
    QMenu *m_menu = nullptr;
    std::vector<MenuItem *> m_children;
};

class MainMenuBar : public QObject {
public:
    // The implicit instance, built on first use and kept until the
    // application object goes.
    static MainMenuBar *instance();
    // Drops the implicit instance; runs when the application object goes.
    static void dropInstance();

    ~MainMenuBar() override;

    // Appends a menu title to the bar.
    void AddMenu(MenuItem *title);
    // The menu title of that Name, or nullptr.
    MenuItem *Child(const QString &name) const;
    // The item of that Name anywhere in the bar, or nullptr.
    MenuItem *Lookup(const QString &name) const;

    // The titles in bar order.
    const std::vector<MenuItem *> &menus() const { return m_titles; }
    // Every title and entry, each title followed by its entries.
    std::vector<MenuItem *> allItems() const;

    // A new menu-bar widget for one window, showing the shared menus; the
    // window also takes every action, so the shortcuts work in it. F10 opens
    // the first menu and Alt with a menu's first letter that menu, its first
    // enabled item chosen (a click on a title chooses none); the arrow keys
    // then go through the menus, and Escape closes the menu and gives
    // the keyboard back to the control that had it. While the bar holds the
    // keyboard with no menu open (after Alt alone), its chosen title shows
    // as the title of an open menu does.
    QMenuBar *createMenuBarWidget(QWidget *window) const;
    // From now on every ordinary window of the program shows the menu bar
    // as it opens, each in a bar widget of its own over the shared menus.
    static void showInWindows();
    // The item of that Name among the menus a window's bar widget shows, or
    // nullptr.
    static MenuItem *lookupShownIn(const QMenuBar *bar, const QString &name);

    // Sets every auto-enabled item enabled and lets the application correct
    // the rest; runs before a menu opens and before an item is carried out.
    void refreshEnabled();

private:
    MainMenuBar();
    void Untitled0();
    void Untitled1();
    void Untitled2();
    static void reachByKeyboard(QMenuBar *bar);
    MenuItem *addTitle(const QString &name, const QString &text);
    void addItem(const QString &menuName, MenuItem::Kind kind, const QString &name, const QString &text,
                 const QString &shortcut);
    void itemTriggered(MenuItem *item);
    // The items of an open menu enabled as their states say.
    static void showStates(const MenuItem *title);
    void watchEditTarget();

    std::vector<MenuItem *> m_titles;
    std::vector<std::unique_ptr<QMenu>> m_menuWidgets;
    // Closes a menu on Escape and gives the keyboard back.
    QObject *m_menuEscape = nullptr;
    // While a menu is open: what the Edit items act on tells when it starts
    // or stops waiting (m_targetWatch), and the open menu then shows the
    // states anew (m_targetChanged).
    QMetaObject::Connection m_targetWatch;
    QTimer *m_targetChanged = nullptr;
};

// Item accessors: the item of that Name in the application's menu bar, or
// nullptr when the bar has none. Without a menu bar they raise
// rt::NilObjectException.
MenuItem *PlikPreferencje();
MenuItem *PlikZamknijokno();
MenuItem *PlikOtwórzSpinaczriraza();
