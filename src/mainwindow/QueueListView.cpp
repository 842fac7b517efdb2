/*
 * Lets the queue list reorder its entries by dragging a selected row onto another. Drag enter and
 * drag move accept only the list's own drags. Each move scrolls one step when the mouse is within
 * 15 pixels of the top or bottom edge, and sets the drop mark that drawRow frames. A drop clears
 * the mark, asks the queue model to move the first selected row onto the target row, and selects
 * the row where it landed. The hooks canReorder and isOwnDrag, when set, replace the defaults:
 * moves always allowed, and a drag counts as own when its source is this list.
 */
#include "mainwindow/QueueListView.h"

#include "queue/QueueModel.h"

#include <QDragMoveEvent>
#include <QPainter>
#include <QScrollBar>

namespace mainwindow {

QueueListView::QueueListView(QWidget *parent) : QTreeView(parent) {}

bool QueueListView::ownDrag(const QDropEvent *event) const
{
    return isOwnDrag ? isOwnDrag(event) : event->source() == this;
}

void QueueListView::dragEnterEvent(QDragEnterEvent *event)
{
    if (ownDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void QueueListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!ownDrag(event)) {
        event->ignore();
        return;
    }
    const int y = event->position().toPoint().y();
    constexpr int edge = 15;
    if (y < edge)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    else if (y > viewport()->height() - edge)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    // Empty space under the mouse gives row -1, which frames nothing.
    setDropMark(indexAt(event->position().toPoint()).row());
    event->acceptProposedAction();
}

void QueueListView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropMark(-1);
    QTreeView::dragLeaveEvent(event);
}

void QueueListView::dropEvent(QDropEvent *event)
{
    setDropMark(-1);
    // Reporting IgnoreAction tells the drag's source that nothing was moved or copied; the reorder
    // happens only through the model's moveOnto below.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (!ownDrag(event) || (canReorder && !canReorder()))
        return;
    const QModelIndex target = indexAt(event->position().toPoint());
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (!target.isValid() || selected.isEmpty())
        return;
    auto *model = static_cast<queue::TQueueModel *>(this->model());
    // moveOnto returns the row where the moved entry ends up, and that row becomes current and
    // selected.
    const int moved = model->moveOnto(selected.first().row(), target.row());
    setCurrentIndex(model->index(moved, 0));
    selectionModel()->select(model->index(moved, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void QueueListView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QTreeView::drawRow(painter, option, index);
    if (index.row() != dropMark_)
        return;
    painter->save();
    painter->setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRect(option.rect).adjusted(1, 1, -1, -1));
    painter->restore();
}

void QueueListView::setDropMark(int row)
{
    if (row == dropMark_)
        return;
    dropMark_ = row;
    viewport()->update();
}

} // namespace mainwindow
