#include "Sheet.h"

#include "platform/Controls.h"
#include "platform/WindowFrame.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform {

QRect sheetFrame(const QRect &contentArea, const QSize &frameSize, const QRect &available)
{
    int x = contentArea.left() + (contentArea.width() - frameSize.width()) / 2;
    int y = contentArea.top();
    x = std::max(available.left(), std::min(x, available.right() + 1 - frameSize.width()));
    y = std::max(available.top(), std::min(y, available.bottom() + 1 - frameSize.height()));
    return QRect(QPoint(x, y), frameSize);
}

void showAsSheet(QWidget *sheet, QWidget *parent)
{
    if (!sheet)
        return;
    if (parent && !sheet->isVisible()) {
        QWidget *owner = parent->window();
        // A title and a close button; further buttons only when the sheet
        // chose its title-bar buttons itself.
        Qt::WindowFlags hints = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (sheet->windowFlags().testFlag(Qt::CustomizeWindowHint))
            hints |= sheet->windowFlags() & ~Qt::WindowType_Mask;
        sheet->setParent(owner, Qt::Dialog | hints);
        sheet->setWindowModality(Qt::WindowModal);

        // Placed before it is shown: the position is then that of its frame.
        const auto *window = dynamic_cast<const Window *>(owner);
        const QWidget *area = window ? window->content() : owner;
        const QRect content(area->mapToGlobal(QPoint(0, 0)), area->size());
        const QMargins frame = frameMargins(sheet);
        const QSize frameSize = sheet->size().grownBy(frame);
        const QScreen *screen = owner->screen();
        const QRect available = screen ? screen->availableGeometry() : content;
        sheet->move(sheetFrame(content, frameSize, available).topLeft());
    }
    if (sheet->isMinimized())
        sheet->showNormal();
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

} // namespace platform
