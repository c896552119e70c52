#pragma once
// The paragraph layout of the main text area.
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QWidget>

#include <vector>

class QTextLayout;

namespace textarea {

// Lays paragraphs out as the plain-text layout does, breaking lines at word
// boundaries, and where a word is longer than a line, anywhere. The plain
// layout, on each line that begins inside such a word, measures the word to
// its end before it falls back to breaking it, so one paragraph holding a
// long unbroken run (an inline image of a web page, a hash) costs the square
// of its length. Here a line that begins in a run longer than kLongRun
// characters breaks anywhere from the start, and the cost stays linear.
//
// Every paragraph is laid out here: when first asked for, and an edited one
// at once, as the plain layout does. A paragraph longer than kLongRun keeps
// its shaped glyphs, so placing the cursor and the markers in it does not
// shape it again. The lines and glyphs of paragraphs out of view are given
// back (releaseOutside), so that paging through a long text holds no more
// than the paragraphs on screen.
class TextAreaLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    // Runs no longer than this are wrapped at word boundaries as usual.
    static constexpr int kLongRun = 1000;

    // Lines are as wide as view, the area's viewport; without one (a
    // document built away from the UI thread), width wide, and no paragraph
    // is laid out before a view is set.
    TextAreaLayout(QTextDocument *document, const QWidget *view, qreal width = 0);

    // The viewport the lines take their width from from now on.
    void setView(const QWidget *view) { m_view = view; }

    QRectF blockBoundingRect(const QTextBlock &block) const override;

    // The width a line of a paragraph in font gets, the margins taken off.
    qreal lineWidth(const QFont &font) const;
    // Lays the lines of layout, holding text, out as a paragraph of this
    // area is, each lineWidth wide: what a paragraph of text looks like here.
    static void layOutLines(QTextLayout &layout, const QString &text, const QTextOption &option, qreal lineWidth,
                            qreal margin);

    // Paragraphs within this many characters of the view keep their layouts.
    static constexpr int kHeldAround = 64 * 1024;

    // Gives back the lines and shaped glyphs of the paragraphs laid out or
    // shown so far that lie beyond kHeldAround of the document positions
    // from to to (the ones in view). They are laid out again when next
    // asked for; the document's line count stays as it is.
    void releaseOutside(int from, int to);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    void layOut(const QTextBlock &block);
    void hold(int position);

    QPointer<const QWidget> m_view;
    qreal m_width = 0;
    // A position in each paragraph that may hold lines or glyphs, ascending.
    std::vector<int> m_held;
};

} // namespace textarea
