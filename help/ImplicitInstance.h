#pragma once
// The single shared instance of a window class: built, opened and shown when
// there is none. The slot is cleared when the window closes, so a closed
// window counts as gone at once; the window deletes itself.
#include <QPointer>

namespace helpwin {

template <typename W>
W *implicitInstance(QPointer<W> &slot)
{
    if (!slot) {
        auto *w = new W;
        w->setAttribute(Qt::WA_DeleteOnClose);
        slot = w;
        w->open();
        w->show();
    }
    return slot.data();
}

} // namespace helpwin
