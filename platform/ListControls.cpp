#include "ListControls.h"

#include "platform/Exceptions.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <string>

namespace platform {

namespace {

// Rows of one fixed height; remembers the editor it opens so that an edit can
// be handed to its row without the keyboard focus.
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(ListBoxView *view, const ListBox *list) : QStyledItemDelegate(view), m_view(view), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_list->DefaultRowHeight());
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        m_view->openEditor = editor;
        m_view->openCell = index;
        return editor;
    }

protected:
    // The keys that end typing in a cell. Left to the toolkit, Tab would
    // open a cell of the view's choosing (the first column of some row) and
    // Return would reach the window, which presses its default button.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && object == m_view->openEditor) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const Qt::KeyboardModifiers chords = key->modifiers() &
                                                 (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                const bool back = key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier);
                m_view->stepFromOpenEditor(!back);
                return true;
            }
            if (chords == Qt::NoModifier && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
                m_view->commitOpenEditor();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    ListBoxView *m_view;
    const ListBox *m_list;
};

[[noreturn]] void outOfBounds(const char *what, std::int64_t index)
{
    throw rt::OutOfBoundsException(std::string(what) + " index out of range: " + std::to_string(index));
}

// A segment's button. Its picture is a shape: only its coverage counts, and
// it is drawn in the palette's button text colour (the disabled one while
// the segment is off), so that it shows on light and dark buttons alike and
// follows a change of palette.
class SegmentToolButton : public QToolButton {
public:
    SegmentToolButton(const QPixmap &shape, QWidget *parent) : QToolButton(parent), m_shape(shape)
    {
        if (!m_shape.isNull())
            setIconSize(m_shape.size().scaled(16, 16, Qt::KeepAspectRatio));
        paintShape();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QToolButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            paintShape();
    }

private:
    QPixmap inColour(const QColor &colour) const
    {
        QPixmap painted(m_shape.size());
        painted.setDevicePixelRatio(m_shape.devicePixelRatio());
        painted.fill(Qt::transparent);
        QPainter p(&painted);
        p.drawPixmap(0, 0, m_shape);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(painted.rect(), colour);
        return painted;
    }

    void paintShape()
    {
        if (m_shape.isNull())
            return;
        QIcon icon;
        icon.addPixmap(inColour(palette().color(QPalette::Active, QPalette::ButtonText)), QIcon::Normal);
        icon.addPixmap(inColour(palette().color(QPalette::Disabled, QPalette::ButtonText)), QIcon::Disabled);
        setIcon(icon);
    }

    QPixmap m_shape;
};

} // namespace

// ---- ListBoxView -----------------------------------------------------------------

void ListBoxView::commitOpenEditor()
{
    // Not the view's state: a removal of rows ends its editing state while
    // the editor stays open and takes typing.
    if (!openEditor)
        return;
    QWidget *editor = openEditor;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void ListBoxView::commitData(QWidget *editor)
{
    QTreeWidget::commitData(editor);
    if (editor == openEditor && draftRow.isValid() && openCell.row() == draftRow.row())
        draftRow = QPersistentModelIndex();
}

void ListBoxView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool open = editor == openEditor;
    // Escape (the only way to close a cell without keeping its text) in a
    // draft row takes the row away.
    const bool dropDraft = open && hint == QAbstractItemDelegate::RevertModelCache && draftRow.isValid() &&
                           openCell.row() == draftRow.row();
    if (open)
        openEditor = nullptr;
    QTreeWidget::closeEditor(editor, hint);
    if (dropDraft && list && draftRow.isValid()) {
        const int row = draftRow.row();
        draftRow = QPersistentModelIndex();
        list->RemoveRowAt(row);
        list->DraftRemoved.raise(*list);
    }
}

void ListBoxView::stepFromOpenEditor(bool forward)
{
    const QPersistentModelIndex cell = openCell;
    commitOpenEditor();
    const int next = cell.column() + (forward ? 1 : -1);
    if (list && cell.isValid() && next >= 0 && next < columnCount()) {
        list->EditCellAt(cell.row(), next);
        return;
    }
    setFocus(Qt::TabFocusReason);
    // The window's own chain, not the view's moves between rows.
    QWidget::focusNextPrevChild(forward);
}

bool ListBoxView::event(QEvent *event)
{
    const bool handled = QTreeWidget::event(event);
    // The list's own focus mark, in the palette's selection colour over its
    // frame: an empty list shows no current row that could carry it. Shown
    // where the style shows focus marks (after a Tab, or in a window that
    // shows them from its opening).
    if (event->type() == QEvent::Paint && hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Active, QPalette::Highlight));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    return handled;
}

void ListBoxView::focusInEvent(QFocusEvent *event)
{
    const bool hadCurrent = currentIndex().isValid();
    QTreeWidget::focusInEvent(event);
    // The view makes its first row current when the keyboard comes with
    // none, without selecting it, so the first Down would select the second.
    // With no row current, Down or Up selects the first.
    if (!hadCurrent && currentIndex().isValid() && !selectionModel()->hasSelection())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    update();
}

void ListBoxView::focusOutEvent(QFocusEvent *event)
{
    QTreeWidget::focusOutEvent(event);
    update();
}

void ListBoxView::mousePressEvent(QMouseEvent *event)
{
    // The cell being typed keeps its text before the press selects a row
    // (a removal of that row would end its editor's state, not the editor).
    commitOpenEditor();
    QTreeWidget::mousePressEvent(event);
}

void ListBoxView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    if (list)
        list->DoublePressed.raise(*list);
}

// ---- ListBox ---------------------------------------------------------------------

ListBox::ListBox(QWidget *parent) : Control(new ListBoxView(parent))
{
    m_view = static_cast<ListBoxView *>(widget());
    m_view->list = this;
    m_view->setItemDelegate(new RowDelegate(m_view, this));
    m_view->setRootIsDecorated(false);
    m_view->setItemsExpandable(false);
    m_view->setUniformRowHeights(true);
    m_view->setSortingEnabled(false);
    m_view->setDragEnabled(false);
    m_view->setAcceptDrops(false);
    m_view->setDropIndicatorShown(false);
    m_view->setDragDropMode(QAbstractItemView::NoDragDrop);
    // Only the code opens a cell for typing.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setFrameShape(QFrame::StyledPanel);
    m_view->header()->setSectionsMovable(false);
    m_view->header()->setSectionsClickable(false);
    setColumnCount(1);
    setHasHeader(false);
    setRowSelectionType(0);
    QObject::connect(m_view, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged.raise(*this); });
}

int ListBox::ColumnCount() const
{
    return m_view->columnCount();
}

void ListBox::setColumnCount(int count)
{
    m_view->setColumnCount(std::max(1, count));
    m_view->header()->setSectionResizeMode(QHeaderView::Stretch);
}

bool ListBox::HasHeader() const
{
    return !m_view->isHeaderHidden();
}

void ListBox::setHasHeader(bool on)
{
    m_view->setHeaderHidden(!on);
}

QString ListBox::HeaderAt(int column) const
{
    if (column < 0 || column >= ColumnCount())
        outOfBounds("column", column);
    return m_view->headerItem()->text(column);
}

void ListBox::setHeaderAt(int column, const QString &text)
{
    if (column < 0 || column >= ColumnCount())
        outOfBounds("column", column);
    m_view->headerItem()->setText(column, text);
}

void ListBox::setDefaultRowHeight(int height)
{
    m_rowHeight = std::max(1, height);
    m_view->doItemsLayout();
}

void ListBox::setRowSelectionType(int type)
{
    m_selectionType = type;
    m_view->setSelectionMode(type == 0 ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
}

std::int64_t ListBox::RowCount() const
{
    return m_view->topLevelItemCount();
}

void ListBox::AddRow(const QStringList &cells)
{
    auto *item = new QTreeWidgetItem(cells);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    m_view->addTopLevelItem(item);
    m_lastAdded = RowCount() - 1;
}

void ListBox::RemoveRowAt(std::int64_t row)
{
    if (row < 0 || row >= RowCount())
        outOfBounds("row", row);
    // The view would move its current row, and with it the selection, onto
    // the row that takes the removed one's place: a removal selects nothing.
    QTreeWidgetItem *item = m_view->topLevelItem(static_cast<int>(row));
    if (m_view->currentItem() == item)
        m_view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    delete m_view->takeTopLevelItem(static_cast<int>(row));
}

void ListBox::RemoveAllRows()
{
    m_view->clear();
    m_lastAdded = -1;
}

QString ListBox::CellTextAt(std::int64_t row, int column) const
{
    if (row < 0 || row >= RowCount())
        outOfBounds("row", row);
    if (column < 0 || column >= ColumnCount())
        outOfBounds("column", column);
    return m_view->topLevelItem(static_cast<int>(row))->text(column);
}

void ListBox::setCellTextAt(std::int64_t row, int column, const QString &text)
{
    if (row < 0 || row >= RowCount())
        outOfBounds("row", row);
    if (column < 0 || column >= ColumnCount())
        outOfBounds("column", column);
    m_view->topLevelItem(static_cast<int>(row))->setText(column, text);
}

std::int64_t ListBox::SelectedRowCount() const
{
    return m_view->selectedItems().size();
}

bool ListBox::RowSelectedAt(std::int64_t row) const
{
    if (row < 0 || row >= RowCount())
        outOfBounds("row", row);
    return m_view->topLevelItem(static_cast<int>(row))->isSelected();
}

std::int64_t ListBox::SelectedRowIndex() const
{
    for (std::int64_t i = 0; i < RowCount(); ++i)
        if (m_view->topLevelItem(static_cast<int>(i))->isSelected())
            return i;
    return -1;
}

void ListBox::setSelectedRowIndex(std::int64_t row)
{
    if (row == -1) {
        m_view->clearSelection();
        m_view->setCurrentIndex(QModelIndex());
        return;
    }
    if (row < 0 || row >= RowCount())
        outOfBounds("row", row);
    m_view->setCurrentItem(m_view->topLevelItem(static_cast<int>(row)), 0,
                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListBox::EditCellAt(std::int64_t row, int column)
{
    if (row < 0 || row >= RowCount())
        outOfBounds("row", row);
    if (column < 0 || column >= ColumnCount())
        outOfBounds("column", column);
    // A cell still open keeps what was typed into it; one editor at a time.
    m_view->commitOpenEditor();
    QTreeWidgetItem *item = m_view->topLevelItem(static_cast<int>(row));
    // This one cell becomes editable; the view itself opens no editor.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_view->scrollToItem(item);
    m_view->editItem(item, column);
}

void ListBox::AddDraftRow(const QStringList &cells)
{
    AddRow(cells);
    EditCellAt(LastRowIndex(), 0);
    m_view->draftRow = QPersistentModelIndex(m_view->model()->index(static_cast<int>(LastRowIndex()), 0));
}

void ListBox::CommitOpenEdit()
{
    m_view->commitOpenEditor();
}

bool ListBox::isEditing() const
{
    return m_view->isEditing();
}

int ListBox::ColumnFromXY(int x, int y) const
{
    // The list's own coordinates include its frame and the header row.
    const QPoint inViewport = m_view->viewport()->mapFrom(m_view, QPoint(x, y));
    if (inViewport.x() < 0 || inViewport.x() >= m_view->viewport()->width())
        return -1;
    return m_view->header()->logicalIndexAt(inViewport.x());
}

// ---- SegmentedButton -------------------------------------------------------------

bool Segment::Enabled() const
{
    return m_button->isEnabled();
}

void Segment::setEnabled(bool on)
{
    m_button->setEnabled(on);
}

SegmentedButton::SegmentedButton(QWidget *parent) : Control(new QWidget(parent))
{
    widget()->setFocusPolicy(Qt::NoFocus);
}

std::vector<QWidget *> SegmentedButton::tabStops() const
{
    std::vector<QWidget *> stops;
    for (const auto &segment : m_segments)
        stops.push_back(segment->button());
    return stops;
}

bool SegmentedButton::eventFilter(QObject *watched, QEvent *event)
{
    for (const auto &segment : m_segments)
        if (segment->button() == watched)
            return pressByReturn(segment->button(), event);
    return false;
}

void SegmentedButton::AddSegment(const QPixmap &icon, int width)
{
    auto *button = new SegmentToolButton(icon, widget());
    // Tab reaches it; a click leaves the keyboard where it was.
    button->setFocusPolicy(Qt::TabFocus);
    watch(button);
    button->setCheckable(false);
    button->setAutoRaise(false);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const std::int64_t index = SegmentCount();
    QObject::connect(button, &QToolButton::clicked, this, [this, index] { Pressed.raise(*this, index); });
    auto segment = std::make_unique<Segment>(button);
    segment->setWidth(width);
    m_segments.push_back(std::move(segment));
    ResizeSegmentsToFit();
    button->show();
}

Segment &SegmentedButton::SegmentAt(int index) const
{
    if (index < 0 || index >= SegmentCount())
        outOfBounds("segment", index);
    return *m_segments[static_cast<size_t>(index)];
}

void SegmentedButton::ResizeSegmentsToFit()
{
    // Each segment its own width; the last one takes what is left over.
    int x = 0;
    for (size_t i = 0; i < m_segments.size(); ++i) {
        int w = m_segments[i]->Width();
        if (i + 1 == m_segments.size())
            w = std::max(w, Width() - x);
        m_segments[i]->button()->setGeometry(x, 0, w, Height());
        x += w;
    }
}

} // namespace platform
