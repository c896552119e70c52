#pragma once
// The one way our windows show a sheet: a dialog of its own window type,
// modal to the window it belongs to, dropped from the top of that window's
// content area (below its menu bar and toolbar), centred across it and
// fitted, as every window is, to the screen that holds that area
// (platform::screens).
#include <QRect>

class QWidget;

namespace platform {

// Shows the sheet on the parent's window. The first showing makes it a
// dialog owned by that window (title bar with a close button, and any
// further title-bar buttons the sheet chose itself), modal to it alone, and
// sizes and places it (sheetFrame); a sheet already shown only comes forward. Without a parent the
// sheet is shown as it is.
void showAsSheet(QWidget *sheet, QWidget *parent);

// Declares a window a sheet from its building on: a dialog, so it never
// takes the program's menu bar of its own.
void declareSheet(QWidget *sheet);

// Where a sheet's frame of frameSize goes and how large it is: narrowed
// (and lowered) to fit the available area, never below minimumFrameSize;
// its top at the top of the content area, centred across it, then moved as
// little as needed to lie within the available area (its top-left corner
// kept inside when it is still larger; an empty available area leaves it
// where it is, at its size).
// All rectangles in the same global coordinates.
QRect sheetFrame(const QRect &contentArea, const QSize &frameSize, const QSize &minimumFrameSize,
                 const QRect &available);

} // namespace platform
