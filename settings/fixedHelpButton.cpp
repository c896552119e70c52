/*
 * Builds the fixed 24-pixel round "?" help button, which draws itself from the current palette and
 * turns each click into a helpPressed signal that carries the button itself. F1 in the button's
 * window goes through click(), so it takes the same path as a mouse click. HelpButton wraps a new
 * fixedHelpButton as a NativeButton control and hands it back through a cast. IsEventImplemented
 * answers from a fixed set of event names.
 */
#include "fixedHelpButton.h"
#include "platform/EventQuery.h"

#include <QKeySequence>
#include <QPainter>
#include <QShortcut>

fixedHelpButton::fixedHelpButton(QWidget *parent) : QAbstractButton(parent)
{
    // Whatever size a layout asks for, the button stays 24 x 24 at its place.
    setFixedSize(kSide, kSide);
    setText(QString());
    setAccessibleName(QStringLiteral("Pomoc"));
    setFocusPolicy(Qt::TabFocus);
    // clicked carries only the checked state; the lambda sends the button itself instead.
    connect(this, &QAbstractButton::clicked, this, [this] { emit helpPressed(this); });
    // F1 anywhere in the button's window presses it, as help opens in other
    // programs; not while the button is hidden or disabled.
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setContext(Qt::WindowShortcut);
    // F1 is routed to click() rather than to helpPressed, so it goes through the same clicked
    // connection as the mouse.
    connect(f1, &QShortcut::activated, this, &QAbstractButton::click);
}

QSize fixedHelpButton::sizeHint() const
{
    return QSize(kSide, kSide);
}

void fixedHelpButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    // The 1.5-pixel inset keeps the 1-pixel pen inside the widget: the circle spans 1.5 to 22.5,
    // and its stroke reaches from 1.0 to 23.0.
    const QRectF circle = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);

    p.setPen(QPen(hasFocus() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid), 1.0));
    p.setBrush(isDown() ? pal.color(QPalette::Button).darker(120) : pal.color(QPalette::Button));
    p.drawEllipse(circle);

    QFont f = font();
    f.setBold(true);
    // Integer arithmetic: 24 * 2 / 3 gives a 16-pixel "?".
    f.setPixelSize(kSide * 2 / 3);
    p.setFont(f);
    p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(circle, Qt::AlignCenter, QStringLiteral("?"));
}

HelpButton::HelpButton(QWidget *parent) : NativeButton(new fixedHelpButton(parent)) {}

fixedHelpButton *HelpButton::helpButton() const
{
    // The cast relies on the constructor always handing NativeButton a fixedHelpButton.
    return static_cast<fixedHelpButton *>(button());
}

bool fixedHelpButton::IsEventImplemented(const QString &name) const
{
    static constexpr platform::HandledEvents events{"fixedHelpButton", "Opening Action"};
    return events.contains(name);
}
