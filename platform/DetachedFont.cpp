#include "platform/DetachedFont.h"

namespace platform {

QFont detachedFont(const QFont &font)
{
    QFont own = font;
    // Only a change of a value parts a copy from the font it was copied
    // from; setting the value it already has is skipped. The kerning is
    // changed and put back, and with it the mark of the values set.
    const bool kerning = own.kerning();
    own.setKerning(!kerning);
    own.setKerning(kerning);
    own.setResolveMask(font.resolveMask());
    return own;
}

} // namespace platform
