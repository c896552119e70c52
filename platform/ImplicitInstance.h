#pragma once
// The single shared instance of a window class: the open window, or a new one
// built and opened (and shown, when asked) when none is open. The pointer
// loses a window as soon as it closes, so a closed window counts as gone at
// once; the window deletes itself. A window that fails to build or open is
// never kept.
#include <QPointer>
#include <QWidget>

#include <memory>

namespace platform {

template <typename W>
W *implicitInstance(QPointer<W> &slot, bool showNew = false)
{
    bool gone = !slot;
    if constexpr (requires(const W &w) { w.isClosed(); })
        gone = gone || slot->isClosed();
    if (gone) {
        auto window = std::make_unique<W>();
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Known while it opens, so that its own opening finds it; a failure
        // deletes it and the pointer forgets it.
        slot = window.get();
        window->open();
        if (showNew)
            window->show();
        window.release();
    }
    return slot.data();
}

} // namespace platform
