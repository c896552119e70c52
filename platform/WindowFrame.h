#pragma once
// The frame the window system draws around a top-level window.
#include <QMargins>

class QWidget;

namespace platform {

// The frame around the window: its own once the window system has told it,
// else that of another visible ordinary window of ours (the frames of one
// program look alike), else none.
QMargins frameMargins(const QWidget *window);

} // namespace platform
