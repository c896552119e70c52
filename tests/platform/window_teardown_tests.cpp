// A window deleted with the keyboard focus on one of its buttons. The
// toolkit deletes the widgets one by one, and the focused button tells of
// losing the focus while the window around it is half gone: nothing of ours
// may look at the window then. This is how a window closed while the
// program is busy goes: the close hides it, an activation that came meanwhile
// gives the hidden window's first button the focus, and the window is
// deleted with it.
#include "platform/Controls.h"
#include "platform/ListControls.h"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace platform;

// A window with a default push button, and the control the case gives the
// focus to; answers the button that takes the focus.
using Focused = std::function<QAbstractButton *(Window &)>;

QAbstractButton *pushButtonIn(Window &window, QWidget *parent, const QString &name)
{
    auto *button = new PushButton(parent);
    window.registerMember(name, button);
    button->setCaption(name);
    button->place(QRect(10, 40, 80, 20));
    return button->button();
}

struct Case {
    const char *name;
    Focused focus;
};

// clang-format off
const Case kCases[] = {
    {"push button", [](Window &w) { return pushButtonIn(w, w.content(), QStringLiteral("pbFocus")); }},
    {"push button inside a canvas", [](Window &w) {
        auto *canvas = new Canvas(w.content());
        w.registerMember(QStringLiteral("canBar"), canvas);
        canvas->place(QRect(0, 30, 200, 100));
        return pushButtonIn(w, canvas->widget(), QStringLiteral("pbInBar"));
    }},
    {"button of another class", [](Window &w) {
        auto *tool = new QToolButton(w.content());
        tool->setFocusPolicy(Qt::TabFocus);
        auto *button = new NativeButton(tool);
        w.registerMember(QStringLiteral("pbNative"), button);
        button->place(QRect(10, 40, 20, 20));
        return static_cast<QAbstractButton *>(tool);
    }},
    {"segment of a segmented button", [](Window &w) {
        auto *segments = new SegmentedButton(w.content());
        w.registerMember(QStringLiteral("sgPlusMinus"), segments);
        segments->place(QRect(10, 40, 60, 20));
        segments->AddSegment(QPixmap(), 30);
        segments->AddSegment(QPixmap(), 30);
        return static_cast<QAbstractButton *>(segments->SegmentAt(1).button());
    }},
    {"toolbar button", [](Window &w) {
        auto *toolbar = new Toolbar;
        w.setToolbar(toolbar);
        w.registerMember(QStringLiteral("toolBar"), toolbar);
        auto *item = new ToolbarButton;
        item->setCaption(QStringLiteral("Go"));
        toolbar->AddButton(item);
        toolbar->reachByTab();
        return qobject_cast<QAbstractButton *>(toolbar->bar()->widgetForAction(item->action()));
    }},
};
// clang-format on

TEST(WindowTeardown, AFocusedButtonGoesWithItsWindowWithoutAnythingOfOursLookingAtIt)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_unique<Window>();
        window->setContentSize(QSize(300, 200));
        QAbstractButton *defaultButton = pushButtonIn(*window, window->content(), QStringLiteral("pbOK"));
        static_cast<QPushButton *>(defaultButton)->setDefault(true);
        QAbstractButton *focused = c.focus(*window);
        ASSERT_NE(focused, nullptr);
        window->open();
        window->show();
        QApplication::setActiveWindow(window.get());
        focused->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), focused);
        // While the window is whole, Return's button is the one drawn as
        // the default: the focused push button, or none for another kind.
        EXPECT_FALSE(static_cast<QPushButton *>(defaultButton)->isDefault());
        if (auto *push = qobject_cast<QPushButton *>(focused)) {
            EXPECT_TRUE(push->isDefault());
        }

        // Closed: hidden, and given the focus again as an activation that
        // came meanwhile does.
        window->hide();
        QApplication::setActiveWindow(window.get());
        focused->setFocus(Qt::ActiveWindowFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), focused);

        const QPointer<QAbstractButton> gone(focused);
        window.reset();
        EXPECT_TRUE(gone.isNull());
        EXPECT_EQ(QApplication::focusWidget(), nullptr);
    }
}

} // namespace
