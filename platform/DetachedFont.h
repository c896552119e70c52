#pragma once
// A font of its own for a document built on another thread.

#include <QFont>

namespace platform {

// A font equal to font, with the same values set, that shares no data with
// it. A copy of a font shares its data, and with it the font engines it was
// last drawn with: a document laid out on another thread with such a copy
// would change what the UI thread paints with.
QFont detachedFont(const QFont &font);

} // namespace platform
