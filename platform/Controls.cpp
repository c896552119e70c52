/*
 * Wraps the toolkit's widgets as the program's controls and windows. Member watches objects
 * through event filters and stops watching when it stands down; Control keeps its widget's place
 * in window-content coordinates together with its locks and its margins to the parent, and follows
 * the parent when the window lays itself out. TextArea, PushButton, CheckBox, Label, Canvas,
 * NativeButton, Toolbar and Timer turn toolkit signals and events into their own raised events.
 * Window registers members by unique name, stacks its menu bar and toolbar above the content, and
 * on open builds the Tab chain before raising each control's Opening and then its own.
 * pressByReturn makes Return press the focused button and moves the default-button look to it.
 */
#include "Controls.h"

#include "platform/Exceptions.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// "&" is shown as itself, never as a keyboard mnemonic.
QString literalCaption(const QString &caption)
{
    // Each "&" is doubled, so "A&B" becomes "A&&B", which the toolkit draws as "A&B" with no
    // underlined key.
    QString s = caption;
    return s.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// A help tag in lines of about 45 characters, a comfortable reading width,
// broken only at ordinary spaces: a no-break space keeps its words on one
// line, and a word longer than a line stands on a line of its own.
QString tooltipHtml(const QString &text)
{
    constexpr qsizetype kLineLength = 45;
    QStringList lines;
    QString line;
    bool started = false;
    for (const QString &word : text.split(QLatin1Char(' '))) {
        // The 1 counts the joining space: a line of 40 characters and a 5-letter word give 46 >
        // 45, so the word starts a new line. The first word is always taken, however long, because
        // started is still false.
        if (started && line.size() + 1 + word.size() > kLineLength) {
            // Each line is escaped on its own, so a "<" in the text shows as itself and cannot
            // open markup or split the "<br>" joins.
            lines << line.toHtmlEscaped();
            line = word;
        } else {
            if (started)
                line += QLatin1Char(' ');
            line += word;
        }
        started = true;
    }
    // The last line is always added; setTooltip never calls this with empty text.
    lines << line.toHtmlEscaped();
    // Kept as broken here: the tip neither narrows nor widens the lines.
    return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) +
           QStringLiteral("</p>");
}

void setRoleColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette p = widget->palette();
    // Setting all three groups keeps the colour whether the window is active, inactive or
    // disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, role, colour);
    widget->setPalette(p);
}

} // namespace

// ---- Fonts -------------------------------------------------------------------

QString uiFontFamily()
{
    return QStringLiteral("Liberation Sans");
}

int uiFontPixelSize(FontRole role)
{
    // FontRole::System gets 13 pixels, every other role 12.
    return role == FontRole::System ? 13 : 12;
}

QFont uiFont(FontRole role, int pixelSize, bool bold)
{
    QFont f(uiFontFamily());
    f.setStyleHint(QFont::SansSerif);
    // A size of zero or less means the role's own size: uiFont(FontRole::System, 0, false) gives
    // 13 pixels.
    f.setPixelSize(pixelSize > 0 ? pixelSize : uiFontPixelSize(role));
    f.setBold(bold);
    return f;
}

// ---- Member ------------------------------------------------------------------

void Member::watch(QObject *watched)
{
    watched->installEventFilter(this);
    // Kept as a QPointer, so standDown skips an object that has already been deleted.
    m_watched.emplace_back(watched);
}

void Member::standDown()
{
    // The list is emptied first, so a second standDown finds nothing left to undo.
    for (const QPointer<QObject> &watched : std::exchange(m_watched, {})) {
        if (!watched)
            continue;
        watched->removeEventFilter(this);
        // Drops every connection from the watched object to this member, so its handlers raise
        // nothing afterwards.
        QObject::disconnect(watched, nullptr, this, nullptr);
    }
}

// ---- Control -----------------------------------------------------------------

Control::Control(QWidget *widget) : Member(widget), m_widget(widget) {}

void Control::standDown()
{
    Member::standDown();
    // Also cuts the widget's own signals to this control, such as a button's clicked, so nothing
    // is raised once the window is going.
    QObject::disconnect(m_widget, nullptr, this, nullptr);
}

QPoint Control::parentOrigin() const
{
    // Positions given to controls are in the window content's coordinates. For a control inside a
    // nested widget this is that widget's offset in the content: a parent at (10,20) and a widget
    // at x=5 give Left 15. Zero when the parent is the content itself, the widget sits in no
    // Window, or the parent lies outside the content.
    QWidget *parent = m_widget->parentWidget();
    auto *window = dynamic_cast<Window *>(m_widget->window());
    if (!parent || !window || parent == window->content() || !window->content()->isAncestorOf(parent))
        return {};
    return parent->mapTo(window->content(), QPoint(0, 0));
}

int Control::Left() const
{
    return m_widget->x() + parentOrigin().x();
}

int Control::Top() const
{
    return m_widget->y() + parentOrigin().y();
}

void Control::setLeft(int left)
{
    // Each setter rebuilds the rectangle from the other three values and goes through place, so
    // the margins are measured again.
    place(QRect(left, Top(), Width(), Height()));
}

void Control::setTop(int top)
{
    place(QRect(Left(), top, Width(), Height()));
}

void Control::setWidth(int width)
{
    place(QRect(Left(), Top(), width, Height()));
}

void Control::setHeight(int height)
{
    place(QRect(Left(), Top(), Width(), height));
}

void Control::applyDesign(const QString &name, const QRect &rectInWindow, unsigned locks, int tabIndex, bool enabled,
                          bool visible)
{
    // Place comes before the locks, and both measure margins, so the locks take effect against the
    // designed position.
    setName(name);
    place(rectInWindow);
    setLocks(locks);
    setTabIndex(tabIndex);
    setEnabled(enabled);
    setVisible(visible);
}

void Control::place(const QRect &rectInWindow)
{
    // Subtracting the parent's origin turns content coordinates into the parent's own before the
    // toolkit gets them.
    m_widget->setGeometry(rectInWindow.translated(-parentOrigin()));
    takeMargins();
}

void Control::setLocks(unsigned locks)
{
    m_locks = locks;
    takeMargins();
}

void Control::takeMargins()
{
    const QWidget *parent = m_widget->parentWidget();
    if (!parent)
        return;
    const QRect g = m_widget->geometry();
    // Distances to the parent's four edges: in a 400×300 parent, geometry (10,20,100,30) gives
    // left 10, top 20, right 290, bottom 250. Without a parent the old margins stay.
    m_margins = QMargins(g.x(), g.y(), parent->width() - (g.x() + g.width()), parent->height() - (g.y() + g.height()));
}

namespace {

// One axis of a control: locked on both edges it stretches, on the far edge
// only it moves with it, on the near edge only it stays.
void followAxis(int &pos, int &size, int before, int after, int extent, bool lockBefore, bool lockAfter)
{
    // With extent 500, before 10 and after 290 both locked, size becomes 200; std::max keeps it 0
    // when the parent is narrower than both margins together. With only the far edge locked and
    // size 100, pos becomes 500−290−100 = 110. With neither locked nothing changes.
    if (lockBefore && lockAfter) {
        pos = before;
        size = std::max(0, extent - before - after);
    } else if (lockAfter) {
        pos = extent - after - size;
    } else if (lockBefore) {
        pos = before;
    }
}

} // namespace

void Control::followParent()
{
    const QWidget *parent = m_widget->parentWidget();
    if (!parent)
        return;
    // The margins are not remeasured here, so every resize is measured against the margins of the
    // last place or setLocks, and shrinking then growing returns the control to where it was.
    const QRect g = m_widget->geometry();
    int x = g.x(), y = g.y(), w = g.width(), h = g.height();
    followAxis(x, w, m_margins.left(), m_margins.right(), parent->width(), m_locks & LockLeft, m_locks & LockRight);
    followAxis(y, h, m_margins.top(), m_margins.bottom(), parent->height(), m_locks & LockTop, m_locks & LockBottom);
    m_widget->setGeometry(x, y, w, h);
}

std::vector<QWidget *> Control::tabStops() const
{
    // A control that takes focus by Tab is one stop of its own; the others add none to the
    // window's chain.
    if (m_widget->focusPolicy() & Qt::TabFocus)
        return {m_widget};
    return {};
}

void Control::setTransparent(bool on)
{
    // Without automatic filling the parent's background shows through; turning it back on fills
    // with the Window role.
    m_widget->setAutoFillBackground(!on);
    if (!on)
        m_widget->setBackgroundRole(QPalette::Window);
}

void Control::setTooltip(const QString &text)
{
    // The plain text is kept for reading back and for assistive technology; only the shown tip
    // gets the line-broken markup, and empty text clears it.
    m_tooltip = text;
    m_widget->setToolTip(text.isEmpty() ? QString() : tooltipHtml(text));
    m_widget->setAccessibleDescription(text);
}

// ---- TextArea ----------------------------------------------------------------

TextArea::TextArea(QPlainTextEdit *edit) : Control(edit), m_edit(edit)
{
    edit->setFrameShape(QFrame::NoFrame);
    // No horizontal scroll bar is needed because lines wrap at the widget's width.
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves to the next control instead of typing a tab into the text.
    edit->setTabChangesFocus(true);
    edit->setReadOnly(false);
    // Starts with the selection hidden while unfocused; the filter switches it on focus changes.
    showSelectionWithoutFocus(false);
    // Watching the editor is what brings its focus events to eventFilter.
    watch(edit);
    QObject::connect(edit, &QPlainTextEdit::textChanged, this, [this] { TextChanged.raise(*this); });
}

void TextArea::setBackgroundColor(const QColor &colour)
{
    // The Base role is the colour behind the typed text.
    setRoleColour(m_edit, QPalette::Base, colour);
}

// Without the focus the field draws its selection in the inactive colours:
// see-through (the text keeping its own colour) to hide it, or the active
// ones while a menu of the program is open over the field, so that the
// selection a menu command acts on stays in sight.
void TextArea::showSelectionWithoutFocus(bool shown)
{
    QPalette p = m_edit->palette();
    if (shown) {
        p.setBrush(QPalette::Inactive, QPalette::Highlight, p.brush(QPalette::Active, QPalette::Highlight));
        p.setBrush(QPalette::Inactive, QPalette::HighlightedText, p.brush(QPalette::Active, QPalette::HighlightedText));
    } else {
        p.setBrush(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
        p.setBrush(QPalette::Inactive, QPalette::HighlightedText, QBrush());
    }
    m_edit->setPalette(p);
}

bool TextArea::eventFilter(QObject *watched, QEvent *event)
{
    // Gaining focus hides the inactive selection again (the focused field uses the active
    // colours); losing it shows the selection only when a popup menu took the focus.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        showSelectionWithoutFocus(event->type() == QEvent::FocusOut &&
                                  static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason);
    // Returning false lets every event go on to the editor unchanged.
    return false;
}

void TextArea::setTextColor(const QColor &colour)
{
    setRoleColour(m_edit, QPalette::Text, colour);
}

// ---- PushButton --------------------------------------------------------------

namespace {

// A push button that shows the keyboard focus also while it is drawn as the
// default button: the style draws that one's outline in the focus colour
// already, so the focus gets a ring of its own inside it.
class FocusMarkedButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPushButton::paintEvent(event);
        // The ring is drawn only for a default button that has the focus in a window where the
        // focus last moved by keyboard, so a button focused by a click gains no ring.
        if (!isDefault() || !hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange))
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel insets put the one-pixel line on pixel centres, inside the outline the
        // style draws for the default button.
        painter.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 2, 2);
    }
};

} // namespace

PushButton::PushButton(QWidget *parent) : Control(new FocusMarkedButton(parent))
{
    // The cast holds because the widget is the FocusMarkedButton made in the initializer.
    m_button = static_cast<QPushButton *>(widget());
    // A click leaves the keyboard focus where it was (the text being worked
    // on keeps it); Tab still reaches the button.
    m_button->setFocusPolicy(Qt::TabFocus);
    // Return and Escape press no button of ours.
    m_button->setAutoDefault(false);
    m_button->setDefault(false);
    // Watching lets pressByReturn see the button's focus and key events.
    watch(m_button);
    QObject::connect(m_button, &QPushButton::clicked, this, [this] { Pressed.raise(*this); });
}

bool PushButton::eventFilter(QObject *watched, QEvent *event)
{
    // True only for a Return or Enter press it handled, which the button then never sees.
    return watched == m_button && pressByReturn(m_button, event);
}

void PushButton::setCaption(const QString &caption)
{
    // The caption is kept as given; only the shown text has its "&" doubled.
    m_caption = caption;
    m_button->setText(literalCaption(caption));
}

// ---- CheckBox ----------------------------------------------------------------

CheckBox::CheckBox(QWidget *parent) : Control(new QCheckBox(parent))
{
    m_box = static_cast<QCheckBox *>(widget());
    // As a button: a click leaves the focus where it was, Tab reaches it.
    m_box->setFocusPolicy(Qt::TabFocus);
    // toggled fires only when the value changes, by a click or by setValue alike, so setValue with
    // the present value raises nothing and any other setValue raises ValueChanged.
    QObject::connect(m_box, &QCheckBox::toggled, this, [this] { ValueChanged.raise(*this); });
}

void CheckBox::setCaption(const QString &caption)
{
    m_caption = caption;
    m_box->setText(literalCaption(caption));
}

bool CheckBox::Value() const
{
    return m_box->isChecked();
}

void CheckBox::setValue(bool ticked)
{
    m_box->setChecked(ticked);
}

// ---- Label -------------------------------------------------------------------

Label::Label(QWidget *parent) : Control(new QLabel(parent))
{
    m_label = static_cast<QLabel *>(widget());
    // Plain text shows "<" and "&" literally; the label takes no clicks, no selection and no
    // focus.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    m_label->setFocusPolicy(Qt::NoFocus);
    m_label->setWordWrap(false);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QString Label::Text() const
{
    return m_label->text();
}

void Label::setText(const QString &text)
{
    m_label->setText(text);
}

void Label::setTextColor(const QColor &colour)
{
    setRoleColour(m_label, QPalette::WindowText, colour);
}

// ---- Canvas ------------------------------------------------------------------

Graphics::Graphics(QPainter &painter, int width, int height) : m_painter(painter), m_width(width), m_height(height) {}

void Graphics::setDrawingColor(const QColor &colour)
{
    m_colour = colour;
}

void Graphics::setPenSize(int size)
{
    // Zero or negative sizes become 1: setPenSize(0) draws with a one-pixel pen.
    m_penSize = std::max(1, size);
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2)
{
    // Antialiasing off keeps lines on whole pixels; the square cap carries the line half a pen
    // width past each end.
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setPen(QPen(m_colour, m_penSize, Qt::SolidLine, Qt::SquareCap));
    m_painter.drawLine(x1, y1, x2, y2);
}

void Graphics::DrawPicture(const QPixmap &picture, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
{
    // Smooth scaling for when the destination and source rectangles differ in size.
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter.drawPixmap(QRect(dx, dy, dw, dh), picture, QRect(sx, sy, sw, sh));
}

namespace {

class CanvasWidget : public QWidget {
public:
    explicit CanvasWidget(QWidget *parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }
    Canvas *canvas = nullptr;
    bool pressable = false;

    void press() { canvas->Pressed.raise(*canvas); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        // The handler gets the damaged rectangles so it may draw only what needs repainting.
        Graphics g(painter, width(), height());
        const QRegion region = event->region();
        const std::vector<QRect> rects(region.begin(), region.end());
        canvas->Paint.raise(*canvas, g, rects);
        // The focus ring is drawn after the handler's painting, so the handler cannot cover it.
        if (pressable && hasFocus()) {
            // The focus mark: a ring in the palette's selection colour,
            // which stands out on the light and the dark background alike.
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        const bool activates = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
        // A key other than Space, Return or Enter, any modifier beside the keypad one, or a canvas
        // that is not pressable goes to the default handling.
        if (!pressable || !activates || (event->modifiers() & ~Qt::KeypadModifier)) {
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        // A held key is taken but presses only once.
        if (!event->isAutoRepeat())
            press();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        // Presses of other mouse buttons are accepted and otherwise ignored.
        if (event->button() != Qt::LeftButton)
            return;
        const QPoint p = event->position().toPoint();
        // The MouseDown handler's answer decides whether the canvas owns the moves and release
        // that follow.
        m_dragging = canvas->MouseDown.raise(*canvas, p.x(), p.y());
        // A press the handler did not take goes on to the window behind,
        // which may move by its background (FullDrag).
        event->setAccepted(m_dragging);
    }
    // Only the moves and the release of a press the canvas took are its
    // own; the others go on to the window behind, as the press did.
    void mouseMoveEvent(QMouseEvent *event) override
    {
        event->setAccepted(m_dragging);
        if (m_dragging) {
            const QPoint p = event->position().toPoint();
            canvas->MouseDrag.raise(*canvas, p.x(), p.y());
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->setAccepted(m_dragging);
        // Cleared on release, so the next press starts undecided.
        m_dragging = false;
    }

private:
    bool m_dragging = false;
};

// What assistive technology sees of a canvas: a button it can press once the
// canvas is pressable, else a plain area.
class CanvasAccessible : public QAccessibleWidget {
public:
    explicit CanvasAccessible(CanvasWidget *widget) : QAccessibleWidget(widget) {}
    // The role follows pressable each time it is asked, so making a canvas pressable later changes
    // what assistive technology reports.
    QAccessible::Role role() const override { return canvas()->pressable ? QAccessible::Button : QAccessible::Client; }
    QStringList actionNames() const override
    {
        return canvas()->pressable ? QStringList{pressAction()} : QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        // The press action works only on an enabled pressable canvas; every other action goes to
        // the default handling.
        if (canvas()->pressable && name == pressAction() && widget()->isEnabled())
            canvas()->press();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    CanvasWidget *canvas() const { return static_cast<CanvasWidget *>(widget()); }
};

QAccessibleInterface *canvasAccessible(const QString &, QObject *object)
{
    auto *canvas = dynamic_cast<CanvasWidget *>(object);
    // Any other object gets nullptr, leaving it to the toolkit's own interfaces.
    return canvas ? new CanvasAccessible(canvas) : nullptr;
}

// A new canvas widget; what assistive technology sees of canvases is known
// before the first one is made, so that no canvas is ever seen otherwise.
CanvasWidget *makeCanvasWidget(QWidget *parent)
{
    // The static initializer runs once, when the first canvas is made, so the factory is installed
    // a single time.
    static const bool accessible = [] {
        QAccessible::installFactory(canvasAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    return new CanvasWidget(parent);
}

} // namespace

Canvas::Canvas(QWidget *parent) : Control(makeCanvasWidget(parent))
{
    // The widget's back pointer is set right after it is made, before anything can paint it.
    static_cast<CanvasWidget *>(widget())->canvas = this;
    // A canvas fills no background; what shows is what its Paint handler draws over the parent.
    setTransparent(true);
}

void Canvas::Refresh()
{
    // update only schedules a repaint; Paint is raised later from the event loop.
    widget()->update();
}

void Canvas::makePressable(const QString &accessibleName)
{
    auto *canvas = static_cast<CanvasWidget *>(widget());
    canvas->pressable = true;
    // Like the buttons, a pressable canvas is reached by Tab but a click does not focus it.
    canvas->setFocusPolicy(Qt::TabFocus);
    canvas->setAccessibleName(accessibleName);
}

bool isPressableCanvas(const QWidget *widget)
{
    // False for any widget that is not a canvas.
    const auto *canvas = dynamic_cast<const CanvasWidget *>(widget);
    return canvas && canvas->pressable;
}

// ---- NativeButton ------------------------------------------------------------

NativeButton::NativeButton(QAbstractButton *button) : Control(button), m_button(button)
{
    // Watching lets pressByReturn handle Return and the default-button look for this button as
    // well.
    watch(button);
    QObject::connect(button, &QAbstractButton::clicked, this, [this] { Pressed.raise(*this); });
}

bool NativeButton::eventFilter(QObject *watched, QEvent *event)
{
    return watched == m_button && pressByReturn(m_button, event);
}

// ---- Toolbar -----------------------------------------------------------------

ToolbarButton::ToolbarButton(QObject *parent) : Member(parent), m_action(new QAction(this)) {}

QString ToolbarButton::Caption() const
{
    return m_action->text();
}

void ToolbarButton::setCaption(const QString &caption)
{
    m_action->setText(caption);
}

QString ToolbarButton::Tooltip() const
{
    return m_tooltip;
}

void ToolbarButton::setTooltip(const QString &text)
{
    // The action keeps the plain text as its tip, without the line breaking of
    // Control::setTooltip.
    m_tooltip = text;
    m_action->setToolTip(text);
}

bool ToolbarButton::Enabled() const
{
    return m_action->isEnabled();
}

void ToolbarButton::setEnabled(bool on)
{
    m_action->setEnabled(on);
}

Toolbar::Toolbar() : m_bar(new QToolBar)
{
    // The Toolbar object is a child of its QToolBar, so it is deleted together with the bar.
    setParent(m_bar);
    m_bar->setMovable(false);
    m_bar->setFloatable(false);
    // Hiding the toggle action keeps the bar from being hidden through a context menu, which is
    // blocked as well.
    m_bar->toggleViewAction()->setVisible(false);
    m_bar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_bar->setFocusPolicy(Qt::NoFocus);
    QObject::connect(m_bar, &QToolBar::actionTriggered, this, [this](QAction *action) {
        // An action's parent is the ToolbarButton that made it; an action of any other owner
        // raises nothing.
        if (auto *button = dynamic_cast<ToolbarButton *>(action->parent()))
            Pressed.raise(*this, *button);
    });
}

void Toolbar::AddButton(ToolbarButton *button)
{
    // A null button throws rt::NilObjectException and nothing is added.
    if (!button)
        throw rt::NilObjectException("toolbar button is nil");
    // The toolbar takes ownership of the button.
    button->setParent(this);
    m_buttons.push_back(button);
    m_bar->addAction(button->action());
    // Buttons added after reachByTab become tab stops at once, so the two calls may come in either
    // order.
    if (m_reachedByTab)
        makeTabStop(button);
}

void Toolbar::reachByTab()
{
    m_reachedByTab = true;
    for (ToolbarButton *button : m_buttons)
        makeTabStop(button);
}

void Toolbar::makeTabStop(ToolbarButton *button)
{
    // The bar makes a widget for an action only once it is added; a widget that is not a button is
    // left as it is.
    if (auto *widget = qobject_cast<QAbstractButton *>(m_bar->widgetForAction(button->action()))) {
        widget->setFocusPolicy(Qt::TabFocus);
        watch(widget);
    }
}

std::vector<QWidget *> Toolbar::tabStops() const
{
    std::vector<QWidget *> stops;
    // Until reachByTab the toolbar adds nothing to the window's Tab chain.
    if (!m_reachedByTab)
        return stops;
    for (ToolbarButton *button : m_buttons)
        if (QWidget *widget = m_bar->widgetForAction(button->action()); widget && widget->focusPolicy() != Qt::NoFocus)
            stops.push_back(widget);
    return stops;
}

void Toolbar::standDown()
{
    Member::standDown();
    QObject::disconnect(m_bar, nullptr, this, nullptr);
}

bool Toolbar::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QAbstractButton *>(watched);
    // Only buttons sitting directly on this bar are handled.
    return button && button->parentWidget() == m_bar && pressByReturn(button, event);
}

ToolbarButton *Toolbar::buttonAt(int index) const
{
    // Valid indexes run from 0 to Count()−1; buttonAt(Count()) throws rt::OutOfBoundsException.
    if (index < 0 || index >= Count())
        throw rt::OutOfBoundsException("toolbar button index out of range");
    return m_buttons[static_cast<size_t>(index)];
}

void Toolbar::setVisible(bool on)
{
    // The wish is always stored; it reaches the bar only once the bar sits in a Window, otherwise
    // setToolbar applies it later.
    m_visible = on;
    if (auto *window = dynamic_cast<Window *>(m_bar->parentWidget())) {
        m_bar->setVisible(on);
        // The window refits its height and layout to the bar shown or hidden.
        window->chromeChanged();
    }
}

bool Toolbar::Enabled() const
{
    return m_bar->isEnabled();
}

void Toolbar::setEnabled(bool on)
{
    m_bar->setEnabled(on);
}

// ---- Timer -------------------------------------------------------------------

Timer::Timer(Window *window) : Member(window), m_timer(new QTimer(this)), m_window(window)
{
    QObject::connect(m_timer, &QTimer::timeout, this, [this] {
        // Run mode 1 fires once: it is set back to 0 and stopped before Action is raised, so a
        // handler that sets the mode again re-arms the timer.
        if (m_runMode == 1) {
            m_runMode = 0;
            m_timer->stop();
        }
        Action.raise(*this);
    });
}

void Timer::setRunMode(int mode)
{
    m_runMode = mode;
    // Each setter calls rearm, which restarts a running timer's countdown from zero.
    rearm();
}

void Timer::setPeriod(int milliseconds)
{
    // A negative period becomes 0.
    m_period = std::max(0, milliseconds);
    rearm();
}

void Timer::setEnabled(bool on)
{
    m_enabled = on;
    rearm();
}

Window *Timer::window() const
{
    return m_window.data();
}

bool Timer::isArmed() const
{
    return m_timer->isActive();
}

void Timer::standDown()
{
    Member::standDown();
    // Disabled as it stands down, so a later setter cannot start it again.
    m_enabled = false;
    m_timer->stop();
}

void Timer::rearm()
{
    // It runs only while enabled with a nonzero mode; mode 1 is single-shot, any other nonzero
    // mode repeats every period.
    if (m_enabled && m_runMode != 0) {
        m_timer->setSingleShot(m_runMode == 1);
        m_timer->start(m_period);
    } else {
        m_timer->stop();
    }
}

// ---- Window ------------------------------------------------------------------

namespace {

Window::MenuBarMaker &menuBarMaker()
{
    // One maker shared by every window of the program.
    static Window::MenuBarMaker maker;
    return maker;
}

} // namespace

void Window::setMenuBarMaker(MenuBarMaker maker)
{
    menuBarMaker() = std::move(maker);
}

Window::Window() : m_content(new QWidget(this))
{
    m_content->setObjectName(QStringLiteral("content"));
}

Window::~Window()
{
    // Its members stand down while every widget of the window is still
    // whole; the toolkit deletes the widgets after this.
    for (const auto &entry : m_members)
        if (entry.second)
            entry.second->standDown();
}

void Window::setContentSize(const QSize &size)
{
    // The chrome's height is added, so the content area gets exactly the size asked for.
    resize(size.width(), size.height() + chromeHeight());
    layoutChrome();
}

void Window::setFixedContentSize(const QSize &size)
{
    // Equal minimum and maximum fix the content's size.
    setContentLimits(size, size);
    setContentSize(size);
}

void Window::setContentLimits(const QSize &minimum, const QSize &maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    updateLimits();
    layoutChrome();
}

void Window::setBackgroundColor(const QColor &colour)
{
    setRoleColour(m_content, QPalette::Window, colour);
    // Without automatic filling the palette colour would not be painted.
    m_content->setAutoFillBackground(true);
}

void Window::setMenuBar(QMenuBar *bar)
{
    m_menuBar = bar;
    if (bar && bar->parentWidget() != this)
        bar->setParent(this);
    chromeChanged();
}

void Window::setToolbar(Toolbar *toolbar)
{
    m_toolbar = toolbar;
    if (toolbar) {
        toolbar->bar()->setParent(this);
        toolbar->bar()->setVisible(toolbar->Visible());
    }
    chromeChanged();
}

void Window::registerMember(const QString &name, Member *member)
{
    if (!member)
        throw rt::NilObjectException("cannot register a nil control as " + name.toStdString());
    for (const auto &entry : m_members)
        if (entry.first == name)
            throw rt::InvalidArgumentException("a control is already registered as " + name.toStdString());
    m_members.emplace_back(name, member);
}

Member *Window::lookUp(const QString &name) const
{
    for (const auto &entry : m_members)
        if (entry.first == name && entry.second)
            return entry.second.data();
    throw rt::NilObjectException("no control named " + name.toStdString());
}

void Window::wrongKind(const QString &name)
{
    // Always throws; it is the failure path for a name found with the wrong kind.
    throw rt::InvalidArgumentException("the control named " + name.toStdString() + " is of another kind");
}

QStringList Window::memberNames() const
{
    QStringList names;
    for (const auto &entry : m_members)
        names << entry.first;
    return names;
}

void Window::open()
{
    // Opening runs once; later calls return at once.
    if (m_opened)
        return;
    m_opened = true;
    // Dialogs and sheets show no menu bar of their own.
    if (!m_menuBar && windowType() == Qt::Window && menuBarMaker())
        setMenuBar(menuBarMaker()(this));
    setFocusOrder();
    raiseButtonsOverBoxes();
    // Each control's Opening is raised in registration order, after the Tab chain and stacking are
    // settled, and the window's own Event_Opening comes last.
    for (const auto &entry : m_members)
        if (auto *control = dynamic_cast<Control *>(entry.second.data()))
            control->Opening.raise(*control);
    Event_Opening();
}

void Window::relayout()
{
    for (const auto &entry : m_members)
        if (auto *control = dynamic_cast<Control *>(entry.second.data()))
            control->followParent();
}

void Window::chromeChanged()
{
    // The content size is read before the limits change, so showing a toolbar grows the window
    // rather than shrinking the content.
    const QSize content = contentSize();
    updateLimits();
    resize(content.width(), content.height() + chromeHeight());
    layoutChrome();
}

void Window::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChrome();
}

int Window::chromeHeight() const
{
    int h = 0;
    // A native menu bar takes no room inside the window.
    if (m_menuBar && !m_menuBar->isNativeMenuBar())
        h += m_menuBar->sizeHint().height();
    if (m_toolbar && m_toolbar->Visible())
        h += m_toolbar->bar()->sizeHint().height();
    return h;
}

void Window::updateLimits()
{
    const int chrome = chromeHeight();
    setMinimumSize(m_minimum.width(), m_minimum.height() + chrome);
    // The minimum keeps a maximum height of QWIDGETSIZE_MAX from overflowing when the chrome is
    // added, so an unlimited height stays unlimited.
    setMaximumSize(m_maximum.width(), std::min(QWIDGETSIZE_MAX, m_maximum.height() + chrome));
}

void Window::layoutChrome()
{
    int y = 0;
    if (m_menuBar && !m_menuBar->isNativeMenuBar()) {
        const int h = m_menuBar->sizeHint().height();
        m_menuBar->setGeometry(0, y, width(), h);
        y += h;
    }
    if (m_toolbar && m_toolbar->Visible()) {
        const int h = m_toolbar->bar()->sizeHint().height();
        m_toolbar->bar()->setGeometry(0, y, width(), h);
        y += h;
    }
    // The content gets what remains below the menu bar and toolbar, never a negative height.
    m_content->setGeometry(0, y, width(), std::max(0, height() - y));
    // Every control then follows the content's new size by its locks.
    relayout();
}

void Window::setFocusOrder()
{
    std::vector<Control *> controls;
    for (const auto &entry : m_members)
        if (auto *control = dynamic_cast<Control *>(entry.second.data()))
            controls.push_back(control);

    // Depth first: the controls of one parent by TabIndex (ties in creation
    // order), each followed by its own children.
    std::vector<QWidget *> chain = m_toolbar ? m_toolbar->tabStops() : std::vector<QWidget *>();
    std::function<void(const Control *)> visit = [&](const Control *parent) {
        std::vector<Control *> level;
        for (Control *c : controls)
            if (c->parentControl() == parent)
                level.push_back(c);
        // A stable sort keeps creation order among equal TabIndex values: A (2), B (1), C (1),
        // made in that order, give B, C, A.
        std::stable_sort(level.begin(), level.end(),
                         [](const Control *a, const Control *b) { return a->TabIndex() < b->TabIndex(); });
        for (Control *c : level) {
            for (QWidget *stop : c->tabStops())
                chain.push_back(stop);
            visit(c);
        }
    };
    visit(nullptr);
    // Chains each stop to the next; the toolbar's stops, when it has any, come first.
    for (size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void Window::raiseButtonsOverBoxes()
{
    std::vector<const CheckBox *> boxes;
    for (const auto &entry : m_members)
        if (const auto *box = dynamic_cast<const CheckBox *>(entry.second.data()))
            boxes.push_back(box);
    for (const auto &entry : m_members) {
        const auto *button = dynamic_cast<const PushButton *>(entry.second.data());
        if (!button)
            continue;
        // A push button overlapping a checkbox of the same parent is raised above it, so clicks in
        // the overlap reach the button.
        const QRect place(button->Left(), button->Top(), button->Width(), button->Height());
        for (const CheckBox *box : boxes) {
            if (box->widget()->parentWidget() == button->widget()->parentWidget() &&
                place.intersects(QRect(box->Left(), box->Top(), box->Width(), box->Height()))) {
                button->widget()->raise();
                // One overlap is enough; the remaining boxes are not checked.
                break;
            }
        }
    }
}

namespace {

// A push button whose default look a focused button holds for now.
constexpr char kDefaultLent[] = "spinaczDefaultLent";
// A push button that looks like the default one only while it is focused.
constexpr char kDefaultByFocus[] = "spinaczDefaultByFocus";

// The push buttons of the window, not those of another window inside it.
QList<QPushButton *> pushButtonsOf(QWidget *window)
{
    QList<QPushButton *> buttons;
    // findChildren also returns buttons of windows nested inside; the window() check keeps only
    // this window's own.
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->window() == window)
            buttons << button;
    return buttons;
}

// Return presses the focused button, so while a button has the focus no
// other push button looks like the one Return presses, and a focused push
// button takes that look itself. Once the focus leaves it for anything
// else, the window's default button has its look back. A menu or list that
// pops up over the button changes nothing.
void showWhatReturnPresses(QAbstractButton *button, const QEvent *event)
{
    // Only real focus moves count; a popup taking the focus leaves the look unchanged.
    if ((event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut) ||
        static_cast<const QFocusEvent *>(event)->reason() == Qt::PopupFocusReason)
        return;
    auto *push = qobject_cast<QPushButton *>(button);
    const QList<QPushButton *> buttons = pushButtonsOf(button->window());
    if (event->type() == QEvent::FocusIn) {
        for (QPushButton *other : buttons) {
            // The default look is lent away and marked, so it can be given back on focus out.
            if (other != button && other->isDefault()) {
                other->setDefault(false);
                other->setProperty(kDefaultLent, true);
            }
        }
        // The button may be a toolbar or native button that is not a push button; then others only
        // lose the look.
        if (push && !push->isDefault()) {
            push->setDefault(true);
            push->setProperty(kDefaultByFocus, true);
        }
        return;
    }
    // Focus out undoes only a look this code gave, then gives back every lent one.
    if (push && push->property(kDefaultByFocus).toBool()) {
        push->setProperty(kDefaultByFocus, QVariant());
        push->setDefault(false);
    }
    for (QPushButton *other : buttons) {
        if (other->property(kDefaultLent).toBool()) {
            other->setProperty(kDefaultLent, QVariant());
            other->setDefault(true);
        }
    }
}

} // namespace

bool pressByReturn(QAbstractButton *button, QEvent *event)
{
    // Runs for every event the filters pass here, so the look follows focus even when no key is
    // pressed.
    showWhatReturnPresses(button, event);
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // Only Return or Enter with no modifier but the keypad one: Shift+Return passes on.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // A key held down presses once: its repeats would reach whatever the
    // press opened.
    if (!key->isAutoRepeat() && button->isEnabled())
        button->click();
    // True even for a repeat or a disabled button, so the key is consumed and goes nowhere else.
    return true;
}

bool pressForDialogKey(const QKeyEvent *event, PushButton &ok, PushButton &cancel)
{
    // Return and Enter click ok, Escape clicks cancel; any other key returns false for the caller
    // to handle.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ok.button()->click();
        return true;
    case Qt::Key_Escape:
        cancel.button()->click();
        return true;
    default:
        return false;
    }
}

} // namespace platform
