// TTransferRunner: uploads of a selection, of folder trees and of queue
// entries. Folder trees are walked depth first, all subfolders of a folder
// before its files; a remote folder is created only when the listing of its
// parent does not show it.
#include "queue/TransferRunner.h"

#include "engine/TMFtp.h"
#include "platform/LocalFile.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFileInfo>

namespace queue {
namespace {

// Drops every trailing slash but keeps a lone root slash: "/data/logs//" becomes "/data/logs",
// while "/" stays "/", and its empty file name then makes UploadFolder return false.
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

// Every remote file and folder name in this runner is the engine's byte encoding of the local
// name.
QByteArray TTransferRunner::RemoteNameFor(const QString &localName) const
{
    return engine_.EncodeName(localName);
}

// Keeps one queue row per item. CurrentEntryIndex moves on only past a failed row, and a row that
// succeeded is removed so that the next item's row takes the same index. Nothing happens when both
// lists are empty or remoteFolder is empty.
void TTransferRunner::UploadSelection(const QStringList &folders, const QStringList &files,
                                      const QByteArray &remoteFolder)
{
    if ((folders.isEmpty() && files.isEmpty()) || remoteFolder.isEmpty())
        return;
    state_.mode = omUpload;
    state_.StopRequested = false;
    state_.CurrentEntryIndex = 0;
    ForgetOverwriteAnswer();
    // Passed to FinishRun. It is cleared once the run had to change the remote folder, and set
    // again when a stop arrives during the files.
    bool refreshAtEnd = true;
    // A selection run writes the failure status in one language.
    const QString failed = StatusFailed(true);

    AddUploadEntries(queue_, true, folders, remoteFolder, files);
    // These are the folders in view before the run, restored when the lambda reaches its end.
    const QByteArray rememberedRemote = engine_.CurrentDirectory();
    const QString rememberedLocal = host_.LocalPaneFolder();

    // Each early return leaves only this lambda, so FinishRun and the progress timer stop still
    // run on every path.
    auto run = [&] {
        if (!IsCurrentDirectory(remoteFolder)) {
            refreshAtEnd = false;
            if (state_.StopRequested)
                return;
            // When the target folder cannot be entered, every row now in the queue is marked
            // failed.
            if (!ChangeDirectoryAndWait(remoteFolder)) {
                for (int row = 0; row < queue_.count(); ++row)
                    MarkFailedAt(row, failed);
                return;
            }
        }
        // Every item goes to the remote folder the selection was for: after
        // a folder whose walk ended elsewhere the engine goes back first.
        const QByteArray target = engine_.CurrentDirectory();
        for (const QString &folder : folders) {
            if (state_.StopRequested)
                return;
            if (!QFileInfo(folder).isDir()) {
                LogSkipped(folder, PickText(host_.UseSimplified(), "文件夹不存在。", "文件夾不存在。"));
                MarkFailedAt(state_.CurrentEntryIndex++, failed, LocalMissing());
                continue;
            }
            SetStatusAt(state_.CurrentEntryIndex, Transferring());
            // BackTo runs first and short-circuits, so a folder is not walked when the engine
            // cannot return to target. UploadFolder resets treeFailures_, so the check below
            // covers this folder alone.
            const bool ok = BackTo(target) && UploadFolder(folder);
            Wait();
            if (state_.StopRequested)
                return;
            // A folder with any failed item inside fails as a whole, even when UploadFolder
            // returned true.
            if (!ok || treeFailures_ > 0)
                MarkFailedAt(state_.CurrentEntryIndex++, failed);
            else if (state_.CurrentEntryIndex < queue_.count())
                queue_.removeAt(state_.CurrentEntryIndex);
        }
        for (const QString &file : files) {
            if (state_.StopRequested)
                return;
            const QFileInfo info(file);
            if (!info.isFile()) {
                LogSkipped(file, PickText(host_.UseSimplified(), "不是一个存在的普通文件。", "不是一個存在的普通文件。"));
                MarkFailedAt(state_.CurrentEntryIndex++, failed, LocalMissing());
                continue;
            }
            SetStatusAt(state_.CurrentEntryIndex, Transferring());
            const bool ok = BackTo(target) && UploadAndWait(file, RemoteNameFor(info.fileName()));
            if (SessionAlive())
                engine_.ClearFileCache();
            if (state_.StopRequested) {
                refreshAtEnd = true;
                return;
            }
            // A refused or broken upload stays in the queue as failed.
            if (!ok)
                MarkFailedAt(state_.CurrentEntryIndex++, failed);
            else if (state_.CurrentEntryIndex < queue_.count())
                queue_.removeAt(state_.CurrentEntryIndex);
        }
        // The engine goes back to the earlier remote folder only when it is known, differs from
        // the current one and no stop was requested.
        if (!IsCurrentDirectory(rememberedRemote) && !state_.StopRequested && !rememberedRemote.isEmpty())
            ChangeDirectoryAndWait(rememberedRemote);
        if (host_.LocalPaneFolder() != rememberedLocal)
            host_.SetLocalPaneFolder(rememberedLocal);
    };
    run();
    FinishRun(refreshAtEnd);
    host_.StopProgressTimer();
}

// Creates or reuses a remote folder named after the local folder's last component inside the
// current remote folder, enters it and walks the tree there. It returns false on an empty name, an
// unopenable folder, a failed entry or a stop, and it returns true even when items inside failed;
// callers read those from treeFailures_.
bool TTransferRunner::UploadFolder(const QString &localFolder)
{
    const QString folder = withoutTrailingSlash(localFolder);
    const QString name = QFileInfo(folder).fileName();
    treeFailures_ = 0;
    if (host_.LocalPaneFolder() != folder)
        host_.SetLocalPaneFolder(folder);
    if (name.isEmpty())
        return false;
    // The folder the user chose may be reached through a link; nothing
    // below it is.
    const platform::LocalFolder root = OpenLocalFolderOrLog(folder);
    if (!root.isOpen())
        return false;
    // This real path bounds where links met during the walk may lead; see OpenForUpload.
    uploadRoot_ = root.realPath();
    const QByteArray remoteName = RemoteNameFor(name);
    const QByteArray start = engine_.CurrentDirectory();
    bool entered = false;
    // A negative index means the current listing lacks the folder. Creation is skipped when the
    // session is gone, and the change of folder that follows decides success.
    if (engine_.FolderIndex(remoteName) < 0) {
        if (state_.StopRequested)
            return false;
        if (SessionAlive()) {
            engine_.CreateDirectory(remoteName);
            Wait();
        }
        if (state_.StopRequested)
            return false;
        entered = ChangeDirectoryAndWait(remoteName);
    } else {
        if (state_.StopRequested)
            return false;
        entered = ChangeDirectoryAndWait(remoteName);
    }
    if (state_.StopRequested)
        return false;
    if (!entered)
        return false;
    UploadFolderTree(root, 0);
    // The tree ends with CDUP; a server that went elsewhere is taken back.
    if (!state_.StopRequested && !BackTo(start))
        return false;
    return true;
}

// remoteFolder is made current first, so the uploaded folder lands inside it.
bool TTransferRunner::UploadFolderTo(const QString &localFolder, const QByteArray &remoteFolder)
{
    if (!IsCurrentDirectory(remoteFolder)) {
        if (state_.StopRequested)
            return false;
        if (!ChangeDirectoryAndWait(remoteFolder))
            return false;
    }
    return UploadFolder(localFolder);
}

// Returns true with file open. On false, *failure is true only when a plain file could not be
// read; a refused link is logged as skipped and is not counted by UploadFolderTree.
bool TTransferRunner::OpenForUpload(const platform::LocalFolder &folder, const QString &name, bool link,
                                    platform::LocalFile &file, bool *failure)
{
    const bool s = host_.UseSimplified();
    const QString path = folder.filePath(name);
    *failure = false;
    if (!link) {
        // Opened without following: a file swapped for a link meanwhile is
        // refused here.
        if (file.openReadOnlyIn(folder, name, false))
            return true;
        *failure = true;
        host_.LogError(PickText(s, "无法读取本地文件“%1”：%2", "無法讀取本地文件“%1”：%2")
                           .arg(QDir::toNativeSeparators(path), platform::LocalFile::errorText(file.lastError())));
        return false;
    }
    // A link is sent as the file it leads to, and only when that file is
    // inside the tree being uploaded: the descriptor tells where it really is.
    if (!file.openReadOnlyIn(folder, name, true)) {
        LogSkipped(path, PickText(s, "这个链接不指向普通文件。", "這個鏈接不指向普通文件。"));
        return false;
    }
    // For example, with the root at /home/u/site, a link resolving to /home/u/site/img/a.png is
    // sent, while one resolving to /etc/hosts is closed and skipped.
    if (!platform::realPathInside(platform::descriptorPath(file.descriptor()), uploadRoot_)) {
        file.close();
        LogSkipped(path, PickText(s, "这个链接指向所选文件夹之外。", "這個鏈接指向所選文件夾之外。"));
        return false;
    }
    return true;
}

// Uploads the contents of folder into the remote folder the caller has already entered; depth
// counts the levels below the selected root. Failures are counted in treeFailures_, not returned,
// and the walk stops on a stop request or when a failed step leaves the session dead.
void TTransferRunner::UploadFolderTree(const platform::LocalFolder &folder, int depth)
{
    const bool s = host_.UseSimplified();
    // The walk returns to this remote folder after each subfolder, wherever the child's walk
    // ended.
    const QByteArray here = engine_.CurrentDirectory();
    int readError = 0;
    const QStringList names = folder.entryNames(&readError);
    // A listing error is counted, but whatever names came back are still processed.
    if (readError != 0) {
        ++treeFailures_;
        LogLocalFolderError(folder.path(), readError);
    }

    struct FileItem
    {
        QString name;
        bool link;
    };
    QStringList subfolders;
    QList<FileItem> files;
    for (const QString &name : names) {
        switch (folder.kindOf(name)) {
        case platform::EntryKind::Folder:
            // Hidden folders are not uploaded; hidden files are.
            if (!name.startsWith(QLatin1Char('.')))
                subfolders.append(name);
            break;
        case platform::EntryKind::File:
            files.append({name, false});
            break;
        case platform::EntryKind::Link:
            files.append({name, true});
            break;
        case platform::EntryKind::Other:
            LogSkipped(folder.filePath(name), PickText(s, "不是普通文件（管道、套接字或设备）。",
                                                   "不是普通文件（管道、套接字或設備）。"));
            break;
        case platform::EntryKind::Missing:
            break; // gone since it was listed
        }
    }

    // Subfolders first, never through a link.
    for (const QString &name : subfolders) {
        if (state_.StopRequested)
            return;
        // This counts once for the whole level: all remaining subfolders here are skipped, but the
        // files are still sent. With a limit of 2, the root (0) and its subfolders (1) descend,
        // while their subfolders (2) stop here.
        if (depth >= maxTreeDepth_) {
            ++treeFailures_;
            LogTooDeep(folder.path());
            break;
        }
        const platform::LocalFolder sub = ChildFolderOrLog(folder, name, false);
        if (!sub.isOpen()) {
            ++treeFailures_;
            continue;
        }
        const QByteArray remoteName = RemoteNameFor(name);
        if (engine_.FolderIndex(remoteName) < 0) {
            if (SessionAlive()) {
                engine_.CreateDirectory(remoteName);
                Wait();
            }
            if (state_.StopRequested)
                return;
        }
        // The walk goes on to the next subfolder only if the session lives and the engine got back
        // here.
        if (!ChangeDirectoryAndWait(remoteName)) {
            ++treeFailures_;
            if (!SessionAlive() || !BackTo(here))
                return;
            continue;
        }
        host_.SetLocalPaneFolder(sub.path());
        UploadFolderTree(sub, depth + 1);
        if (state_.StopRequested || !SessionAlive())
            return;
        // The next folder is made and entered from here.
        if (!BackTo(here)) {
            ++treeFailures_;
            return;
        }
    }

    // Then the files, hidden ones included.
    for (const FileItem &item : files) {
        if (state_.StopRequested)
            return;
        platform::LocalFile file;
        bool failure = false;
        if (!OpenForUpload(folder, item.name, item.link, file, &failure)) {
            if (failure)
                ++treeFailures_;
            continue;
        }
        const bool ok = UploadOpenedAndWait(file, folder.filePath(item.name), RemoteNameFor(item.name));
        if (state_.StopRequested) {
            if (SessionAlive())
                engine_.ClearFileCache();
            return;
        }
        if (!ok) {
            ++treeFailures_;
            if (!SessionAlive())
                return;
        }
    }

    // After the files, the remote listing is refreshed and waited for. The engine then moves up
    // one level unless stopped, and the local pane shows the parent folder.
    host_.RefreshRemoteList(true);
    Wait();
    if (!state_.StopRequested)
        ChangeUpAndWait();
    host_.SetLocalPaneFolder(QFileInfo(folder.path()).absolutePath());
}

// Returns false for an unknown id, an entry that is not an upload, or a failure marked here. A
// stop before the transfer returns true and leaves the entry unmarked.
bool TTransferRunner::RunUploadEntry(TQueueModel::Id id)
{
    int row = queue_.rowOf(id);
    if (row < 0 || !queue_.entry(row).isUpload())
        return false;
    const QueueEntry entry = queue_.entry(row);
    SetStatusOf(id, Transferring());
    const QString local = entry.localPath();
    const bool s = host_.UseSimplified();

    if (entry.isFolder()) {
        if (!QFileInfo(local).isDir()) {
            LogSkipped(local, PickText(s, "文件夹不存在。", "文件夾不存在。"));
            MarkFailedAt(queue_.rowOf(id), Failed(), LocalMissing());
            return false;
        }
        if (state_.StopRequested)
            return true;
        const bool ok = UploadFolderTo(local, entry.remotePath());
        // A folder entry succeeds only when the walk returned true and nothing inside failed.
        return EndEntry(id, ok && treeFailures_ == 0);
    }

    const QFileInfo info(local);
    if (!info.isFile()) {
        LogSkipped(local, PickText(s, "不是一个存在的普通文件。", "不是一個存在的普通文件。"));
        MarkFailedAt(queue_.rowOf(id), Failed(), LocalMissing());
        return false;
    }
    if (!IsCurrentDirectory(entry.remotePath())) {
        if (state_.StopRequested)
            return true;
        if (!ChangeDirectoryAndWait(entry.remotePath())) {
            MarkFailedAt(queue_.rowOf(id), Failed());
            return false;
        }
    }
    if (state_.StopRequested)
        return true;
    return EndEntry(id, UploadAndWait(local, RemoteNameFor(info.fileName())));
}

} // namespace queue
