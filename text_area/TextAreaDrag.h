#pragma once
// What a drag out of the main text area offers. Under X11 the toolkit hands
// a dragged text to the program that takes the drop in one request, and a
// request larger than the server takes ends our connection, and the program
// with it: measured with Qt 6.4 on Xvfb (maximum request 4,194,303 words, as
// Xorg's), a Qt program taking the drop got 16,777,150 bytes whole, and
// 16,777,189 broke the connection. A drag offers other programs at most kMaxDragOutBytes of
// UTF-8, well under that; a larger selection is copied instead (the
// clipboard hands it over in parts). A drag inside the area moves it all the
// same.
#include <QString>

class QMimeData;

namespace textarea {

inline constexpr qsizetype kMaxDragOutBytes = 16'000'000;

// The size of the text in UTF-8, as a drag offers it.
qsizetype utf8Size(const QString &text);

// The data a drag of the text carries: the text for everyone, or, past
// kMaxDragOutBytes, data that offers other programs no format at all and
// keeps the text for a drop in the area.
QMimeData *dragData(const QString &text);

// The text a drop or paste brings, the text kept by a drag too large to
// offer included.
QString droppedText(const QMimeData *source);
// Whether the data is that of a drag too large to offer.
bool isHeldDrag(const QMimeData *source);

} // namespace textarea
