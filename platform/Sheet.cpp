/*
 * Places and shows sheets. showAsSheet reparents a sheet as a window-modal dialog of its owner and
 * measures the owner's content area in global coordinates. It then asks sheetFrame for a frame
 * rectangle fitted to the available area of the screen under that area's centre, and applies it
 * before showing. Only a first showing, while the sheet is hidden and has a parent, reparents and
 * places it; later calls only restore, raise and activate.
 */
#include "Sheet.h"

#include "platform/Controls.h"
#include "platform/Screens.h"
#include "platform/WindowFrame.h"

#include <QWidget>

#include <algorithm>

namespace platform {
namespace {

// The available area, in the toolkit's global coordinates, of the screen
// that holds the point; the first screen when none does.
QRect availableAreaAt(const QPoint &point)
{
    const Point offset = toolkitToDesktopOffset();
    // Screens are listed in desktop coordinates, so the point is shifted into them, and the found
    // area is shifted back by the same offset.
    const std::int64_t x = point.x() + offset.x, y = point.y() + offset.y;
    const std::vector<ScreenInfo> all = screens();
    if (all.empty())
        return QRect();
    ScreenInfo screen = all.front();
    for (const ScreenInfo &s : all) {
        if (s.left <= x && x < s.left + s.width && s.top <= y && y < s.top + s.height) {
            screen = s;
            break;
        }
    }
    return QRect(static_cast<int>(screen.availableLeft - offset.x), static_cast<int>(screen.availableTop - offset.y),
                 static_cast<int>(screen.availableWidth), static_cast<int>(screen.availableHeight));
}

} // namespace

QRect sheetFrame(const QRect &contentArea, const QSize &frameSize, const QSize &minimumFrameSize,
                 const QRect &available)
{
    if (available.isEmpty())
        return QRect(QPoint(contentArea.left() + (contentArea.width() - frameSize.width()) / 2, contentArea.top()),
                     frameSize);
    // Each side is the frame's own, reduced to the available one but not below the minimum: a
    // frame 800 wide, with 600 available and a minimum of 700, gives 700.
    const QSize size(std::min(frameSize.width(), std::max(minimumFrameSize.width(), available.width())),
                     std::min(frameSize.height(), std::max(minimumFrameSize.height(), available.height())));
    int x = contentArea.left() + (contentArea.width() - size.width()) / 2;
    int y = contentArea.top();
    // The right and bottom clamp comes first and the left and top one last, so an oversized frame
    // keeps its top-left corner inside: with available left 0 and right 599, width 700 and x 50, x
    // goes to -100 and then back to 0.
    x = std::max(available.left(), std::min(x, available.right() + 1 - size.width()));
    y = std::max(available.top(), std::min(y, available.bottom() + 1 - size.height()));
    return QRect(QPoint(x, y), size);
}

void declareSheet(QWidget *sheet)
{
    // Keeps every flag beyond the window type and replaces only the type with Dialog.
    sheet->setWindowFlags(Qt::Dialog | (sheet->windowFlags() & ~Qt::WindowType_Mask));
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
        const QRect placed = sheetFrame(content, sheet->size().grownBy(frame), sheet->minimumSize().grownBy(frame),
                                        availableAreaAt(content.center()));
        sheet->resize(placed.size().shrunkBy(frame));
        sheet->move(placed.topLeft());
    }
    if (sheet->isMinimized())
        sheet->showNormal();
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

} // namespace platform
