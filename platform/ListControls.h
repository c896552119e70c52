#pragma once
// The list controls of the editor sheets: a list box of one or more text
// columns whose cells are edited in place only where the code opens them, and
// a segmented button whose segments act as momentary push buttons, each with
// its own enabled state.
#include "platform/Controls.h"

#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTreeWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QToolButton;

namespace platform {

class ListBox;

// The Qt view of a list box: it tells its list box of double-clicks and
// keeps track of the cell editor it has open.
class ListBoxView : public QTreeWidget {
public:
    explicit ListBoxView(QWidget *parent) : QTreeWidget(parent) {}
    ListBox *list = nullptr;
    // The editor open for typing and its cell; the editor is null once it
    // has closed, whatever state the view is in.
    QPointer<QWidget> openEditor;
    QPersistentModelIndex openCell;
    // A row added for typing whose cells were never kept (ListBox::AddDraftRow).
    QPersistentModelIndex draftRow;
    bool isEditing() const { return openEditor != nullptr; }
    void commitOpenEditor();
    // Tab and Shift+Tab in an open cell: its text goes to its row, then the
    // next (previous) cell of the row opens; past the row's last (first)
    // cell the keyboard moves on to the next (previous) control.
    void stepFromOpenEditor(bool forward);

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
};

// A list of rows of plain-text cells. Rows are indexed from 0; a row index
// outside the list raises rt::OutOfBoundsException.
class ListBox : public Control {
public:
    explicit ListBox(QWidget *parent);
    ListBoxView *view() const { return m_view; }

    // The columns share the list's width equally and cannot be resized.
    int ColumnCount() const;
    void setColumnCount(int count);
    bool HasHeader() const;
    void setHasHeader(bool on);
    QString HeaderAt(int column) const;
    void setHeaderAt(int column, const QString &text);
    int DefaultRowHeight() const { return m_rowHeight; }
    void setDefaultRowHeight(int height);
    // 0: one row at a time; 1: several rows.
    int RowSelectionType() const { return m_selectionType; }
    void setRowSelectionType(int type);

    std::int64_t RowCount() const;
    std::int64_t LastRowIndex() const { return RowCount() - 1; }
    std::int64_t LastAddedRowIndex() const { return m_lastAdded; }
    // Appends a row; the texts fill its cells from column 0, the others stay empty.
    void AddRow(const QStringList &cells);
    void RemoveRowAt(std::int64_t row);
    void RemoveAllRows();
    QString CellTextAt(std::int64_t row, int column) const;
    void setCellTextAt(std::int64_t row, int column, const QString &text);

    std::int64_t SelectedRowCount() const;
    bool RowSelectedAt(std::int64_t row) const;
    // The first selected row, or -1.
    std::int64_t SelectedRowIndex() const;
    // Selects that one row; -1 selects none.
    void setSelectedRowIndex(std::int64_t row);

    // Opens the cell for typing; what is typed stays in the cell. In the
    // open cell Return keeps the text, Escape restores the cell's text and
    // Tab / Shift+Tab keep it and move on (ListBoxView::stepFromOpenEditor).
    // A press of a row keeps the text before it selects.
    void EditCellAt(std::int64_t row, int column);
    // Appends a row and opens its first cell for typing. Until a cell of the
    // row is kept, Escape in it takes the row away again and raises
    // DraftRemoved; once kept, it is a row like any other.
    void AddDraftRow(const QStringList &cells);
    // Hands the text of a cell still open for typing to its row and closes it.
    void CommitOpenEdit();
    bool isEditing() const;
    // The column at a point in the list's own coordinates, or -1.
    int ColumnFromXY(int x, int y) const;

    Event<void(ListBox &)> SelectionChanged;
    Event<void(ListBox &)> DoublePressed;
    Event<void(ListBox &)> DraftRemoved;

private:
    ListBoxView *m_view;
    int m_rowHeight = 20;
    int m_selectionType = 0;
    std::int64_t m_lastAdded = -1;
};

// One segment of a segmented button.
class Segment {
public:
    explicit Segment(QToolButton *button) : m_button(button) {}
    QToolButton *button() const { return m_button; }
    bool Enabled() const;
    void setEnabled(bool on);
    int Width() const { return m_width; }
    void setWidth(int width) { m_width = width; }

private:
    QToolButton *m_button;
    int m_width = 0;
};

// A row of segments that report a press and stay unselected. Each enabled
// segment is a stop of its own for Tab, shows a focus mark while it has the
// keyboard and is pressed by Space, Return and keypad Enter; a click leaves
// the keyboard where it was.
class SegmentedButton : public Control {
public:
    explicit SegmentedButton(QWidget *parent);
    std::vector<QWidget *> tabStops() const override;

    // Appends a segment showing the picture (none when it is null). The
    // picture gives a shape, drawn in the palette's button text colour.
    void AddSegment(const QPixmap &icon, int width);
    int SegmentCount() const { return static_cast<int>(m_segments.size()); }
    Segment &SegmentAt(int index) const;
    // Lays the segments out side by side across the control's width.
    void ResizeSegmentsToFit();

    Event<void(SegmentedButton &, std::int64_t)> Pressed;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::vector<std::unique_ptr<Segment>> m_segments;
};

} // namespace platform
