#include "text_area/TextAreaMarkers.h"

#include "text_area/TextAreaChunks.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace textarea {

namespace {

// The first line of the layout that reaches down to y (layout coordinates).
int firstLineReaching(const QTextLayout *layout, qreal y)
{
    int low = 0, high = layout->lineCount();
    while (low < high) {
        const int middle = (low + high) / 2;
        const QTextLine line = layout->lineAt(middle);
        if (line.y() + line.height() < y)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

void paintMarkers(QPainter &painter, const QFont &font, QTextBlock first, const QRectF &exposed,
                  const std::function<QRectF(const QTextBlock &)> &geometryOf)
{
    painter.setPen(markerColor());
    painter.setFont(font);
    const QString hardMarker(kHardMarker);
    const QString lineEndMarker(kLineEndMarker);
    const qreal hardMarkerWidth = QFontMetricsF(font).horizontalAdvance(hardMarker);

    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const QRectF geometry = geometryOf(block);
        if (geometry.top() > exposed.bottom())
            break;
        if (!block.isVisible() || geometry.bottom() < exposed.top())
            continue;
        const QTextLayout *layout = block.layout();
        const QPointF origin = geometry.topLeft() + layout->position();
        const QString text = block.text();
        const int lines = layout->lineCount();
        // Only the exposed lines: one paragraph may run for thousands.
        for (int l = firstLineReaching(layout, exposed.top() - origin.y()); l < lines; ++l) {
            const QTextLine line = layout->lineAt(l);
            if (origin.y() + line.y() > exposed.bottom())
                break;
            const qreal baseline = origin.y() + line.y() + line.ascent();
            const int end = std::min<int>(line.textStart() + line.textLength(), int(text.size()));
            for (int i = line.textStart(); i < end; ++i) {
                if (!isHard(text.at(i)))
                    continue;
                // Centred on the character's own advance.
                const qreal centre = (line.cursorToX(i) + line.cursorToX(i + 1)) / 2;
                painter.drawText(QPointF(origin.x() + centre - hardMarkerWidth / 2, baseline), hardMarker);
            }
        }
        // Every paragraph but the last ends with a line feed; a chunk of a
        // long paragraph ends with a soft break, which is no character.
        if (block.next().isValid() && !isSoftBreak(block.next()) && lines > 0) {
            const QTextLine last = layout->lineAt(lines - 1);
            painter.drawText(QPointF(origin.x() + last.cursorToX(int(text.size())) + 1,
                                     origin.y() + last.y() + last.ascent()),
                             lineEndMarker);
        }
    }
}

} // namespace textarea
