#include "toolHelp.h"

#include "app/Pictures.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QToolBar>

namespace {

platform::ToolbarButton *makeItem(platform::ToolbarButton *&slot, QObject *owner, const char *name,
                                  const QString &caption, int style, QPixmap (*picture)())
{
    slot = new platform::ToolbarButton(owner);
    slot->setName(QString::fromLatin1(name));
    slot->setCaption(caption);
    slot->setEnabled(true);
    slot->setButtonStyle(style);
    slot->setTooltip(QString());
    if (picture)
        slot->action()->setIcon(QIcon(picture()));
    return slot;
}

} // namespace

toolHelp::toolHelp()
{
    bar()->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar()->setIconSize(QSize(24, 24));
    Constructor();
}

void toolHelp::Constructor()
{
    AddButton(makeItem(toolHelpBack, this, "toolHelpBack", QStringLiteral("Wstecz"), kPushButton, &helpBack));
    AddButton(makeItem(toolHelpForward, this, "toolHelpForward", QStringLiteral("Dalej"), kPushButton, &helpForward));
    AddButton(makeItem(ToolItem3, this, "ToolItem3", QStringLiteral("Untitled"), kFlexibleSpace, nullptr));
    AddButton(makeItem(toolHelpHome, this, "toolHelpHome", QString::fromUtf16(u"Początek"), kPushButton, &helpHome));

    // The flexible space shows as a stretch that pushes home to the far end;
    // the item stays the toolbar's third, but is never a button to press.
    auto *stretch = new QWidget(bar());
    stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar()->insertWidget(ToolItem3->action(), stretch);
    bar()->removeAction(ToolItem3->action());

    // Tab reaches back, forward and home, and Alt with the left arrow, the
    // right arrow or Home presses them from anywhere in the window.
    reachByTab();
    toolHelpBack->action()->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    toolHelpForward->action()->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    toolHelpHome->action()->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
}
