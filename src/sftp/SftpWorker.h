#pragma once
// The worker behind TSftpSession: owns the libssh session and the SFTP
// channel and runs one operation at a time on its own thread, with blocking
// libssh calls. Only TSftpSession uses it.

#include "listing/FileInfo.h"
#include "sftp/SftpEntry.h"
#include "sftp/SftpProtocol.h"
#include "sftp/SftpSession.h"
#include "sftp/SftpTypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct ssh_session_struct;
struct ssh_channel_struct;

namespace sftp {

// What an operation hands back to the session.
struct TSftpWorkerReply {
    TSftpOperation Operation = sopNone;
    TSftpResult Result;
    bool Connected = false;
    QByteArray CurrentDirectory;  // sopConnect, sopChangeDir
    std::shared_ptr<TMFtpFileInfoList> Files;    // sopList
    std::shared_ptr<TMFtpFileInfoList> Folders;  // sopList
    TSftpAttributes Attributes;   // sopStat
    QByteArray HostKeyType;       // sopConnect
    QByteArray HostKeyFingerprint;
};

class TSftpWorker
{
public:
    explicit TSftpWorker(TSftpSession *Session);
    ~TSftpWorker();

    // Run on the worker thread; each ends by handing one reply to the session.
    void Connect(const TSftpConnectSettings &Settings);
    void ChangeDirectory(const QByteArray &Path);
    void List(const QByteArray &Path);
    void MakeDirectory(const QByteArray &Path);
    void RemoveDirectory(const QByteArray &Path);
    void DeleteFile(const QByteArray &Path);
    void Rename(const QByteArray &From, const QByteArray &To);
    void ChangeMode(const QByteArray &Path, unsigned Mode);
    void Stat(const QByteArray &Path);
    void Download(const QByteArray &RemotePath, const QString &LocalPath, qint64 Offset);
    void Upload(const QString &LocalPath, const QByteArray &RemotePath, qint64 Offset);
    void Disconnect();

    // Frees the connection without a word to the session (its end).
    void Close() { DropSession(); }

    // Called from the session's thread.
    void RequestAbort() { AbortRequested = true; }
    void ClearAbort() { AbortRequested = false; }
    // Cuts the connection under any blocking call: it fails at once.
    void CutConnection();
    qint64 Transferred() const { return Transferred_.load(); }
    // A new transfer counts from 0 as soon as it is asked for, not only once
    // the worker takes it up.
    void ResetTransferred() { Transferred_ = 0; }

private:
    // --- plumbing (SftpWorker.cpp) ---
    void Finish(TSftpWorkerReply Reply);
    void Log(TSftpLogKind Kind, const QString &Text);
    // Sends a request; false when the connection failed (Failure holds why).
    bool Send(TSftpRequest &Request);
    // The next packet from the server; false on a failed or cut connection,
    // a timeout, an abort (when AbortAware) or bytes that are not SFTP.
    bool ReadPacket(QByteArrayView &Body, bool AbortAware = true);
    // Sends Request and waits for the reply with its id (replies to requests
    // given up earlier are dropped on the way).
    bool Call(TSftpRequest &Request, std::uint32_t Id, QByteArrayView &Reply);
    std::uint32_t NextId() { return NextRequestId++; }
    // The reply's type and id; false for a packet too short to have them.
    static bool ReplyHeader(QByteArrayView Body, std::uint8_t &Type, std::uint32_t &Id);
    // A result for a reply that is not the one expected: the server's status
    // text for a STATUS reply, a protocol error otherwise. What: "Cannot open /a".
    TSftpResult ReplyFailure(QByteArrayView Reply, const QString &What);
    TSftpResult ConnectionFailure(const QString &What) const;
    // Runs a request whose reply is a STATUS; OK is success.
    TSftpResult StatusCall(TSftpRequest &Request, std::uint32_t Id, const QString &What);
    std::optional<QByteArray> OpenHandle(TSftpRequest &Request, std::uint32_t Id, const QString &What,
                                         TSftpResult &Failure);
    void CloseHandle(const QByteArray &Handle);
    // REALPATH: the canonical absolute path.
    std::optional<QByteArray> RealPath(const QByteArray &Path, TSftpResult &Failure);
    bool StatPath(const QByteArray &Path, bool FollowLinks, TSftpAttributes &Attributes, TSftpResult &Failure);
    void DropSession();
    // Asks the prompter on the session's thread and waits for the answer;
    // no value when the session is aborted or has no prompter.
    template <typename T>
    std::optional<T> Ask(std::function<void(TSftpPrompter &, std::function<void(T)>)> Question);

    // --- connect and login (SftpConnect.cpp) ---
    bool OpenSocket(const TSftpConnectSettings &Settings, TSftpResult &Failure);
    bool CheckHostKey(const TSftpConnectSettings &Settings, TSftpWorkerReply &Reply, TSftpResult &Failure);
    bool Authenticate(const TSftpConnectSettings &Settings, TSftpResult &Failure);
    bool StartSftp(TSftpResult &Failure);
    int TryAgent(const TSftpConnectSettings &Settings, QStringList &Tried);
    int TryKeyFile(const TSftpConnectSettings &Settings, QStringList &Tried);
    int TryKeyboard(const TSftpConnectSettings &Settings, QStringList &Tried);
    static int PassphraseCallback(const char *Prompt, char *Buffer, size_t Length, int Echo, int Verify,
                                  void *Self);

    // --- transfers (SftpTransfer.cpp) ---
    // The reply, the log line and the counters a transfer starts with; What
    // gets "Cannot download /path" for the failure texts.
    TSftpWorkerReply BeginTransfer(TSftpOperation Operation, const QByteArray &RemotePath, qint64 Offset,
                                   QString &What);
    void Progress(bool Force);

    TSftpSession *Session;
    ssh_session_struct *Ssh = nullptr;
    ssh_channel_struct *Channel = nullptr;
    // The connection's socket, -1 without one. Written by the worker, read
    // by CutConnection from the session's thread: the lock keeps a closed
    // number (which the system may hand out again) from being cut.
    std::mutex SocketLock;
    int Socket = -1;
    void SetSocket(int Fd);
    std::atomic<bool> AbortRequested {false};
    std::atomic<qint64> Transferred_ {0};
    TSftpPacketAssembler Incoming;
    std::uint32_t NextRequestId = 1;
    int TimeoutMs = 30000;
    QString Failure_;  // why the connection failed, for ConnectionFailure
    bool Lost = false;
    QElapsedTimer ProgressClock;
    qint64 ProgressTotal = 0;
    // Key file login: the passphrase asked for and how often.
    QString PassphraseFile;
    int PassphraseAttempts = 0;
    bool PassphraseDeclined = false;
};

} // namespace sftp
