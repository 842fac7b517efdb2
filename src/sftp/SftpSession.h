#pragma once
// One SFTP session: an SSH connection with its SFTP channel, used from the
// thread that created it (the window's). Every libssh call runs on a worker
// thread that owns the connection; this object starts operations there and
// hands their results back through queued calls, so the caller's thread
// never waits for the network.
//
// Files of the session:
//   SftpSession.cpp    this object: state, starting operations, results
//   SftpWorker.cpp     the worker: requests and replies on the channel
//   SftpConnect.cpp    TCP connect, SSH handshake, host key, login
//   SftpRemoteOps.cpp  folders, listing, delete, rename, permissions
//   SftpTransfer.cpp   downloads and uploads with many requests in flight
//   SftpProtocol.*     the SFTP wire format; SftpEntry.* entries and paths;
//   SshHostKeys.*      fingerprints and the known_hosts files
//
// Every operation ends in exactly one OperationFinished, delivered from the
// event loop (never from inside the call that started it), also when the
// operation could not start (srBusy, srNotConnected). One operation runs at
// a time; Abort and Disconnect may be called while one runs.

#include "listing/FileInfo.h"
#include "sftp/SftpProtocol.h"
#include "sftp/SftpTypes.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace sftp {

class TSftpWorker;
struct TSftpWorkerReply;

enum TSftpLogKind {
    slStatus,   // a step of the session ("Connecting to host:22")
    slCommand,  // a request sent ("OPENDIR /pub")
    slReply,    // what the server answered ("42 entries")
    slError,    // a failure, with its reason
};

class TSftpSession : public QObject
{
    Q_OBJECT

public:
    // Requests of this size, this many at once, as OpenSSH's client keeps.
    static constexpr int TransferBlockSize = 32 * 1024;
    static constexpr int RequestsInFlight = 64;
    // After Abort, an operation that has not ended by itself within this
    // time (a server that stopped answering) is cut off with the connection.
    static constexpr int AbortGraceMs = 5000;

    explicit TSftpSession(QObject *Parent = nullptr);
    ~TSftpSession() override;

    // Asked about host keys, passphrases and keyboard-interactive prompts.
    // Without one, unknown host keys are refused and nothing is asked.
    void SetPrompter(TSftpPrompter *Value) { Prompter_ = Value; }

    void Connect(const TSftpConnectSettings &Settings);
    // Paths not starting with "/" are taken inside CurrentDirectory().
    void ChangeDirectory(const QByteArray &Path);
    // Lists Path (empty: the current folder) into FileList() and FolderList().
    // Links are resolved: LinkTo names the target, and a link to a folder
    // is listed with the folders.
    void List(const QByteArray &Path = {});
    void MakeDirectory(const QByteArray &Path);
    void RemoveDirectory(const QByteArray &Path);
    void DeleteFile(const QByteArray &Path);
    void Rename(const QByteArray &From, const QByteArray &To);
    // Permission bits (07777) of Path.
    void ChangeMode(const QByteArray &Path, unsigned Mode);
    // The attributes of Path (links followed) into Attributes().
    void Stat(const QByteArray &Path);
    // Remote file to LocalPath from byte Offset on. Offset 0 writes the local
    // file anew, a larger one keeps its first Offset bytes and appends; the
    // local file is opened only once the remote one is open, so a download
    // that cannot start leaves an existing local file as it was.
    void Download(const QByteArray &RemotePath, const QString &LocalPath, qint64 Offset = 0);
    // LocalPath to the remote file from byte Offset on. Offset 0 writes the
    // remote file anew, a larger one writes on from there.
    void Upload(const QString &LocalPath, const QByteArray &RemotePath, qint64 Offset = 0);
    // Ends the running operation (result srAborted). A transfer stops
    // sending requests and collects the replies still due, so the session
    // stays usable and the partial file holds exactly the bytes counted.
    void Abort();
    // Ends the session (aborting what runs); ends in its own result.
    void Disconnect();

    bool Connected() const { return Connected_; }
    bool Busy() const { return Operation_ != sopNone; }
    TSftpOperation Operation() const { return Operation_; }
    QByteArray CurrentDirectory() const { return CurrentDirectory_; }
    const TMFtpFileInfoList &FileList() const { return FileList_; }
    const TMFtpFileInfoList &FolderList() const { return FolderList_; }
    const TSftpAttributes &Attributes() const { return Attributes_; }
    // Of the running or last transfer: bytes moved in this transfer (the
    // resume offset not counted), and the remote or local file's size.
    qint64 BytesTransferred() const;
    qint64 TransferSize() const { return TransferSize_; }
    // The server's host key of the current or last connection.
    QByteArray HostKeyType() const { return HostKeyType_; }
    QByteArray HostKeyFingerprint() const { return HostKeyFingerprint_; }

signals:
    void OperationFinished(sftp::TSftpOperation Operation, const sftp::TSftpResult &Result);
    // During transfers, at most every 100 ms.
    void Progress(qint64 Done, qint64 Total);
    void LogLine(sftp::TSftpLogKind Kind, const QString &Text);

private:
    friend class TSftpWorker;

    // Starts Operation on the worker unless one runs or, when NeedsSession,
    // no session is open; refused ones get their result queued.
    bool Begin(TSftpOperation Operation, bool NeedsSession);
    void RefuseLater(TSftpOperation Operation, const TSftpResult &Result);
    void RunOnWorker(std::function<void(TSftpWorker &)> Work);
    void OnWorkerReply(const TSftpWorkerReply &Reply);
    void OnAbortGraceOver();
    QByteArray Absolute(const QByteArray &Path) const;

    TSftpPrompter *Prompter_ = nullptr;
    std::unique_ptr<TSftpWorker> Worker;
    QThread *Thread = nullptr;
    QObject *WorkerContext = nullptr;  // lives on Thread
    QTimer AbortGrace;

    TSftpOperation Operation_ = sopNone;
    bool Connected_ = false;
    bool DisconnectQueued = false;
    QByteArray CurrentDirectory_;
    TMFtpFileInfoList FileList_;
    TMFtpFileInfoList FolderList_;
    TSftpAttributes Attributes_;
    qint64 TransferSize_ = 0;
    QByteArray HostKeyType_;
    QByteArray HostKeyFingerprint_;
};

} // namespace sftp
