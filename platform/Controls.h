#pragma once
// The control kinds our windows are built from: thin classes over Qt widgets
// with the properties and events the window code sets by name. A window owns
// its controls through Qt's parent chain and finds them again by name in its
// registry. Positions are given in the window's content coordinates (also for
// a control inside a parent) and follow the parent's size by the control's
// locked edges, in our own code: these windows use no Qt layouts.
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QAction;
class QCheckBox;
class QLabel;
class QMenuBar;
class QPainter;
class QPixmap;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolBar;

namespace platform {

class Window;

// ---- Events ------------------------------------------------------------------

// One event of a control: at most one handler, attached by the window after
// the control's settings are made. Raising an event without a handler does
// nothing and answers the result type's default.
template <typename Signature>
class Event;

template <typename R, typename... Args>
class Event<R(Args...)> {
public:
    using Handler = std::function<R(Args...)>;

    void attach(Handler handler) { m_handler = std::move(handler); }
    bool isAttached() const { return static_cast<bool>(m_handler); }
    R raise(Args... args) const
    {
        if (m_handler)
            return m_handler(args...);
        return R();
    }

private:
    Handler m_handler;
};

// ---- Fonts -------------------------------------------------------------------

// The program's own UI font, the same on every machine that has the family
// installed (scripts/install-deps): "System" for body text and titles,
// "SmallSystem" for the compact controls of side bars.
enum class FontRole { System, SmallSystem };
QString uiFontFamily();
int uiFontPixelSize(FontRole role);
// The font of the role; a size > 0 replaces the role's size (in pixels).
QFont uiFont(FontRole role, int pixelSize = 0, bool bold = false);

// ---- Members of a window ----------------------------------------------------------

// Anything a window registers under a name: controls, the toolbar, timers.
class Member : public QObject {
public:
    explicit Member(QObject *parent = nullptr) : QObject(parent) {}

    QString Name() const { return objectName(); }
    void setName(const QString &name) { setObjectName(name); }

    // Place in a control set; the smallest 32-bit integer marks none.
    std::int64_t Index() const { return m_index; }
    void setIndex(std::int64_t index) { m_index = index; }

    // The member's window is being torn down, all its widgets still whole:
    // from now on no event of the objects it watches reaches it, and no
    // signal of them reaches its handlers. The toolkit deletes the widgets
    // next, and a widget that goes with the keyboard focus tells of losing
    // it while the window around it is half gone: nothing of ours may look
    // at the window then.
    virtual void standDown();

protected:
    // Sees the object's events through eventFilter until the member stands down.
    void watch(QObject *watched);

private:
    std::int64_t m_index = -2147483648LL;
    std::vector<QPointer<QObject>> m_watched;
};

// Edges a control keeps its distance to when its parent is resized.
enum Lock : unsigned { LockLeft = 1, LockTop = 2, LockRight = 4, LockBottom = 8 };

// A control placed in a window's content area, over one Qt widget.
class Control : public Member {
public:
    // The control lives as long as its widget.
    explicit Control(QWidget *widget);

    QWidget *widget() const { return m_widget; }

    // Position and size in the window's content coordinates. Setting any of
    // them places the control anew and makes its current distances to the
    // parent's edges the ones its locked edges keep.
    int Left() const;
    int Top() const;
    int Width() const { return m_widget->width(); }
    int Height() const { return m_widget->height(); }
    void setLeft(int left);
    void setTop(int top);
    void setWidth(int width);
    void setHeight(int height);
    void place(const QRect &rectInWindow);
    // The properties every row of a window's control table gives: name,
    // place, locked edges, tab index, enabled and visible.
    void applyDesign(const QString &name, const QRect &rectInWindow, unsigned locks, int tabIndex, bool enabled,
                     bool visible);

    unsigned Locks() const { return m_locks; }
    void setLocks(unsigned locks);
    // Follows a resize of the parent by the locked edges.
    void followParent();

    // Place in the keyboard focus order among the controls of its parent.
    int TabIndex() const { return m_tabIndex; }
    void setTabIndex(int index) { m_tabIndex = index; }

    bool Enabled() const { return m_widget->isEnabled(); }
    void setEnabled(bool on) { m_widget->setEnabled(on); }
    bool Visible() const { return !m_widget->isHidden(); }
    void setVisible(bool on) { m_widget->setVisible(on); }
    // A transparent control paints no background of its own; any other
    // paints the window's background colour behind its content.
    bool Transparent() const { return !m_widget->autoFillBackground(); }
    void setTransparent(bool on);
    QFont font() const { return m_widget->font(); }
    void setFont(const QFont &font) { m_widget->setFont(font); }

    // The help tag shown while the pointer rests on the control; empty: none.
    // Shown in lines of about 45 characters, broken at ordinary spaces only;
    // apart from those breaks its text is kept exactly.
    QString Tooltip() const { return m_tooltip; }
    void setTooltip(const QString &text);

    // The control's parent control, or nullptr for one placed in the
    // window's content area. A control made inside another is told so by
    // the code that makes it.
    Control *parentControl() const { return m_parentControl; }
    void setParentControl(Control *parent) { m_parentControl = parent; }

    // The widgets by which the control stands in its window's keyboard
    // order: its own widget when Tab reaches it, else none. A control made of
    // several buttons names each of them.
    virtual std::vector<QWidget *> tabStops() const;

    // Also the signals of its own widget reach it no more.
    void standDown() override;

    Event<void(Control &)> Opening;

private:
    QPoint parentOrigin() const;
    void takeMargins();

    QWidget *m_widget;
    QPointer<Control> m_parentControl;
    unsigned m_locks = LockLeft | LockTop;
    int m_tabIndex = 0;
    QString m_tooltip;
    QMargins m_margins; // distances to the parent's left, top, right and bottom edges
};

// A multi-line text field over a QPlainTextEdit of the window's choice:
// plain text only, no border, a vertical scroll bar as needed, Tab moves the
// focus, fixed background and text colours whatever the palette, and a
// selection shown only while the field has the focus (or a menu is open
// over it).
class TextArea : public Control {
public:
    explicit TextArea(QPlainTextEdit *edit);
    QPlainTextEdit *edit() const { return m_edit; }

    void setBackgroundColor(const QColor &colour);
    void setTextColor(const QColor &colour);

    Event<void(TextArea &)> TextChanged;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSelectionWithoutFocus(bool shown);

    QPlainTextEdit *m_edit;
};

// A push button; it is never the window's default or cancel button. It
// takes the keyboard focus by Tab only: a click leaves it where it was.
// Focused, it is pressed by Space, Return and keypad Enter.
class PushButton : public Control {
public:
    explicit PushButton(QWidget *parent);
    QPushButton *button() const { return m_button; }

    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // The framework's button style code; kept, the look is the style's own.
    int ButtonStyle() const { return m_style; }
    void setButtonStyle(int style) { m_style = style; }

    Event<void(PushButton &)> Pressed;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *m_button;
    QString m_caption;
    int m_style = 0;
};

// A check box; ValueChanged is raised whenever its value changes, by the
// user or by code, and not when it is set to the value it has.
// Like a button, it takes the keyboard focus by Tab only.
class CheckBox : public Control {
public:
    explicit CheckBox(QWidget *parent);
    QCheckBox *box() const { return m_box; }

    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    bool Value() const;
    void setValue(bool ticked);

    Event<void(CheckBox &)> ValueChanged;

private:
    QCheckBox *m_box;
    QString m_caption;
};

// A one-line label of plain text that cannot be selected.
class Label : public Control {
public:
    explicit Label(QWidget *parent);
    QLabel *label() const { return m_label; }

    QString Text() const;
    void setText(const QString &text);
    void setTextColor(const QColor &colour);

private:
    QLabel *m_label;
};

// What a canvas's Paint handler draws with.
class Graphics {
public:
    Graphics(QPainter &painter, int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void setDrawingColor(const QColor &colour);
    void setPenSize(int size);
    // A line that covers both end points.
    void DrawLine(int x1, int y1, int x2, int y2);
    // The source rectangle of the picture, scaled into the destination one.
    void DrawPicture(const QPixmap &picture, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh);

private:
    QPainter &m_painter;
    int m_width;
    int m_height;
    QColor m_colour = Qt::black;
    int m_penSize = 1;
};

// A transparent area that its Paint handler draws and that hands its clicks
// to MouseDown; drags reach MouseDrag only after MouseDown answered true. It
// takes the keyboard focus only once made pressable. A left press that MouseDown answers false
// goes on to the window behind, as a press on the background (a window moved
// by its background keeps such presses from moving it with
// FullDrag::applyRectControlBlocker); other presses stay with the canvas.
class Canvas : public Control {
public:
    explicit Canvas(QWidget *parent);

    // Asks for a repaint.
    void Refresh();

    // Makes the canvas a button for the keyboard as well: it takes the focus
    // by Tab (a click leaves the focus where it was), shows a focus mark
    // while it has it, and Space, Return and Enter raise Pressed. Assistive
    // technology sees a button of that name, its help tag as description.
    void makePressable(const QString &accessibleName);
    Event<void(Canvas &)> Pressed;

    Event<void(Canvas &, Graphics &, const std::vector<QRect> &)> Paint;
    Event<bool(Canvas &, std::int64_t, std::int64_t)> MouseDown;
    Event<void(Canvas &, std::int64_t, std::int64_t)> MouseDrag;
};

// Whether the widget is that of a canvas made pressable: a button to the
// user, though no QAbstractButton.
bool isPressableCanvas(const QWidget *widget);

// A button of another class (such as the help button) seen as a control.
// Focused, it is pressed by Space, Return and keypad Enter, as a push button.
class NativeButton : public Control {
public:
    explicit NativeButton(QAbstractButton *button);
    QAbstractButton *button() const { return m_button; }

    Event<void(NativeButton &)> Pressed;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractButton *m_button;
};

// ---- Toolbar ---------------------------------------------------------------------

// One clickable button of a toolbar.
class ToolbarButton : public Member {
public:
    explicit ToolbarButton(QObject *parent = nullptr);
    QAction *action() const { return m_action; }

    QString Caption() const;
    void setCaption(const QString &caption);
    QString Tooltip() const;
    void setTooltip(const QString &text);
    bool Enabled() const;
    void setEnabled(bool on);
    int ButtonStyle() const { return m_style; }
    void setButtonStyle(int style) { m_style = style; }

private:
    QAction *m_action;
    QString m_tooltip;
    int m_style = 0;
};

// A window's toolbar. It stands in the window's toolbar area, above the
// content area, and cannot be moved, floated or closed by the user.
class Toolbar : public Member {
public:
    // The Qt toolbar is made without a parent; the window that takes it
    // (Window::setToolbar) owns it, and it owns this object.
    Toolbar();
    QToolBar *bar() const { return m_bar; }

    // Appends the button; the toolbar holds it from then on.
    void AddButton(ToolbarButton *button);
    int Count() const { return static_cast<int>(m_buttons.size()); }
    ToolbarButton *buttonAt(int index) const;

    bool Visible() const { return m_visible; }
    void setVisible(bool on);
    bool Enabled() const;
    void setEnabled(bool on);

    // Its buttons, those already added and those to come, become stops of
    // the window's Tab order, ahead of the content area's controls; a click
    // leaves the keyboard where it was, and Space, Return and keypad Enter
    // press the focused button.
    void reachByTab();
    // The buttons Tab reaches, in toolbar order; none unless reachByTab.
    std::vector<QWidget *> tabStops() const;

    // Also the presses of its buttons reach it no more.
    void standDown() override;

    Event<void(Toolbar &, ToolbarButton &)> Pressed;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeTabStop(ToolbarButton *button);

    QToolBar *m_bar;
    std::vector<ToolbarButton *> m_buttons;
    bool m_visible = true;
    bool m_reachedByTab = false;
};

// ---- Timer -----------------------------------------------------------------------

// A timer of a window: RunMode 0 off, 1 a single firing one Period after it
// is armed (then RunMode reads 0 again), 2 every Period. It runs while
// Enabled and RunMode is not 0, and holds its window only weakly.
class Timer : public Member {
public:
    explicit Timer(Window *window);

    int RunMode() const { return m_runMode; }
    void setRunMode(int mode);
    int Period() const { return m_period; }
    void setPeriod(int milliseconds);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool on);
    // The window while it exists; nullptr after it is gone.
    Window *window() const;
    bool isArmed() const;

    // It fires no more.
    void standDown() override;

    Event<void(Timer &)> Action;

private:
    void rearm();

    QTimer *m_timer;
    QPointer<Window> m_window;
    int m_runMode = 0;
    int m_period = 1000;
    bool m_enabled = true;
};

// Return or keypad Enter, without a modifier, on a focused button: it
// presses the button (once per key, whatever the key's repeat) and answers
// true; any other event answers false. Buttons of our own kinds take it
// themselves; a control that holds buttons of its own uses it for them.
// It also keeps the looks true to that: while such a button has the focus,
// it is the only push button drawn as the default one (a focused push
// button takes that look, a focused other button leaves it to none); when
// the focus goes elsewhere, the window's default button has it back.
bool pressByReturn(QAbstractButton *button, QEvent *event);

// Keys that no control of a dialog took: Return and Enter press ok, Escape
// presses cancel. Answers whether the key was one of them. A focused
// button takes Return and Enter first (pressByReturn): Anuluj cancels.
bool pressForDialogKey(const QKeyEvent *event, PushButton &ok, PushButton &cancel);

// ---- Window ----------------------------------------------------------------------

// A top-level window: a menu bar, a toolbar area and the content area, in
// which the controls stand. Sizes and limits given to it are those of the
// content area. Its controls are registered by name in creation order.
class Window : public QWidget {
public:
    Window();
    ~Window() override;

    QWidget *content() const { return m_content; }
    QSize contentSize() const { return m_content->size(); }
    // Resizes the window so that the content area gets this size (within its
    // limits) and moves the controls at once.
    void setContentSize(const QSize &size);
    void setContentLimits(const QSize &minimum, const QSize &maximum);
    // This content size becomes the window's only size: the user cannot change it.
    void setFixedContentSize(const QSize &size);
    void setBackgroundColor(const QColor &colour);

    // The window takes the menu bar and shows it above everything else.
    void setMenuBar(QMenuBar *bar);
    QMenuBar *menuBarWidget() const { return m_menuBar; }

    // Makes the program's menu bar for one window. Once set, every ordinary
    // window (not a dialog or sheet) takes a bar of its own from it as it
    // opens, and grows by the bar's height: its content keeps its size.
    using MenuBarMaker = std::function<QMenuBar *(QWidget *window)>;
    static void setMenuBarMaker(MenuBarMaker maker);
    // The toolbar stands between the menu bar and the content area while visible.
    void setToolbar(Toolbar *toolbar);

    // Registers a member under its name; a name can be registered only once.
    void registerMember(const QString &name, Member *member);
    // The member registered under the name, as the kind T. Raises
    // rt::NilObjectException when there is none and
    // rt::InvalidArgumentException when it is of another kind.
    template <typename T>
    T &find(const QString &name) const
    {
        Member *m = lookUp(name);
        auto *t = dynamic_cast<T *>(m);
        if (!t)
            wrongKind(name);
        return *t;
    }
    // The names in the order of registration.
    QStringList memberNames() const;

    // Raises the Opening event of each control in creation order, then the
    // window's own; sets the keyboard focus order from the TabIndex values
    // and stands every push button above the check boxes it touches, so it
    // shows whole and takes the presses on it.
    void open();
    bool isOpened() const { return m_opened; }

    // Moves every control by its locked edges to the present size.
    void relayout();
    // Places menu bar, toolbar and content area anew and recomputes the
    // window's limits; runs when the toolbar is shown or hidden.
    void chromeChanged();

protected:
    virtual void Event_Opening() {}
    void resizeEvent(QResizeEvent *event) override;

private:
    Member *lookUp(const QString &name) const;
    [[noreturn]] static void wrongKind(const QString &name);
    int chromeHeight() const;
    void updateLimits();
    void layoutChrome();
    void setFocusOrder();
    void raiseButtonsOverBoxes();

    QWidget *m_content;
    QMenuBar *m_menuBar = nullptr;
    Toolbar *m_toolbar = nullptr;
    QSize m_minimum{0, 0};
    QSize m_maximum{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    std::vector<std::pair<QString, QPointer<Member>>> m_members;
    bool m_opened = false;
};

} // namespace platform
