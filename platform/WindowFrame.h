#pragma once
// The frame the window system draws around a top-level window.
#include <QMargins>

#include <functional>
#include <optional>

class QWidget;

namespace platform {

// The frame around the window: its own once the window system has told it,
// else, under X11, the frame the window manager announces for it (asked for
// with _NET_REQUEST_FRAME_EXTENTS before the window first shows), else that
// of another visible ordinary window of ours (the frames of one program
// look much alike), else, under X11, kEstimatedFrame; on other display
// servers none.
QMargins frameMargins(const QWidget *window);

// Larger than the title bars and borders of the common window managers, so
// that a window placed with it keeps its title bar on the screen.
inline constexpr QMargins kEstimatedFrame{6, 40, 6, 6};

// Tests stand in for the window manager's announcement (nullopt: it
// announces nothing); an empty function restores the real one.
void setAnnouncedFrameForTesting(std::function<std::optional<QMargins>(const QWidget *)> announced);

} // namespace platform
