// Operations on remote names that move no file contents: directory
// changes, folders, deletes, renames, moves and permissions.

#include "engine/TMFtp.h"

#include "engine/FtpCache.h"
#include "engine/FtpLoginRules.h"
#include "engine/TMFtpInternal.h"
#include "platform/EventLoop.h"

using namespace ftp;

// BeginOperation gates every command here; when it refuses, nothing is sent. In synchronous mode
// the call waits while the reply chain keeps the session busy.
void TMFtp::ChangeDirectory(const QByteArray &directory)
{
    if (!BeginOperation())
        return;
    operation_ = opChangeDir;
    SendCommand("CWD " + directory, FTP_HANDLER(OnCwdReply));
    if (!asynchronous_)
        WaitWhileBusy();
}

void TMFtp::ChangeDirectoryUp()
{
    if (!BeginOperation())
        return;
    operation_ = opParentDir;
    SendCommand("CDUP ", FTP_HANDLER(OnCwdReply));
    if (!asynchronous_)
        WaitWhileBusy();
}

// CWD and CDUP share this handler. A quoted path in the success reply sets currentDirectory_
// directly and saves a PWD round trip. A refusal sets changeDirOK_ false and ends the operation.
void TMFtp::OnCwdReply(const QByteArray &reply)
{
    if (!IsCompletion(reply)) {
        changeDirOK_ = false;
        ReportRefusal(reply);
        PostReady();
        return;
    }
    changeDirOK_ = true;
    if (reply.contains('"')) {
        currentDirectory_ = QuotedPath(reply);
        PostReady();
        return;
    }
    SendCommand("PWD", FTP_HANDLER(OnPwdReply));
}

void TMFtp::OnPwdReply(const QByteArray &reply)
{
    if (IsCompletion(reply)) {
        currentDirectory_ = QuotedPath(reply);
        // Only paths taken from PWD replies pass through DrivePathToUnix for these two server
        // types; a path quoted in the CWD reply is stored as given.
        if (serverType_ == ftpstNetTerm || serverType_ == ftpstServU)
            currentDirectory_ = DrivePathToUnix(currentDirectory_);
    } else {
        changeDirOK_ = false;
        errorText_ = DecodeName(FinalReplyLine(reply));
        ReportError(errorCommandFailed);
    }
    PostReady();
}

// ---- Folders and files ----

void TMFtp::OnPlainCompletionReply(const QByteArray &reply)
{
    // Shared by MKD and DELE: any reply other than a completion is reported as a refusal, and both
    // outcomes end the operation.
    if (!IsCompletion(reply)) {
        ReportRefusal(reply);
    }
    PostReady();
}

void TMFtp::CreateDirectory(const QByteArray &name)
{
    if (!BeginOperation())
        return;
    operation_ = opMakeDir;
    SendCommand("MKD " + name, FTP_HANDLER(OnPlainCompletionReply));
    if (!asynchronous_)
        WaitWhileBusy();
}

void TMFtp::DeleteFile(const QByteArray &name)
{
    // An empty name returns before BeginOperation, so no command is sent and no ready message is
    // posted.
    if (name.isEmpty() || !BeginOperation())
        return;
    operation_ = opDeleteFile;
    SendCommand("DELE " + name, FTP_HANDLER(OnPlainCompletionReply));
    if (!asynchronous_)
        WaitWhileBusy();
}

void TMFtp::RemoveDirectory(const QByteArray &name)
{
    if (name.isEmpty() || !BeginOperation())
        return;
    operation_ = opRemoveDir;
    // The trimmed name is kept for OnRmdReply to locate the cache entries, while RMD itself sends
    // the name as given.
    removedDirectory_ = name.trimmed();
    SendCommand("RMD " + name, FTP_HANDLER(OnRmdReply));
    if (!asynchronous_)
        WaitWhileBusy();
}

// Relative names are appended to the current directory. For example, "/pub" with "old" gives
// "/pub/old", and "/" with "old" gives "/old". Names starting with '/' come back unchanged.
QByteArray TMFtp::JoinWithCurrentDirectory(const QByteArray &name) const
{
    if (name.startsWith('/'))
        return name;
    QByteArray path = currentDirectory_;
    if (!path.endsWith('/'))
        path += '/';
    return path + name;
}

void TMFtp::RemoveCacheFiles(const QByteArray &directory)
{
    // Both the folder listing cache and the file listing cache of the directory are dropped.
    ftpcache::RemoveCacheFile(CachePath(directory, ftpcache::Folders));
    ftpcache::RemoveCacheFile(CachePath(directory, ftpcache::Files));
}

void TMFtp::OnRmdReply(const QByteArray &reply)
{
    if (IsCompletion(reply)) {
        RemoveCacheFiles(JoinWithCurrentDirectory(removedDirectory_));
    } else {
        ReportRefusal(reply);
    }
    PostReady();
}

void TMFtp::ChangeMode(const QByteArray &fileName, const QByteArray &mode)
{
    if (!BeginOperation())
        return;
    operation_ = opChangeMode;
    SendCommand("SITE CHMOD " + mode + " " + fileName, FTP_HANDLER(OnChmodReply));
    if (!asynchronous_)
        WaitWhileBusy();
}

void TMFtp::OnChmodReply(const QByteArray &reply)
{
    // "421 Maybe later." counts as done; a refusal, or a line that is no
    // reply at all, does not.
    if (const int code = ReplyCode(reply); code == 0 || code / 100 == 5) {
        errorText_ = DecodeName(FinalReplyLine(reply));
        ReportError(errorCommandFailed);
    }
    PostReady();
}

// ---- Renames and moves ----

void TMFtp::RenameFile(const QByteArray &oldName, const QByteArray &newName)
{
    // An empty source, or a rename onto the same name, returns without starting an operation.
    if (oldName.isEmpty() || oldName == newName || !BeginOperation())
        return;
    operation_ = opRename;
    newName_ = newName;
    renameFrom_ = oldName;
    StartRenamePair();
    if (!asynchronous_)
        WaitWhileBusy();
}

// SIZE answers only in the binary type on many servers ("550 SIZE not
// allowed in ASCII mode."), and a refused SIZE would let the rename go over
// an existing file unasked: the check runs in type I.
void TMFtp::StartRenamePair()
{
    // Without SIZE support, RNFR goes out at once, and no check for an existing target is made.
    if (sizeSupported_)
        SetType("I", FTP_HANDLER(OnRenameTypeReply));
    else
        SendCommand("RNFR " + renameFrom_, FTP_HANDLER(OnRnfrReply));
}

void TMFtp::OnRenameTypeReply(const QByteArray &)
{
    // The TYPE reply is ignored. SIZE on the new name only probes whether a file already sits
    // there.
    SendCommand("SIZE " + newName_, FTP_HANDLER(OnRenameTargetSizeReply));
}

void TMFtp::OnRenameTargetSizeReply(const QByteArray &reply)
{
    // A completion means the target exists, and any answer but "Overwrite" cancels the pair with
    // opNone. "Not implemented" turns the probe off for later renames. Any other reply counts as
    // no target, and the rename proceeds.
    if (IsCompletion(reply)) {
        if (AskInfo(needOverwriteConfirm, QString()) != QLatin1String("Overwrite")) {
            operation_ = opNone;
            PostReady();
            return;
        }
    } else if (IsNotImplemented(reply)) {
        sizeSupported_ = false;
    }
    SendCommand("RNFR " + renameFrom_, FTP_HANDLER(OnRnfrReply));
}

void TMFtp::OnRnfrReply(const QByteArray &reply)
{
    // RNTO is sent only after an intermediate (3xx) reply to RNFR.
    if (IsIntermediate(reply)) {
        SendCommand("RNTO " + newName_, FTP_HANDLER(OnRntoReply));
        return;
    }
    ReportRefusal(reply);
    PostReady();
}

void TMFtp::OnRntoReply(const QByteArray &reply)
{
    if (!IsCompletion(reply)) {
        ReportRefusal(reply);
    }
    PostReady();
}

void TMFtp::RenameFiles(const QList<QByteArray> &oldNames, const QList<QByteArray> &newNames)
{
    if (oldNames.size() != newNames.size() || !BeginOperation())
        return;
    operation_ = opRenameBatch;
    // The batch posts a single ready message at its end rather than one per pair.
    notifyReady_ = false;
    batchAborted_ = false;
    const QList<QByteArray> from = oldNames;
    const QList<QByteArray> to = newNames;
    // Each pair runs to its end by pumping events until itemPending_ clears. The loop stops early
    // on batchAborted_ or a lost connection.
    for (qsizetype i = 0; i < from.size() && !batchAborted_ && connected_; ++i) {
        operation_ = opRenameBatch; // a skipped pair set opNone
        itemPending_ = true;
        newName_ = to.at(i);
        renameFrom_ = from.at(i);
        StartRenamePair();
        while (itemPending_ && connected_)
            platform::pumpEvents();
    }
    batchAborted_ = false;
    notifyReady_ = true;
    if (!connected_) {
        abortPendingNotify_ = false;
        return; // the end of the session posted its own ready message
    }
    // The last pair may have left opNone after a skipped overwrite, so the batch's own operation
    // is restored before reporting.
    operation_ = opRenameBatch;
    PostReady();
}

void TMFtp::MoveFiles(const QList<QByteArray> &names, const QByteArray &targetDirectory)
{
    if (names.isEmpty() || targetDirectory.isEmpty() || !BeginOperation())
        return;
    operation_ = opMove;
    busy_ = false; // so that RenameFiles can begin
    QByteArray target = targetDirectory;
    if (!target.endsWith('/'))
        target += '/';
    QList<QByteArray> targets;
    for (const QByteArray &name : names) {
        const qsizetype slash = name.lastIndexOf('/');
        // Each file keeps only its base name. For example, "a/b/c.txt" moved to "/dst" becomes
        // "/dst/c.txt".
        targets.append(target + (slash < 0 ? name : name.mid(slash + 1)));
    }
    RenameFiles(names, targets);
    // The target directory's cache is dropped after the moves. A trailing slash is cut except on
    // the root, so "/dst/" becomes "/dst" and "/" stays "/".
    QByteArray path = JoinWithCurrentDirectory(targetDirectory);
    if (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    RemoveCacheFiles(path);
}
