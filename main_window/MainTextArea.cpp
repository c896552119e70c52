#include "main_window/MainTextArea.h"

#include "main_window/TextAreaHighlighter.h"
#include "main_window/TextAreaLayout.h"
#include "main_window/TextAreaMarkers.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>

namespace {

QString withLineFeeds(QString text)
{
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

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

// The area's own document, laid out by TextAreaLayout.
QTextDocument *laidOutDocument(QAbstractScrollArea *area)
{
    auto *document = new QTextDocument(area);
    document->setDocumentLayout(new TextAreaLayout(document, area->viewport()));
    return document;
}

} // namespace

MainTextArea::MainTextArea(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setDocument(laidOutDocument(this));
    m_highlighter = new TextAreaHighlighter(document());
}

MainTextArea::~MainTextArea() = default;

QString MainTextArea::text() const
{
    // toPlainText() would turn every hard space into an ordinary one.
    return withLineFeeds(document()->toRawText());
}

void MainTextArea::setText(const QString &text)
{
    // A text taller than the area brings the vertical scroll bar, and the
    // narrower lines it leaves lay the whole text out a second time. Shown
    // before the text goes in, the bar spares that. The height is guessed
    // from the paragraphs and an average letter; a wrong guess costs only
    // the second layout it was meant to spare.
    const bool barFirst = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                          !verticalScrollBar()->isVisible() && probablyTallerThanArea(text);
    if (barFirst)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
    if (barFirst) {
        // The first screenful laid out now, at the width the bar leaves:
        // then the bar knows the text is taller than the area and stays.
        qreal height = 0;
        for (QTextBlock block = document()->firstBlock(); block.isValid() && height <= viewport()->height();
             block = block.next())
            height += blockBoundingRect(block).height();
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

bool MainTextArea::probablyTallerThanArea(const QString &text) const
{
    const QFontMetricsF metrics(font());
    const qreal width = std::max(1, viewport()->width());
    const qreal lines = qreal(text.count(u'\n') + 1) + qreal(text.size()) * metrics.averageCharWidth() / width;
    return lines * metrics.lineSpacing() > viewport()->height();
}

QString MainTextArea::selectedText() const
{
    return withLineFeeds(textCursor().selectedText());
}

bool MainTextArea::copyAllOrSelection()
{
    QString copied = selectedText();
    if (copied.isEmpty())
        copied = text();
    if (copied.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(copied);
    return true;
}

void MainTextArea::setFontSize(double points)
{
    QFont used = font();
    if (points > 0) {
        used.setPointSizeF(std::clamp(points, kMinFontSize, kMaxFontSize));
    } else {
        const QFont platform = QApplication::font(this);
        if (platform.pointSizeF() > 0)
            used.setPointSizeF(platform.pointSizeF());
        else
            used.setPixelSize(platform.pixelSize());
    }
    setFont(used);
}

void MainTextArea::setSpellChecking(bool on)
{
    // Marking the words anew changes no character of the text, so it must
    // not tell of a changed text (which would switch the window's buttons).
    const QSignalBlocker quiet(this);
    m_highlighter->setSpellChecking(on);
}

bool MainTextArea::spellChecking() const
{
    return m_highlighter->spellChecking();
}

QMimeData *MainTextArea::createMimeDataFromSelection() const
{
    // Copy, cut and drag carry the hard spaces and non-breaking hyphens as
    // they are; the editor's own copy would make them ordinary spaces.
    auto *data = new QMimeData;
    data->setText(selectedText());
    return data;
}

void MainTextArea::keyPressEvent(QKeyEvent *event)
{
    // Shift+Return would put a line separator (U+2028) into the text; here
    // every Return ends the line with a line feed.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && event->modifiers().testFlag(Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                        event->text(), event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MainTextArea::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    paintMarkers(event);
}

void MainTextArea::paintMarkers(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.setPen(textarea::markerColor());
    painter.setFont(font());
    const QString hardMarker(textarea::kHardMarker);
    const QString lineEndMarker(textarea::kLineEndMarker);
    const qreal hardMarkerWidth = QFontMetricsF(font()).horizontalAdvance(hardMarker);
    const QRectF exposed = event->rect();
    const QPointF offset = contentOffset();

    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF geometry = blockBoundingGeometry(block).translated(offset);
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
                if (!textarea::isHard(text.at(i)))
                    continue;
                // Centred on the character's own advance.
                const qreal centre = (line.cursorToX(i) + line.cursorToX(i + 1)) / 2;
                painter.drawText(QPointF(origin.x() + centre - hardMarkerWidth / 2, baseline),
                                 hardMarker);
            }
        }
        // Every paragraph but the last ends with a line feed.
        if (block.next().isValid() && lines > 0) {
            const QTextLine last = layout->lineAt(lines - 1);
            painter.drawText(QPointF(origin.x() + last.cursorToX(int(text.size())) + 1,
                                     origin.y() + last.y() + last.ascent()),
                             lineEndMarker);
        }
    }
}
