// TTransferRunner: shared state, waiting for the engine, local names,
// FinishRun and the Stop command.
#include "queue/TransferRunner.h"

#include "engine/TMFtp.h"
#include "platform/EventLoop.h"
#include "platform/LocalFile.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <utility>

namespace queue {

QString PickText(bool simplified, const char *s, const char *t)
{
    // The literals are expected to be UTF-8 encoded Chinese text.
    return QString::fromUtf8(simplified ? s : t);
}

TTransferRunner::TTransferRunner(TMFtp &engine, TQueueModel &queue, TransferHost &host)
    : engine_(engine), queue_(queue), host_(host)
{
}

// ---- names and paths ----

QString TTransferRunner::SafeLocalName(const QByteArray &remoteName, TMFtpNameCharset charset)
{
    // Rejects the dot names on the raw bytes, before any decoding.
    if (remoteName.isEmpty() || remoteName == "." || remoteName == "..")
        return QString();
    for (const char c : remoteName) {
        const auto u = static_cast<unsigned char>(c);
        // Any separator, C0 control byte or DEL refuses the name, so no byte-level path trick
        // reaches the decoder.
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f)
            return QString();
    }
    const QString name = DecodeRemoteName(remoteName, charset);
    // The decoded text is checked again, so the result never holds a separator or a dot name
    // whatever the charset's decoding yields.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')))
        return QString();
    return name;
}

QByteArray TTransferRunner::LastRemoteComponent(const QByteArray &path)
{
    // A relative path is returned whole: "a/b" stays "a/b", while "/pub/x" gives "x" and "/pub/"
    // gives an empty result.
    if (!path.startsWith('/'))
        return path;
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray TTransferRunner::RemoteParent(const QByteArray &path)
{
    // "/pub/x" gives "/pub", "/x" gives "/", and "x" gives empty bytes.
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray();
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray TTransferRunner::WithSlash(const QByteArray &folder)
{
    // Empty bytes become "/".
    return folder.endsWith('/') ? folder : folder + '/';
}

QByteArray TTransferRunner::WithoutTrailingSlashes(QByteArray path)
{
    // The size > 1 test keeps the root: "//" gives "/", "/a//" gives "/a".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QString TTransferRunner::LocalJoin(const QString &folder, const QString &name)
{
    // An empty folder yields "/name".
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString TTransferRunner::LocalNameOrLog(const QByteArray &remoteName)
{
    // The session's name charset decides how the bytes decode.
    const QString name = SafeLocalName(remoteName, engine_.NameCharset());
    if (name.isEmpty()) {
        host_.LogError(PickText(host_.UseSimplified(), "跳过不安全的远程名称“%1”：它不能用作本地文件名。",
                            "跳過不安全的遠程名稱“%1”：它不能用作本地文件名。")
                           .arg(QString::fromLatin1(remoteName.toPercentEncoding("/\\ "))));
    }
    return name;
}

// ---- waiting ----

void TTransferRunner::Wait()
{
    engine_.WaitUntilIdle();
}

bool TTransferRunner::SessionAlive()
{
    return engine_.Connected();
}

bool TTransferRunner::IsCurrentDirectory(const QByteArray &folder) const
{
    const QByteArray current = engine_.CurrentDirectory();
    if (folder == current)
        return true;
    // Trailing slashes are ignored, so "/pub/" matches "/pub". An empty folder only matches an
    // empty current directory, by the exact test above.
    return !folder.isEmpty() && WithoutTrailingSlashes(folder) == WithoutTrailingSlashes(current);
}

bool TTransferRunner::ChangeDirectoryAndWait(const QByteArray &folder)
{
    if (!SessionAlive())
        return false;
    engine_.ChangeDirectory(folder);
    Wait();
    // The session is checked again because it may have ended while waiting; ChangeDirOK alone
    // would then describe a dead session.
    return SessionAlive() && engine_.ChangeDirOK();
}

bool TTransferRunner::ChangeUpAndWait()
{
    if (!SessionAlive())
        return false;
    engine_.ChangeDirectoryUp();
    Wait();
    return SessionAlive() && engine_.ChangeDirOK();
}

bool TTransferRunner::BackTo(const QByteArray &folder)
{
    // An empty folder means there is nowhere to return to, so only the session is checked.
    if (folder.isEmpty() || IsCurrentDirectory(folder))
        return SessionAlive();
    // The directory is compared again after the change, so a reply of success that leaves the
    // engine elsewhere still counts as failure.
    return ChangeDirectoryAndWait(folder) && IsCurrentDirectory(folder);
}

bool TTransferRunner::DownloadAndWait(const QByteArray &remoteName, const platform::LocalFolder &folder,
                                      const QString &name)
{
    if (!SessionAlive())
        return false;
    engine_.DownloadFileTo(remoteName, folder, name);
    Wait();
    // A session that ended during the transfer leaves no proof of a complete file.
    const bool ok = SessionAlive() && engine_.TransferOK();
    // Only transfers the engine confirmed as complete on a live session are counted.
    if (ok)
        ++filesTransferred_;
    return ok;
}

bool TTransferRunner::UploadAndWait(const QString &localPath, const QByteArray &remoteName)
{
    // The engine reports a file that cannot be opened.
    platform::LocalFile file;
    file.openReadOnly(localPath);
    return UploadOpenedAndWait(file, localPath, remoteName);
}

bool TTransferRunner::UploadOpenedAndWait(platform::LocalFile &file, const QString &localPath,
                                          const QByteArray &remoteName)
{
    if (!SessionAlive())
        return false;
    engine_.UploadOpenedFile(file, localPath, remoteName);
    Wait();
    const bool ok = SessionAlive() && engine_.TransferOK();
    if (ok)
        ++filesTransferred_;
    return ok;
}

// ---- local folders ----

void TTransferRunner::ForgetOverwriteAnswer()
{
    state_.ApplyToAll = false;
    // Called at the start of each run, so an "apply to all" answer never carries into the next
    // run.
    state_.RememberedAnswer.clear();
}

void TTransferRunner::LogLocalFolderError(const QString &path, int error)
{
    const bool s = host_.UseSimplified();
    const QString shown = QDir::toNativeSeparators(path);
    // ELOOP gets its own message naming a link; any other error shows the platform's error text.
    if (error == ELOOP)
        host_.LogError(PickText(s, "本地“%1”是一个链接：不进入，也不经它写入。", "本地“%1”是一個鏈接：不進入，也不經它寫入。")
                           .arg(shown));
    else
        host_.LogError(PickText(s, "无法使用本地文件夹“%1”：%2", "無法使用本地文件夾“%1”：%2")
                           .arg(shown, platform::LocalFile::errorText(error)));
}

void TTransferRunner::LogTooDeep(const QString &path)
{
    host_.LogError(PickText(host_.UseSimplified(), "“%1”下的文件夹超过 %2 层，没有传送。",
                        "“%1”下的文件夾超過 %2 層，沒有傳送。")
                       .arg(QDir::toNativeSeparators(path))
                       .arg(maxTreeDepth_));
}

void TTransferRunner::LogSkipped(const QString &path, const QString &why)
{
    host_.LogStatus(PickText(host_.UseSimplified(), "跳过“%1”：%2", "跳過“%1”：%2").arg(QDir::toNativeSeparators(path), why));
}

bool TTransferRunner::EnsureEntryFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    const bool s = host_.UseSimplified();
    // "C:\dl" from a queue file written on Windows is no folder here, and
    // a relative path would land wherever the program happens to run.
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
        host_.LogError(PickText(s, "本地文件夹“%1”不存在，它也不是本系统的绝对路径：不创建。",
                            "本地文件夾“%1”不存在，它也不是本系統的絕對路徑：不創建。")
                           .arg(path));
        return false;
    }
    // mkpath also creates missing parent folders.
    if (!QDir().mkpath(path)) {
        host_.LogError(PickText(s, "无法创建本地文件夹“%1”。", "無法創建本地文件夾“%1”。").arg(path));
        return false;
    }
    return true;
}

platform::LocalFolder TTransferRunner::OpenLocalFolderOrLog(const QString &path)
{
    platform::LocalFolder folder = platform::LocalFolder::open(path);
    // The handle is returned even when it failed to open, so callers must test isOpen()
    // themselves.
    if (!folder.isOpen())
        LogLocalFolderError(path, folder.lastError());
    return folder;
}

platform::LocalFolder TTransferRunner::ChildFolderOrLog(const platform::LocalFolder &parent, const QString &name,
                                                        bool create)
{
    platform::LocalFolder folder = parent.child(name, create);
    if (!folder.isOpen())
        LogLocalFolderError(folder.path(), folder.lastError());
    return folder;
}

// ---- queue rows ----

QString TTransferRunner::Transferring() const
{
    return StatusTransferring(host_.UseSimplified());
}

QString TTransferRunner::Failed() const
{
    return StatusFailed(host_.UseSimplified());
}

void TTransferRunner::SetStatusAt(int row, const QString &status)
{
    // Out-of-range rows are ignored, which makes a -1 from rowOf, for an entry that has left the
    // queue, a no-op.
    if (row >= 0 && row < queue_.count())
        queue_.setStatus(row, status);
}

void TTransferRunner::SetStatusOf(TQueueModel::Id entry, const QString &status)
{
    SetStatusAt(queue_.rowOf(entry), status);
}

void TTransferRunner::RemoveEntry(TQueueModel::Id entry)
{
    const int row = queue_.rowOf(entry);
    if (row >= 0)
        queue_.removeAt(row);
}

void TTransferRunner::MarkFailedAt(int row, const QString &status, const QString &reason)
{
    // A row that is gone records no failure at all.
    if (row < 0 || row >= queue_.count())
        return;
    queue_.setStatus(row, status);
    const QueueEntry &entry = queue_.entry(row);
    RunFailure failure;
    failure.localPath = entry.localPath();
    failure.remotePath = queue_.text(row, RemotePathColumn);
    failure.upload = entry.isUpload();
    failure.reason = reason;
    // When no reason was given, one is chosen in order: a lost session, then the engine's own
    // error, then a 4xx or 5xx server reply. Otherwise the reason stays empty.
    if (failure.reason.isEmpty()) {
        if (!SessionAlive())
            failure.reason = PickText(host_.UseSimplified(), "连接已断开", "連接已斷開");
        else if (engine_.ErrorCode() != errorNone)
            failure.reason = engine_.ErrorText();
        else if (engine_.LastReply().startsWith('4') || engine_.LastReply().startsWith('5'))
            // The server's refusal, in its own words ("550 No such file").
            failure.reason = engine_.DecodeName(engine_.LastReply().trimmed());
    }
    failures_.append(failure);
}

QString TTransferRunner::LocalMissing() const
{
    return PickText(host_.UseSimplified(), "本地文件或文件夹不存在，或不能创建", "本地文件或文件夾不存在，或不能創建");
}

bool TTransferRunner::EndEntry(TQueueModel::Id entry, bool ok)
{
    // During a stop the entry stays in the queue and is not recorded as a failure.
    if (state_.StopRequested)
        return true; // keeps the status Stop gave it
    if (!ok) {
        MarkFailedAt(queue_.rowOf(entry), Failed());
        return false;
    }
    RemoveEntry(entry);
    return true;
}

// ---- end of a run, Stop ----

void TTransferRunner::FinishRun(bool refresh)
{
    // The log is turned on before the refresh, so the refresh's lines are logged.
    host_.SetLogEnabled(true);
    if (refresh)
        host_.RefreshRemoteList(false);
    RunOutcome outcome;
    // The outcome is read from the flags before they are reset below. std::exchange leaves
    // failures_ empty for the next run.
    outcome.stopped = state_.StopRequested;
    outcome.sessionLost = sessionLost_;
    outcome.failures = std::exchange(failures_, {});
    sessionLost_ = false;
    state_.StopRequested = false;
    state_.CurrentEntry.reset();
    state_.ResumeInterrupted = false;
    host_.ShowRunFinished(outcome);
    // The mode becomes idle only after the host has shown the outcome, and OperationEnded is
    // called last.
    state_.mode = omIdle;
    host_.OperationEnded();
}

void TTransferRunner::Stop()
{
    // A Stop outside a run, without a connection, or repeated before the run reacts does nothing.
    if (state_.mode == omIdle || !engine_.Connected() || state_.StopRequested)
        return;
    const bool s = host_.UseSimplified();
    const QString uploadStopped = PickText(s, "用户终止上传文件...", "用戶終止上傳文件...");
    const QString downloadStopped = PickText(s, "用户终止下载文件...", "用戶終止下載文件...");

    bool skipToAbort = false;
    if (state_.mode == omDelete) {
        // The first Stop in a delete only sets DeleteCancelled, silences the log and lets the walk
        // notice it. No engine abort is made.
        if (!state_.DeleteCancelled) {
            host_.LogStatus(PickText(s, "中止删除操作...", "中止刪除操作..."));
            host_.SetLogEnabled(false);
            state_.DeleteCancelled = true;
            platform::pumpPendingEvents();
            return;
        }
        skipToAbort = true; // a second Stop during the same delete
    }
    if (!skipToAbort) {
        if (state_.mode == omUpload) {
            host_.LogStatus(uploadStopped);
        } else if (state_.mode == omDownload) {
            host_.LogStatus(downloadStopped);
        } else if (state_.mode == omQueue && state_.CurrentEntry) {
            const int row = queue_.rowOf(*state_.CurrentEntry);
            if (row >= 0) {
                queue_.setStatus(row, StatusCancelled());
                host_.LogStatus(queue_.entry(row).isUpload() ? uploadStopped : downloadStopped);
            }
        }
    }
    const TMFtpOperation op = engine_.Operation();
    const QString fileName = QFileInfo(engine_.LocalFile()).fileName();
    // Names the file of whatever transfer the engine is doing at this moment.
    if (op == opUpload)
        host_.LogStatus(PickText(s, "上传 %1 文件失败！", "上傳 %1 文件失敗！").arg(fileName));
    else if (op == opDownload)
        host_.LogStatus(PickText(s, "下载 %1 文件失败！", "下載 %1 文件失敗！").arg(fileName));
    if (state_.mode == omUpload || state_.mode == omDownload)
        SetStatusAt(state_.CurrentEntryIndex, StatusCancelled());

    state_.StopRequested = true;
    // Events are handled here; a run that completes meanwhile calls FinishRun, which clears
    // StopRequested, and then no abort is sent.
    platform::pumpPendingEvents();
    if (!state_.StopRequested)
        return; // the run ended meanwhile
    // Abort is sent only while a transfer is still under way; between transfers the flag alone
    // ends the run.
    if (engine_.Operation() == opDownload || engine_.Operation() == opUpload) {
        engine_.Abort();
        host_.StopProgressTimer();
        host_.ShowTransferEnd();
    }
}

} // namespace queue
