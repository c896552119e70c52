#pragma once
// What the main text area draws in place of the characters it marks.
#include <QChar>
#include <QColor>
#include <QRectF>
#include <QTextBlock>

#include <functional>

class QFont;
class QPainter;

namespace textarea {

inline constexpr QChar kNoBreakSpace = u'\u00A0';
inline constexpr QChar kNonBreakingHyphen = u'\u2011';
// Both hard characters show as an open box, a line end as a return arrow;
// ordinary spaces stay blank.
inline constexpr QChar kHardMarker = u'\u2423';
inline constexpr QChar kLineEndMarker = u'\u21B5';

inline bool isHard(QChar c)
{
    return c == kNoBreakSpace || c == kNonBreakingHyphen;
}

// The markers' blue, the same in the light and the dark look.
inline QColor markerColor()
{
    return QColor(0, 0, 234);
}

// Paints the markers of the paragraphs from first on that reach into
// exposed, in font, each paragraph where geometryOf puts it in the view.
void paintMarkers(QPainter &painter, const QFont &font, QTextBlock first, const QRectF &exposed,
                  const std::function<QRectF(const QTextBlock &)> &geometryOf);

} // namespace textarea
