#pragma once
// The queue list ListViewSend: one selected row at a time, reordered by
// dragging a row onto another (upwards it lands before the target,
// downwards after it). While a row is dragged over the list, the row under
// the mouse is framed. Drags from elsewhere are the window's (its drag filter
// on the viewport takes them before the list sees them).

#include <QTreeView>

#include <functional>

class QDropEvent;

namespace mainwindow {

class QueueListView : public QTreeView
{
    Q_OBJECT
public:
    explicit QueueListView(QWidget *parent = nullptr);

    // Whether rows may be moved now (the window: idle, engine not busy).
    std::function<bool()> canReorder;
    // Whether a drag is one of the list's own rows (its source is the list;
    // tests, which cannot start a real drag, say so here).
    std::function<bool(const QDropEvent *)> isOwnDrag;

    // The row a dragged row is over (-1: none).
    int dropMarkRow() const { return dropMark_; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool ownDrag(const QDropEvent *event) const;
    void setDropMark(int row);

    int dropMark_ = -1;
};

} // namespace mainwindow
