#pragma once
// The transfer runners: uploads and downloads of a selection or of one queue
// entry, whole folder trees in both directions, and the queue driver. They
// drive the window's single engine one operation at a time: start it, wait
// with TMFtp::WaitUntilIdle (the event loop keeps running, so Stop and the
// progress display are served), then choose the next step from the engine's
// flags and lists.
//
// One class, several files:
//   TransferRunner.cpp  shared state, waiting, local names, FinishRun, Stop
//   UploadRunner.cpp    UploadSelection, UploadFolder*, RunUploadEntry
//   DownloadRunner.cpp  DownloadSelection, DownloadFolder*, RunDownloadEntry
//   QueueDriver.cpp     RunQueueEntry, RunAllEntries, RunSelectedEntry
//   DeleteRunner.cpp    DeleteSelection, DeleteFolderTree, DeleteFolderContents
//
// The runners rely on the host listing the new remote folder after every
// change of folder (its OnDirectoryChanged handler), so that when the engine
// is idle again FileList and FolderList describe the folder it is in.
//
// Where the files go and come from:
// - every folder step ends where it started: a step that fails after it
//   entered a remote folder goes back, and before each item of a selection
//   the engine is back in the selection's folder, or that item fails;
// - local folder trees are walked through open folder handles
//   (platform::LocalFolder): a linked folder is never entered, up or down,
//   and a link planted in a target folder is never written through;
// - uploads send regular files only; a pipe, socket or device is skipped
//   with a log line; a link is sent (as the file it leads to) only when that
//   file lies inside the uploaded tree;
// - a tree deeper than MaxTreeDepth() levels counts as a failure of its entry;
// - a queue entry's missing local folder is created only when its path is
//   absolute on this system; any other path fails the entry with a log line.

#include "engine/FtpFeatureUse.h"
#include "platform/LocalFolder.h"
#include "queue/OperationMode.h"
#include "queue/QueueModel.h"
#include "queue/RunOutcome.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TMFtp;

namespace platform {
class LocalFile;
}

namespace queue {

// The Simplified or the Traditional text (UTF-8).
QString PickText(bool simplified, const char *simplifiedText, const char *traditionalText);

// Levels of folders below the one a tree transfer starts with.
inline constexpr int DefaultMaxTreeDepth = 256;

// What the runners need from the window around them.
class TransferHost
{
public:
    virtual ~TransferHost() = default;
    // The folder the local pane shows; empty when it shows none.
    virtual QString LocalPaneFolder() const = 0;
    virtual void SetLocalPaneFolder(const QString &folder) = 0;
    virtual void RereadLocalPane() = 0;
    // Lists the current remote folder again (cache off) and waits.
    virtual void RefreshRemoteList(bool force) = 0;
    virtual void SetLogEnabled(bool on) = 0;
    virtual void LogStatus(const QString &text) = 0;
    virtual void LogError(const QString &text) = 0;
    // The end of a run: the progress display off, the status bar telling
    // what the run came to (RunOutcomeText), failures where the user can
    // open them. The one place a run's end reaches the window.
    virtual void ShowRunFinished(const RunOutcome &outcome) = 0;
    // The session ended under a run: logs in again to the same server and
    // folder and waits; true when the session is back. Hosts that cannot
    // reconnect keep the default.
    virtual bool ReconnectSession() { return false; }
    virtual void StopProgressTimer() = 0;
    // The transfer-end display after an abort.
    virtual void ShowTransferEnd() = 0;
    virtual bool UseSimplified() const = 0;
    // Every long operation (a transfer run, a recursive delete) has ended
    // and OperationMode is omIdle again.
    virtual void OperationEnded() {}
};

// The state the runners share with the window's commands.
struct TransferState
{
    OperationMode mode = omIdle;
    bool StopRequested = false;
    bool DeleteCancelled = false;
    // Row of the entry a selection run works on.
    int CurrentEntryIndex = 0;
    // The entry a queue run works on.
    std::optional<TQueueModel::Id> CurrentEntry;
    // The overwrite dialog's answer kept for the rest of a run; every run
    // starts without one.
    bool ApplyToAll = false;
    QString RememberedAnswer;
    // Remote folders entered during one recursive walk (cuts link loops).
    QList<QByteArray> VisitedFolders;
    // Set while an entry that a lost connection interrupted runs again:
    // existing files that can be resumed are resumed, complete ones skipped,
    // without asking.
    bool ResumeInterrupted = false;
};

class TTransferRunner
{
public:
    TTransferRunner(TMFtp &engine, TQueueModel &queue, TransferHost &host);

    TransferState &state() { return state_; }
    const TransferState &state() const { return state_; }

    // ---- uploads ----
    void UploadSelection(const QStringList &folders, const QStringList &files, const QByteArray &remoteFolder);
    bool UploadFolder(const QString &localFolder);
    bool UploadFolderTo(const QString &localFolder, const QByteArray &remoteFolder);
    // The content of an open local folder into the current remote folder,
    // `depth` levels below the folder the tree started with; then CDUP.
    void UploadFolderTree(const platform::LocalFolder &folder, int depth);
    bool RunUploadEntry(TQueueModel::Id entry);

    // ---- downloads ----
    void DownloadSelection(const QList<QByteArray> &folders, const QList<QByteArray> &files,
                           const QString &localFolder);
    bool DownloadFolder(const QByteArray &remotePath, const QString &localFolder);
    // The current remote folder's content into an open local folder, `depth`
    // levels below the folder the tree started with; then CDUP.
    void DownloadFolderTree(const platform::LocalFolder &folder, bool first, int depth);
    bool RunDownloadEntry(TQueueModel::Id entry);

    // ---- the queue ----
    // Runs one entry (or CurrentEntry when none is given); true when the
    // entry was handled (removed, or a stop was requested).
    bool RunQueueEntry(std::optional<TQueueModel::Id> entry);
    // Every entry present at the start, top to bottom.
    void RunAllEntries();
    // Only the entry at `row`.
    void RunSelectedEntry(int row);

    // The common end of every run: hands the run's outcome to the host.
    void FinishRun(bool refresh);
    // The failures recorded so far in the current run.
    const QList<RunFailure> &runFailures() const { return failures_; }
    // The Stop command: does nothing unless a run is active.
    void Stop();

    // Files moved by the runs since construction (uploads and downloads that
    // the engine reported as done).
    qint64 filesTransferred() const { return filesTransferred_; }

    // How many levels of folders a tree transfer goes down; folders below
    // are not transferred and count as failures.
    int MaxTreeDepth() const { return maxTreeDepth_; }
    void SetMaxTreeDepth(int levels) { maxTreeDepth_ = levels; }

    // ---- the recursive delete (DeleteRunner.cpp) ----
    // Deletes remote folder trees and files of the current folder, names as
    // listed there. OperationMode is omDelete while it runs, the engine's
    // Cache is off; at the end (also after Stop) the cache setting comes
    // back, the current folder is listed again, the log is on and the mode
    // is omIdle. Stop sets DeleteCancelled: no further engine call is made
    // and the engine stays where it is.
    //
    // The walk never leaves the trees it was asked to delete:
    // - a folder entry that is a link (its LinkTo is not empty) is never
    //   entered; the link itself is removed with DELE, its target is left;
    // - a folder the server refuses to enter is left with its contents;
    // - a folder that still holds anything afterwards (such a folder, an
    //   entry the server would not delete, a folder reached a second time
    //   or more than 256 levels down) is not removed, nor any folder above
    //   it, so a server whose RMD removes whole trees removes nothing unseen;
    // - after each CDUP the engine must be in the folder above, else it goes
    //   there by its full path before any RMD; "." and ".." are never touched.
    void DeleteSelection(const QList<QByteArray> &folders, const QList<QByteArray> &files);
    // Deletes one folder of the current folder with everything in it; true
    // when it is gone. VisitedFolders holds the folders entered meanwhile.
    bool DeleteFolderTree(const QByteArray &folder);
    // The engine is inside the folder to empty (`first`: the folder
    // DeleteFolderTree entered): deletes its files and links, empties and
    // removes its subfolders, then goes up with CDUP. True when the folder
    // was left empty.
    bool DeleteFolderContents(bool first);
    // A name typed by the user as the server's bytes (see RemoteNameFor).
    QByteArray TypedRemoteName(const QString &name) const { return RemoteNameFor(name); }

private:
    // DELE and RMD of one name, waiting; true when the server accepted it.
    bool DeleteEntryAndWait(const QByteArray &name);
    bool RemoveFolderAndWait(const QByteArray &name);
    bool ServerAccepted(int refusalsBefore) const;
    // Makes sure the engine is in `folder` (by its full path when CDUP went
    // elsewhere); false when it is not, or the delete was cancelled.
    bool BackIn(const QByteArray &folder);
    // The engine errors reported while a DeleteSelection runs.
    int refusals_ = 0;
    int refusalSlot_ = -1;

public:
    // ---- end of the recursive delete ----

    // ---- helpers with no engine behind them ----
    // The local name for a remote name: refused (empty) when the name is
    // empty, "." or "..", or holds "/", "\" or a control character, so a
    // name from a listing never leads outside the chosen local folder.
    static QString SafeLocalName(const QByteArray &remoteName, TMFtpNameCharset charset = TMFtpNameCharset::Auto);
    // The part after the last "/" of an absolute path; the whole text otherwise.
    static QByteArray LastRemoteComponent(const QByteArray &path);
    // The part before the last "/" ("/" for an item of the root; empty
    // without any "/").
    static QByteArray RemoteParent(const QByteArray &path);
    static QByteArray WithSlash(const QByteArray &folder);
    // The path without trailing "/" ("/" itself stays).
    static QByteArray WithoutTrailingSlashes(QByteArray path);
    static bool IsDotName(const QByteArray &name) { return name == "." || name == ".."; }
    static QString LocalJoin(const QString &folder, const QString &name);

private:
    // Waiting (TransferRunner.cpp).
    void Wait();
    bool ChangeDirectoryAndWait(const QByteArray &folder);
    bool ChangeUpAndWait();
    bool IsCurrentDirectory(const QByteArray &folder) const;
    // True when the engine is in `folder`, changing back there when it is not.
    bool BackTo(const QByteArray &folder);
    // False, with an error line, when the session has ended under the run.
    bool SessionAlive();
    bool DownloadAndWait(const QByteArray &remoteName, const platform::LocalFolder &folder, const QString &name);
    bool UploadAndWait(const QString &localPath, const QByteArray &remoteName);
    bool UploadOpenedAndWait(platform::LocalFile &file, const QString &localPath, const QByteArray &remoteName);
    QString LocalNameOrLog(const QByteArray &remoteName);
    // Every run starts without a remembered overwrite answer.
    void ForgetOverwriteAnswer();
    // The local folder of a queue entry, created when it is missing and its
    // path is absolute on this system; false (with a log line) otherwise.
    bool EnsureEntryFolder(const QString &path);
    // The folder at `path` opened; a log line naming it when it cannot be.
    platform::LocalFolder OpenLocalFolderOrLog(const QString &path);
    platform::LocalFolder ChildFolderOrLog(const platform::LocalFolder &parent, const QString &name, bool create);
    void LogLocalFolderError(const QString &path, int error);
    void LogTooDeep(const QString &path);
    void LogSkipped(const QString &path, const QString &why);
    // Opens the regular file `name` of a folder of the uploaded tree for
    // sending; a link only when the file it leads to is inside the tree.
    // False, with a log line, when the entry is not sent; *failure tells an
    // error (the entry fails) from an entry skipped by rule.
    bool OpenForUpload(const platform::LocalFolder &folder, const QString &name, bool link,
                       platform::LocalFile &file, bool *failure);
    void SetStatusAt(int row, const QString &status);
    // Marks the entry at `row` failed (status `status`) and records it for
    // the run's outcome with `reason`, or the engine's last error when the
    // reason is empty.
    void MarkFailedAt(int row, const QString &status, const QString &reason = QString());
    QString LocalMissing() const;
    void SetStatusOf(TQueueModel::Id entry, const QString &status);
    void RemoveEntry(TQueueModel::Id entry);
    // The end of a queue entry's run: handled (true) when stopped or done
    // (the entry leaves the queue); failed (false, status "错误") otherwise.
    bool EndEntry(TQueueModel::Id entry, bool ok);
    QString Transferring() const;
    QString Failed() const;
    // A local name in the session's name encoding (TMFtp::EncodeName): the
    // site's or the server's choice, or else as the server spells names in
    // the current folder.
    QByteArray RemoteNameFor(const QString &localName) const;

    TMFtp &engine_;
    TQueueModel &queue_;
    TransferHost &host_;
    TransferState state_;
    qint64 filesTransferred_ = 0;
    QList<RunFailure> failures_;
    bool sessionLost_ = false;
    // Files and folders of the tree being walked that could not be moved;
    // a folder entry with any of them stays in the queue as failed.
    int treeFailures_ = 0;
    // The real path of the local folder an upload tree started with.
    QString uploadRoot_;
    int maxTreeDepth_ = DefaultMaxTreeDepth;
};

} // namespace queue
