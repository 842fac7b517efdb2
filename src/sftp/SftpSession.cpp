/*
 * The session object lives on the caller's thread and runs every network step on a worker thread
 * that it starts in the constructor. Each public operation passes through Begin, which refuses
 * when busy or not connected and queues that refusal, then hands RunOnWorker a lambda whose paths
 * were made absolute here, so the worker never reads this object's fields. The worker's reply
 * reaches OnWorkerReply, which copies results into the session's state, clears Operation_, starts
 * a queued disconnect and then emits OperationFinished. Abort and Disconnect reach a running
 * operation by calling the worker's RequestAbort and CutConnection directly.
 */
#include "sftp/SftpSession.h"

#include "sftp/SftpEntry.h"
#include "sftp/SftpWorker.h"

#include <QMetaObject>
#include <QThread>

namespace sftp {

namespace {

// Used only to build refusal messages; sopNone and any value not listed fall through to the
// generic word "operation".
QString OperationName(TSftpOperation Operation)
{
    switch (Operation) {
    case sopConnect:
        return QStringLiteral("connect");
    case sopChangeDir:
        return QStringLiteral("change folder");
    case sopList:
        return QStringLiteral("list");
    case sopMakeDir:
        return QStringLiteral("make folder");
    case sopRemoveDir:
        return QStringLiteral("remove folder");
    case sopDelete:
        return QStringLiteral("delete");
    case sopRename:
        return QStringLiteral("rename");
    case sopChangeMode:
        return QStringLiteral("change permissions");
    case sopStat:
        return QStringLiteral("read attributes");
    case sopDownload:
        return QStringLiteral("download");
    case sopUpload:
        return QStringLiteral("upload");
    case sopDisconnect:
        return QStringLiteral("disconnect");
    case sopNone:
        break;
    }
    return QStringLiteral("operation");
}

} // namespace

// The worker is built with this session as its owner, before the thread exists, so it is ready
// when the first operation is queued.
TSftpSession::TSftpSession(QObject *Parent) : QObject(Parent), Worker(std::make_unique<TSftpWorker>(this))
{
    // The queued calls and signals carry these types across threads, so they are registered before
    // any operation can run.
    qRegisterMetaType<sftp::TSftpOperation>("sftp::TSftpOperation");
    qRegisterMetaType<sftp::TSftpResult>("sftp::TSftpResult");
    qRegisterMetaType<sftp::TSftpLogKind>("sftp::TSftpLogKind");
    Thread = new QThread(this);
    Thread->setObjectName(QStringLiteral("sftp"));
    // Created without a parent because Qt can only move a parentless object to another thread; the
    // connect below deletes it once the thread has finished.
    WorkerContext = new QObject;
    WorkerContext->moveToThread(Thread);
    connect(Thread, &QThread::finished, WorkerContext, &QObject::deleteLater);
    Thread->start();
    // Single-shot, so a timeout cuts the connection once; OnWorkerReply stops the timer when the
    // operation ends first.
    AbortGrace.setSingleShot(true);
    AbortGrace.setInterval(AbortGraceMs);
    connect(&AbortGrace, &QTimer::timeout, this, &TSftpSession::OnAbortGraceOver);
}

// The order matters: abort and cut so a running operation returns quickly, then stop and join the
// thread so nothing uses the worker any more, and only then close it.
TSftpSession::~TSftpSession()
{
    // Whatever runs fails at once; the worker's last replies are dropped
    // with this object.
    Worker->RequestAbort();
    Worker->CutConnection();
    Thread->quit();
    Thread->wait();
    Worker->Close();
}

qint64 TSftpSession::BytesTransferred() const
{
    return Worker->Transferred();
}

QByteArray TSftpSession::Absolute(const QByteArray &Path) const
{
    return JoinRemotePath(CurrentDirectory_, Path);
}

// Queued rather than emitted at once, so a refused operation still reports from the event loop and
// never from inside the call that started it.
void TSftpSession::RefuseLater(TSftpOperation Operation, const TSftpResult &Result)
{
    QMetaObject::invokeMethod(
        this, [this, Operation, Result] { emit OperationFinished(Operation, Result); }, Qt::QueuedConnection);
}

// On success Operation_ is set right away, so Busy() is already true before the worker picks the
// job up, and a second call is refused with both operation names, e.g. "Cannot list: the session
// is busy (download)".
bool TSftpSession::Begin(TSftpOperation Operation, bool NeedsSession)
{
    if (Busy()) {
        RefuseLater(Operation, {srBusy, 0,
                                QStringLiteral("Cannot %1: the session is busy (%2)")
                                    .arg(OperationName(Operation), OperationName(Operation_))});
        return false;
    }
    if (NeedsSession && !Connected_) {
        RefuseLater(Operation,
                    {srNotConnected, 0, QStringLiteral("Cannot %1: not connected").arg(OperationName(Operation))});
        return false;
    }
    Operation_ = Operation;
    // Clears an abort left over from the previous operation so the new one does not stop at once.
    Worker->ClearAbort();
    return true;
}

// Each operation runs on the worker thread, queued to the context object
// that lives there. Arguments are computed here, on the session's thread.
void TSftpSession::RunOnWorker(std::function<void(TSftpWorker &)> Work)
{
    // WorkerContext lives on another thread, so the default connection queues the lambda there;
    // the raw worker pointer stays valid because the destructor waits for the thread before the
    // worker is freed.
    QMetaObject::invokeMethod(WorkerContext, [worker = Worker.get(), work = std::move(Work)] { work(*worker); });
}

void TSftpSession::Connect(const TSftpConnectSettings &Settings)
{
    // Connect needs no open session, so Begin is told not to check Connected_.
    if (!Begin(sopConnect, false))
        return;
    if (Connected_) {
        // Begin already marked the session busy, so that mark is taken back before refusing.
        Operation_ = sopNone;
        RefuseLater(sopConnect, {srBusy, 0, QStringLiteral("Cannot connect: already connected")});
        return;
    }
    // Clears a disconnect queued before this connect and the host key of the last connection, so
    // that the host-key getters only show this connection's key.
    DisconnectQueued = false;
    HostKeyType_.clear();
    HostKeyFingerprint_.clear();
    RunOnWorker([Settings](TSftpWorker &w) { w.Connect(Settings); });
}

void TSftpSession::ChangeDirectory(const QByteArray &Path)
{
    if (Begin(sopChangeDir, true))
        RunOnWorker([path = Absolute(Path)](TSftpWorker &w) { w.ChangeDirectory(path); });
}

void TSftpSession::List(const QByteArray &Path)
{
    if (Begin(sopList, true))
        RunOnWorker([path = Path.isEmpty() ? CurrentDirectory_ : Absolute(Path)](TSftpWorker &w) { w.List(path); });
}

void TSftpSession::MakeDirectory(const QByteArray &Path)
{
    if (Begin(sopMakeDir, true))
        RunOnWorker([path = Absolute(Path)](TSftpWorker &w) { w.MakeDirectory(path); });
}

void TSftpSession::RemoveDirectory(const QByteArray &Path)
{
    if (Begin(sopRemoveDir, true))
        RunOnWorker([path = Absolute(Path)](TSftpWorker &w) { w.RemoveDirectory(path); });
}

void TSftpSession::DeleteFile(const QByteArray &Path)
{
    if (Begin(sopDelete, true))
        RunOnWorker([path = Absolute(Path)](TSftpWorker &w) { w.DeleteFile(path); });
}

void TSftpSession::Rename(const QByteArray &From, const QByteArray &To)
{
    if (Begin(sopRename, true))
        RunOnWorker([from = Absolute(From), to = Absolute(To)](TSftpWorker &w) { w.Rename(from, to); });
}

void TSftpSession::ChangeMode(const QByteArray &Path, unsigned Mode)
{
    if (Begin(sopChangeMode, true))
        RunOnWorker([path = Absolute(Path), Mode](TSftpWorker &w) { w.ChangeMode(path, Mode); });
}

void TSftpSession::Stat(const QByteArray &Path)
{
    if (Begin(sopStat, true))
        RunOnWorker([path = Absolute(Path)](TSftpWorker &w) { w.Stat(path); });
}

void TSftpSession::Download(const QByteArray &RemotePath, const QString &LocalPath, qint64 Offset)
{
    if (!Begin(sopDownload, true))
        return;
    // Both counters are reset here, on the caller's thread, so BytesTransferred and TransferSize
    // read 0 as soon as the call returns and not the last transfer's figures.
    TransferSize_ = 0;
    Worker->ResetTransferred();
    RunOnWorker([remote = Absolute(RemotePath), LocalPath, Offset](TSftpWorker &w) { w.Download(remote, LocalPath, Offset); });
}

void TSftpSession::Upload(const QString &LocalPath, const QByteArray &RemotePath, qint64 Offset)
{
    if (!Begin(sopUpload, true))
        return;
    TransferSize_ = 0;
    Worker->ResetTransferred();
    RunOnWorker([LocalPath, remote = Absolute(RemotePath), Offset](TSftpWorker &w) { w.Upload(LocalPath, remote, Offset); });
}

void TSftpSession::Abort()
{
    // Nothing to abort when idle; a running disconnect is never aborted.
    if (!Busy() || Operation_ == sopDisconnect)
        return;
    Worker->RequestAbort();
    // A login or a connect waits in libssh, which does not look at the
    // abort: cut the connection at once. The rest ends by itself.
    if (Operation_ == sopConnect)
        Worker->CutConnection();
    else if (!AbortGrace.isActive())
        AbortGrace.start();
}

void TSftpSession::OnAbortGraceOver()
{
    // The timeout can fire after the operation ended but before its reply was handled; Busy()
    // keeps an idle session's connection from being cut.
    if (Busy())
        Worker->CutConnection();
}

void TSftpSession::Disconnect()
{
    // A second disconnect, whether running or queued, is refused with srBusy, and the first one
    // still ends in its own result.
    if (Operation_ == sopDisconnect || DisconnectQueued) {
        RefuseLater(sopDisconnect, {srBusy, 0, QStringLiteral("Cannot disconnect: already disconnecting")});
        return;
    }
    // Disconnect skips Begin, so it works without a session and needs no Connected_ check.
    if (Busy()) {
        // The running operation ends first (aborted), then the session.
        DisconnectQueued = true;
        // The connection is cut at once and not after a grace period; OnWorkerReply sees
        // DisconnectQueued and starts the disconnect.
        Worker->RequestAbort();
        Worker->CutConnection();
        return;
    }
    Operation_ = sopDisconnect;
    // Runs the worker's own disconnect, which reports in its own reply.
    RunOnWorker([](TSftpWorker &w) { w.Disconnect(); });
}

void TSftpSession::OnWorkerReply(const TSftpWorkerReply &Reply)
{
    AbortGrace.stop();
    // Taken from every reply, so a lost connection during any operation shows in Connected()
    // before OperationFinished is emitted.
    Connected_ = Reply.Connected;
    switch (Reply.Operation) {
    case sopConnect:
        HostKeyType_ = Reply.HostKeyType;
        HostKeyFingerprint_ = Reply.HostKeyFingerprint;
        if (Reply.Result.Ok())
            CurrentDirectory_ = Reply.CurrentDirectory;
        break;
    case sopChangeDir:
        if (Reply.Result.Ok())
            CurrentDirectory_ = Reply.CurrentDirectory;
        break;
    case sopList:
        if (Reply.Result.Ok()) {
            FileList_.Assign(*Reply.Files);
            FolderList_.Assign(*Reply.Folders);
        }
        break;
    case sopStat:
        if (Reply.Result.Ok())
            Attributes_ = Reply.Attributes;
        break;
    case sopDownload:
    case sopUpload:
        // Kept even when the transfer failed, so TransferSize still reports the size the worker
        // learned.
        TransferSize_ = qint64(Reply.Attributes.Size);
        break;
    default:
        break;
    }
    // Operation_ is cleared and then, for a queued disconnect, set again before the signal, so
    // handlers of the finished operation see the session busy disconnecting and cannot start
    // another operation in between.
    Operation_ = sopNone;
    const TSftpOperation finished = Reply.Operation;
    if (DisconnectQueued) {
        DisconnectQueued = false;
        Operation_ = sopDisconnect;
        RunOnWorker([](TSftpWorker &w) { w.Disconnect(); });
    }
    // Emitted last so handlers read the updated state; the queued disconnect later ends in its own
    // OperationFinished.
    emit OperationFinished(finished, Reply.Result);
}

} // namespace sftp
