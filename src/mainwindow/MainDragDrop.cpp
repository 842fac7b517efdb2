// TMainForm: drag and drop between the panes, the queue and other programs.
// Local files (file URLs, from the local pane or a file manager) dropped on
// the remote list are uploaded, and files from a file manager dropped on the
// local pane are copied there; remote items dragged from the remote list
// are downloaded into the local pane, moved into a remote folder row, or
// added to the queue. The views' drag events are taken over by one event
// filter on their viewports; the decisions are the functions of Main.h.
#include "mainwindow/Main.h"

#include "engine/TMFtp.h"
#include "mainwindow/LocalFileModel.h"
#include "mainwindow/RemoteDragData.h"
#include "mainwindow/TransferQuestions.h"
#include "platform/Drive.h"
#include "platform/FileClipboard.h"
#include "platform/LocalFileOps.h"
#include "queue/QueueModel.h"
#include "ui/FileListView.h"
#include "ui/Language.h"
#include "ui/MessageBoxes.h"
#include "views/FtpListView.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QListView>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <optional>

namespace mainwindow {
namespace {

// Minimum gap between two scroll steps: remoteAutoScroll does nothing until more than this many
// milliseconds have passed since LastAutoScrollTick, so with 50 ms polls a resting drag steps
// about every sixth poll.
constexpr qint64 AutoScrollIntervalMs = 255;
// How often a drag that rests over the remote list is looked at for
// scrolling (the scroll itself keeps to the interval above).
constexpr int AutoScrollPollMs = 50;

// Milliseconds on the deadline timer's clock; only the difference between two calls is used, in
// remoteAutoScroll.
qint64 nowMs()
{
    return QDeadlineTimer::current().deadline();
}

// Appends one slash only when none ends the folder, e.g. "/pub" becomes "/pub/" and "/" stays "/",
// so appending a name gives "/pub/docs" or "/docs".
QByteArray withSlash(const QByteArray &folder)
{
    return folder.endsWith('/') ? folder : folder + '/';
}

// The row of `view` under `pos` (viewport coordinates); -1 for none.
int rowAt(const QAbstractItemView *view, const QPoint &pos)
{
    // Only top-level rows count: empty space, or an index nested under another row in a tree view,
    // gives -1.
    const QModelIndex index = view->indexAt(pos);
    return index.isValid() && index.parent() == view->rootIndex() ? index.row() : -1;
}

// Existing folders and files among local paths, in the given order.
void splitLocalPaths(const QStringList &paths, QStringList *folders, QStringList *files)
{
    // Paths that are neither a directory nor a file are dropped without a word; folders are
    // normalized with cleanPath, files kept as absolute paths.
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir())
            folders->append(QDir::cleanPath(info.absoluteFilePath()));
        else if (info.isFile())
            files->append(info.absoluteFilePath());
    }
}

// Keeps the drop action and accept/ignore in step, so a refused event always carries IgnoreAction.
void answer(QDropEvent *event, Qt::DropAction action)
{
    event->setDropAction(action);
    if (action == Qt::IgnoreAction)
        event->ignore();
    else
        event->accept();
}

// This window's remote items of the engine's current folder.
std::optional<RemoteDragItems> ownItems(const QMimeData *data, const TMainForm *window, const TMFtp *engine)
{
    // Only items stamped with this process, this window's address and the folder the engine is in
    // right now pass; a drag from another window, an older folder, or one with no names gives
    // nullopt.
    std::optional<RemoteDragItems> items = RemoteItemsOf(data);
    if (!items || items->isEmpty() || items->process != QCoreApplication::applicationPid()
        || items->window != quint64(quintptr(window)) || items->folder != engine->CurrentDirectory())
        return std::nullopt;
    return items;
}

// The four drag event types the filter takes; every other event goes on to the viewport untouched.
bool isDragEvent(QEvent::Type type)
{
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::DragLeave
           || type == QEvent::Drop;
}

} // namespace

// The drag state of the window, and the filter that takes the drag events
// of the views' viewports.
struct TMainForm::DragDropState : public QObject
{
    // The QObject parent ties this state's lifetime to the window. The timer re-sends the last
    // known position to remoteAutoScroll because no DragMove arrives while the mouse rests.
    explicit DragDropState(TMainForm *owner) : QObject(owner), main(owner)
    {
        autoScroll.setInterval(AutoScrollPollMs);
        connect(&autoScroll, &QTimer::timeout, this, [this] { main->remoteAutoScroll(lastRemotePos, nowMs()); });
    }

    // Returns true when it has handled the event, which keeps the view's own drag handling from
    // running.
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool remoteEvent(QAbstractItemView *view, QEvent *event);
    bool localEvent(QAbstractItemView *view, QEvent *event);
    bool queueEvent(QEvent *event);
    // The drag began in the local list itself.
    bool fromLocalList(const QDropEvent *event) const;

    // The window whose lists, model and engine these events act on.
    TMainForm *main;
    // A drop on the remote list, kept until it is processed: the folder row
    // it fell on (empty: none), and the local paths or this window's items.
    QByteArray DropFolderName;
    // Set by remoteDrop, cleared by processRemoteDrop or remoteDragLeave; a queued
    // processRemoteDrop that finds it false does nothing.
    bool hasDropData = false;
    // True when the stored drop holds this window's remote items (a move on the server), false
    // when it holds local paths (an upload).
    bool DropFromRemoteList = false;
    QStringList dropPaths;
    std::optional<RemoteDragItems> dropItems;
    // Automatic scrolling of the remote list during a drag over it (the drop
    // highlight is the list's own).
    qint64 LastAutoScrollTick = 0;
    // Last viewport position seen on DragEnter or DragMove, read by the poll timer.
    QPoint lastRemotePos;
    QTimer autoScroll;
    // A drop of remote items on the local pane.
    QString DragDownloadPath;
    // Read and reset by processLocalDrop, set by JamShellList1DragDownLoad.
    std::optional<RemoteDragItems> downloadItems;
};

bool TMainForm::DragDropState::eventFilter(QObject *watched, QEvent *event)
{
    if (!isDragEvent(event->type()))
        return false;
    // Only a widget that is its parent view's viewport is handled; any other watched object passes
    // through.
    auto *viewport = qobject_cast<QWidget *>(watched);
    auto *view = viewport ? qobject_cast<QAbstractItemView *>(viewport->parentWidget()) : nullptr;
    if (!view || view->viewport() != viewport)
        return false;
    // The report and icon views of one list share one handler, so both show the same behaviour.
    if (view == main->remoteList_->reportView() || view == main->remoteList_->iconView())
        return remoteEvent(view, event);
    if (view == main->localList_->reportView() || view == main->localList_->iconView())
        return localEvent(view, event);
    if (view == main->queueList_)
        return queueEvent(event);
    return false;
}

bool TMainForm::DragDropState::remoteEvent(QAbstractItemView *view, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *e = static_cast<QDragEnterEvent *>(event);
        // A refused enter starts no auto-scroll, and the rest of this drag is refused by the view.
        if (!main->remoteDropAcceptable(e->mimeData())) {
            e->ignore();
            return true;
        }
        // Starting the tick at now holds back the first scroll step by one interval, so merely
        // crossing the edge band on entry does not scroll.
        LastAutoScrollTick = nowMs();
        lastRemotePos = e->position().toPoint();
        // Runs until the drop or remoteDragLeave stops it.
        autoScroll.start();
        // Entered: the moves that follow decide the effect at each point.
        e->setDropAction(main->remoteDragOver(e->mimeData(), rowAt(view, lastRemotePos), e->possibleActions()));
        e->accept();
        return true;
    }
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        lastRemotePos = e->position().toPoint();
        // Moves also try to scroll; the interval check in remoteAutoScroll keeps these and the
        // poll timer from adding up to a faster rate.
        main->remoteAutoScroll(lastRemotePos, nowMs());
        answer(e, main->remoteDragOver(e->mimeData(), rowAt(view, lastRemotePos), e->possibleActions()));
        return true;
    }
    case QEvent::DragLeave:
        // Stops scrolling and clears the highlight and any stored drop.
        main->remoteDragLeave();
        return true;
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        autoScroll.stop();
        // remoteDrop runs remoteDragOver again at the drop point and takes its target from the
        // highlight that call leaves.
        answer(e, main->remoteDrop(e->mimeData(), rowAt(view, e->position().toPoint()), e->possibleActions()));
        return true;
    }
    default:
        return false;
    }
}

bool TMainForm::DragDropState::localEvent(QAbstractItemView *view, QEvent *event)
{
    ui::FileListView *list = main->localList_;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        const int row = rowAt(view, e->position().toPoint());
        // Remote items from this window are tried first; file-manager files only when the drag did
        // not begin in this same list, so a drag inside the pane is never a copy.
        QString folder = main->localDropFolder(e->mimeData(), row);
        if (folder.isEmpty() && !fromLocalList(e))
            folder = main->localFilesDropFolder(e->mimeData(), row);
        // Needs both a target folder and a source that offers copying; either one missing means no
        // highlight and IgnoreAction.
        const bool copy = !folder.isEmpty() && (e->possibleActions() & Qt::CopyAction);
        const QModelIndex index = main->localModel_->index(row, 0, view->rootIndex());
        // Highlights only when the target is the row's own folder; over a file row or empty space
        // the target is the pane's folder, so nothing is highlighted.
        const bool ontoFolderRow = copy && index.isValid() && main->localModel_->filePath(index) == folder;
        list->setDropHighlightRow(ontoFolderRow ? row : -1);
        // Applies only on DragEnter while connected and idle; a DragMove in the same case falls
        // through and is ignored below.
        if (event->type() == QEvent::DragEnter && !copy && main->engineConnected() && main->operationMode() == omIdle
            && ownItems(e->mimeData(), main, main->mftp1_)) {
            // This window's items where none can land (a folder row on a
            // read-only drive): stay the target while the mouse moves on.
            e->setDropAction(Qt::IgnoreAction);
            e->accept();
            return true;
        }
        answer(e, copy ? Qt::CopyAction : Qt::IgnoreAction);
        return true;
    }
    case QEvent::DragLeave:
        list->setDropHighlightRow(-1);
        return true;
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        list->setDropHighlightRow(-1);
        const int row = rowAt(view, e->position().toPoint());
        const QString folder = main->localDropFolder(e->mimeData(), row);
        // Remote items win on the drop just as they did during the moves.
        if (!folder.isEmpty() && (e->possibleActions() & Qt::CopyAction)) {
            answer(e, Qt::CopyAction);
            // The event is answered first; JamShellList1DragDownLoad only records the items and
            // queues processLocalDrop.
            main->JamShellList1DragDownLoad(folder, e->mimeData());
            return true;
        }
        // Files from a file manager: copied into the folder.
        const QString target = fromLocalList(e) ? QString() : main->localFilesDropFolder(e->mimeData(), row);
        // No file list in the data means there is nothing to copy.
        const std::optional<platform::ClipboardFiles> files = platform::fileListFrom(e->mimeData());
        if (target.isEmpty() || !files || !(e->possibleActions() & Qt::CopyAction)) {
            answer(e, Qt::IgnoreAction);
            return true;
        }
        answer(e, Qt::CopyAction);
        const QStringList paths = files->paths;
        // Deferred to the next event loop turn so the drop returns to the source first; paths and
        // target are captured by value because the mime data belongs to the finished drop.
        QTimer::singleShot(0, main, [m = main, paths, target] { m->copyDroppedFiles(paths, target); });
        return true;
    }
    default:
        return false;
    }
}

bool TMainForm::DragDropState::fromLocalList(const QDropEvent *event) const
{
    // An external file manager's drag has no source object here, so it never counts as coming from
    // the local list.
    const QObject *source = event->source();
    return source && (source == main->localList_->reportView() || source == main->localList_->iconView()
                      || source == main->localList_);
}

bool TMainForm::DragDropState::queueEvent(QEvent *event)
{
    // Leaving is left to the queue view itself.
    if (event->type() == QEvent::DragLeave)
        return false;
    auto *e = static_cast<QDropEvent *>(event);
    // The list's own rows: its reordering.
    if (e->source() == main->queueList_)
        return false;
    const bool ok = main->queueDropAcceptable(e->mimeData()) && (e->possibleActions() & Qt::CopyAction);
    answer(e, ok ? Qt::CopyAction : Qt::IgnoreAction);
    // Enter and move events only set the action; entries are added on the drop alone.
    if (ok && event->type() == QEvent::Drop)
        main->processQueueDrop(e->mimeData());
    return true;
}

// ---- set-up ----

void TMainForm::connectDragAndDrop()
{
    // The filter goes on the viewports because they, not the views, receive the drag events.
    dragDrop_ = new DragDropState(this);
    remoteList_->setDragAndDrop(true, true);
    remoteList_->OnBeginDrag = [this] { MFtpListView1BeginDrag(); };
    localList_->setDragAndDrop(true, true);
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(remoteList_->reportView()),
                                    static_cast<QAbstractItemView *>(remoteList_->iconView()),
                                    static_cast<QAbstractItemView *>(localList_->reportView()),
                                    static_cast<QAbstractItemView *>(localList_->iconView()),
                                    static_cast<QAbstractItemView *>(queueList_)})
        view->viewport()->installEventFilter(dragDrop_);
}

// ---- dragging remote items ----

QMimeData *TMainForm::remoteDragData(const QList<QByteArray> &folders, const QList<QByteArray> &files) const
{
    // These stamps are what ownItems later compares against the process id, window address and
    // current folder.
    RemoteDragItems items;
    items.process = QCoreApplication::applicationPid();
    items.window = quint64(quintptr(this));
    items.folder = mftp1_->CurrentDirectory();
    items.folders = folders;
    items.files = files;
    return MakeRemoteDragData(items);
}

void TMainForm::MFtpListView1BeginDrag()
{
    const QList<QByteArray> folders = remoteList_->SelectedFolders();
    const QList<QByteArray> files = remoteList_->SelectedFiles();
    // No drag starts without a selection, while a run is active or the engine is busy or
    // disconnected, or while the engine has no current folder to stamp.
    if ((folders.isEmpty() && files.isEmpty()) || operationMode() != omIdle || !engineConnected() || engineBusy()
        || mftp1_->CurrentDirectory().isEmpty())
        return;
    QAbstractItemView *view = remoteList_->currentView();
    auto *drag = new QDrag(view);
    drag->setMimeData(remoteDragData(folders, files));
    const QModelIndexList rows = remoteList_->selectedRowIndexes();
    if (!rows.isEmpty()) {
        const QIcon icon = rows.first().data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull())
            drag->setPixmap(icon.pixmap(32, 32));
    }
    // Copy is the default; move is offered too so that a drop on a remote folder row can choose
    // it.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

// ---- drops on the remote list ----

bool TMainForm::remoteDropAcceptable(const QMimeData *mime) const
{
    if (!mime || !engineConnected() || operationMode() != omIdle || engineBusy())
        return false;
    // Local paths or this window's own items; remote items from anywhere else are refused.
    return !LocalPathsOf(mime).isEmpty() || ownItems(mime, this, mftp1_).has_value();
}

Qt::DropAction TMainForm::remoteDragOver(const QMimeData *mime, int row, Qt::DropActions possible)
{
    if (!remoteDropAcceptable(mime)) {
        remoteList_->setDropHighlightRow(-1);
        return Qt::IgnoreAction;
    }
    // Rows past the list's item count are treated as empty space.
    if (row >= remoteList_->ItemCount())
        row = -1;
    const bool folderRow = row >= 0 && remoteList_->IsFolderItem(row);
    // Own items can only move into a folder row that is not itself among those dragged; e.g.
    // dragging folder "a" over row "a", over a file row or over empty space is ignored.
    if (const std::optional<RemoteDragItems> items = ownItems(mime, this, mftp1_)) {
        // Looked up for any row; the name is only used when row >= 0.
        const QByteArray name = remoteList_->listModel()->RemoteName(row).toByteArray();
        const bool dragged = row >= 0 && (folderRow ? items->folders : items->files).contains(name);
        if (dragged || !folderRow || !(possible & Qt::MoveAction)) {
            remoteList_->setDropHighlightRow(-1);
            return Qt::IgnoreAction;
        }
        remoteList_->setDropHighlightRow(row);
        return Qt::MoveAction;
    }
    if (!(possible & Qt::CopyAction)) {
        remoteList_->setDropHighlightRow(-1);
        return Qt::IgnoreAction;
    }
    // An upload lands in a highlighted folder row, or in the current folder when over a file row
    // or empty space.
    remoteList_->setDropHighlightRow(folderRow ? row : -1);
    return Qt::CopyAction;
}

Qt::DropAction TMainForm::remoteDrop(const QMimeData *mime, int row, Qt::DropActions possible)
{
    // Runs the same decision again so the stored target is exactly what the highlight showed.
    const Qt::DropAction action = remoteDragOver(mime, row, possible);
    if (action == Qt::IgnoreAction) {
        remoteDragLeave();
        return action;
    }
    DragDropState &s = *dragDrop_;
    // Over a file row the highlight is -1, so an upload goes to the current folder.
    const int target = remoteList_->dropHighlightRow();
    s.DropFolderName = target >= 0 ? remoteList_->listModel()->RemoteName(target).toByteArray() : QByteArray();
    s.dropItems = ownItems(mime, this, mftp1_);
    s.DropFromRemoteList = s.dropItems.has_value();
    // Only one of the two is kept: items for a move, paths for an upload.
    s.dropPaths = s.DropFromRemoteList ? QStringList() : LocalPathsOf(mime);
    s.hasDropData = true;
    // The work starts after the drop has returned to the dragging program.
    QTimer::singleShot(0, this, [this] { processRemoteDrop(); });
    return action;
}

void TMainForm::remoteDragLeave()
{
    DragDropState &s = *dragDrop_;
    s.autoScroll.stop();
    remoteList_->setDropHighlightRow(-1);
    s.hasDropData = false;
    s.dropPaths.clear();
    s.dropItems.reset();
    s.DropFolderName.clear();
    s.DropFromRemoteList = false;
}

void TMainForm::processRemoteDrop()
{
    DragDropState &s = *dragDrop_;
    if (!s.hasDropData)
        return;
    // Copies are taken and the flag cleared before any question, so a leave or a second queued
    // call during it finds nothing to act on.
    const bool fromRemoteList = s.DropFromRemoteList;
    const QByteArray folderName = s.DropFolderName;
    const QStringList paths = s.dropPaths;
    const std::optional<RemoteDragItems> items = s.dropItems;
    s.hasDropData = false;
    if (!engineConnected()) {
        remoteDragLeave();
        return;
    }

    if (!fromRemoteList) {
        QStringList folders, files;
        splitLocalPaths(paths, &folders, &files);
        // Cleared before the question, as processLocalDrop does for downloads.
        runner_->state().ApplyToAll = false;
        if (folders.isEmpty() && files.isEmpty()) {
            remoteDragLeave();
            return;
        }
        const bool yes = !transferHabits().confirmTransfer || ui::Confirm(this, UploadQuestion(folders, files));
        // The stored drop is cleared whether or not the user agreed.
        remoteDragLeave();
        // A run may have begun while the question was open.
        if (!yes || !engineConnected() || operationMode() != omIdle || engineBusy())
            return;
        QByteArray target = mftp1_->CurrentDirectory();
        // e.g. current "/pub" with folder row "docs" gives the target "/pub/docs".
        if (!folderName.isEmpty())
            target = withSlash(target) + folderName;
        runner_->UploadSelection(folders, files, target);
        return;
    }

    remoteDragLeave();
    // Checked again because the folder or the mode may have changed between the drop and this
    // call.
    if (!items || items->isEmpty() || operationMode() != omIdle || engineBusy()
        || items->folder != mftp1_->CurrentDirectory())
        return;
    // While the mode is omMove, remoteDropAcceptable and the other checks for omIdle refuse new
    // drags and drops.
    setOperationMode(omMove);
    try {
        // A folder moved into itself is skipped here as well as in remoteDragOver.
        if (!folderName.isEmpty() && !items->folders.contains(folderName)) {
            QList<QByteArray> names = items->folders;
            names += items->files;
            mftp1_->MoveFiles(names, withSlash(mftp1_->CurrentDirectory()) + folderName);
            // Waits for the move to end so the refresh lists its result.
            mftp1_->WaitUntilIdle();
            RefreshRemoteList(true);
        }
    } catch (...) {
    }
    // Reached after a normal end or a caught exception, so the mode always returns to idle.
    setOperationMode(omIdle);
}

bool TMainForm::remoteAutoScroll(const QPoint &pos, qint64 now)
{
    DragDropState &s = *dragDrop_;
    // e.g. last tick 1000: calls at 1200 and 1255 return false, one at 1256 steps and sets the
    // tick to 1256.
    if (now - s.LastAutoScrollTick <= AutoScrollIntervalMs)
        return false;
    s.LastAutoScrollTick = now;
    QAbstractItemView *view = remoteList_->currentView();
    const QWidget *viewport = view->viewport();
    bool scrolled = false;
    auto step = [&scrolled](QScrollBar *bar, QAbstractSlider::SliderAction action) {
        // A bar with no range is skipped.
        if (bar->maximum() - bar->minimum() <= 0)
            return;
        const int before = bar->value();
        bar->triggerAction(action);
        // Counts only a real change; at the end of the range the step leaves the value as it was.
        scrolled = scrolled || bar->value() != before;
    };
    // Bands are 25 pixels wide at the left and right and 20 at the top and bottom; e.g. with a
    // 400-pixel-wide viewport x from 376 upwards scrolls right.
    if (pos.x() <= 24)
        step(view->horizontalScrollBar(), QAbstractSlider::SliderSingleStepSub);
    else if (pos.x() > viewport->width() - 25)
        step(view->horizontalScrollBar(), QAbstractSlider::SliderSingleStepAdd);
    if (pos.y() <= 19)
        step(view->verticalScrollBar(), QAbstractSlider::SliderSingleStepSub);
    else if (pos.y() > viewport->height() - 20)
        step(view->verticalScrollBar(), QAbstractSlider::SliderSingleStepAdd);
    return scrolled;
}

// ---- drops of remote items on the local pane ----

QString TMainForm::localDropFolder(const QMimeData *mime, int row) const
{
    // Only this window's items, while connected and idle.
    if (!engineConnected() || operationMode() != omIdle || !ownItems(mime, this, mftp1_))
        return {};
    const QModelIndex root = localList_->currentView()->rootIndex();
    if (row >= 0 && row < localModel_->rowCount(root)) {
        const QModelIndex index = localModel_->index(row, 0, root);
        if (localModel_->isDir(index)) {
            const QString folder = localModel_->filePath(index);
            // A folder row on a read-only drive gives an empty result; it does not fall back to
            // the pane's folder.
            return platform::isReadOnlyDrive(folder) ? QString() : folder;
        }
    }
    const QString folder = LocalPaneFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || platform::isReadOnlyDrive(folder))
        return {};
    return folder;
}

QString TMainForm::localFilesDropFolder(const QMimeData *mime, int row) const
{
    const std::optional<platform::ClipboardFiles> files = platform::fileListFrom(mime);
    // Data that also carries remote items is refused, so a remote drag never turns into a local
    // copy.
    if (!files || files->paths.isEmpty() || RemoteItemsOf(mime))
        return {};
    const QModelIndex root = localList_->currentView()->rootIndex();
    QString folder = LocalPaneFolder();
    if (row >= 0 && row < localModel_->rowCount(root)) {
        const QModelIndex index = localModel_->index(row, 0, root);
        if (localModel_->isDir(index))
            folder = localModel_->filePath(index);
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || platform::isReadOnlyDrive(folder))
        return {};
    // Nothing to do when every file is there already, or a folder would go
    // into itself.
    const QString clean = platform::absoluteClean(folder);
    bool anyToCopy = false;
    for (const QString &path : files->paths) {
        const QString source = platform::absoluteClean(path);
        // One dragged folder that is the target or that holds it, as isSameOrInside tests, cancels
        // the whole drop, not just that entry.
        if (QFileInfo(source).isDir() && platform::isSameOrInside(clean, source))
            return {};
        // A file whose parent is already the target is not counted; e.g. "/x/f.txt" onto "/x"
        // alone gives an empty result.
        if (QFileInfo(source).absolutePath() != clean)
            anyToCopy = true;
    }
    return anyToCopy ? folder : QString();
}

void TMainForm::copyDroppedFiles(const QStringList &paths, const QString &folder)
{
    platform::ClipboardFiles files;
    const QString clean = platform::absoluteClean(folder);
    // The same parent test again at copy time, so files already in the folder are left out of the
    // paste.
    for (const QString &path : paths)
        if (QFileInfo(platform::absoluteClean(path)).absolutePath() != clean)
            files.paths << path;
    if (files.paths.isEmpty())
        return;
    const platform::PasteOutcome outcome = platform::pasteFiles(files, folder);
    // The pane is read again even when some files failed, since others may have been copied.
    RereadLocalPane();
    if (outcome.failures.isEmpty())
        return;
    QStringList lines;
    // Each failure on its own indented line: native path, then the detail after a full-width colon
    // when there is one.
    for (const platform::PasteFailure &f : outcome.failures)
        lines << QStringLiteral("   ") + QDir::toNativeSeparators(f.source) + (f.detail.isEmpty() ? QString() : QStringLiteral("：") + f.detail);
    ui::ShowError(this, ui::pick("   以下项目未能复制：", "   以下項目未能複制：") + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
}

void TMainForm::JamShellList1DragDownLoad(const QString &path, const QMimeData *mime)
{
    // The read-only test is repeated at this point, after the drag checks.
    if (path.isEmpty() || platform::isReadOnlyDrive(path))
        return;
    DragDropState &s = *dragDrop_;
    s.DragDownloadPath = path;
    // The items are taken now while the mime data is still valid.
    s.downloadItems = ownItems(mime, this, mftp1_);
    // The download starts after the drag has returned.
    QTimer::singleShot(0, this, [this] { processLocalDrop(); });
}

void TMainForm::processLocalDrop()
{
    DragDropState &s = *dragDrop_;
    // Taken and reset at once, so a repeated call finds nothing.
    const std::optional<RemoteDragItems> items = s.downloadItems;
    const QString path = s.DragDownloadPath;
    s.downloadItems.reset();
    // Same checks as the drag: the folder or the mode may have changed since the drop.
    if (!items || items->isEmpty() || path.isEmpty() || !engineConnected() || operationMode() != omIdle
        || engineBusy() || items->folder != mftp1_->CurrentDirectory())
        return;
    runner_->state().ApplyToAll = false;
    if (transferHabits().confirmTransfer && !ui::Confirm(this, DownloadQuestion(items->folders, items->files)))
        return;
    // Checked again after the question, since the engine or the mode may have changed while it was
    // open.
    if (!engineConnected() || operationMode() != omIdle || engineBusy()
        || items->folder != mftp1_->CurrentDirectory())
        return;
    runner_->DownloadSelection(items->folders, items->files, path);
}

// ---- drops on the queue ----

bool TMainForm::queueDropAcceptable(const QMimeData *mime) const
{
    if (!mime || !engineConnected() || operationMode() != omIdle || engineBusy())
        return false;
    // Own remote items become download entries into the pane's folder, so that folder must exist.
    if (ownItems(mime, this, mftp1_))
        return !LocalPaneFolder().isEmpty();
    // Local paths become uploads into the engine's current folder, so there must be one.
    return !LocalPathsOf(mime).isEmpty() && !mftp1_->CurrentDirectory().isEmpty();
}

void TMainForm::processQueueDrop(const QMimeData *mime)
{
    if (!queueDropAcceptable(mime))
        return;
    if (const std::optional<RemoteDragItems> items = ownItems(mime, this, mftp1_)) {
        queue::AddDownloadEntries(*queueModel_, false, items->folders, LocalPaneFolder(), items->files,
                                  mftp1_->CurrentDirectory(), mftp1_->FileList());
        return;
    }
    QStringList folders, files;
    splitLocalPaths(LocalPathsOf(mime), &folders, &files);
    // The upload entries use the same folder and file split as a drop on the remote list.
    queue::AddUploadEntries(*queueModel_, false, folders, mftp1_->CurrentDirectory(), files);
}

} // namespace mainwindow
