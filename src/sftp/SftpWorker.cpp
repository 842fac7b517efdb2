/*
 * The worker's plumbing turns SFTP requests into bytes on the libssh channel, reads replies back,
 * matches them by id and turns unexpected replies into results. Send writes a whole request, and
 * ReadPacket fills the packet assembler in short slices so that abort and time-out get checked
 * between them. Call pairs the two. StatusCall, OpenHandle, RealPath and StatPath each expect one
 * reply type and hand anything else to ReplyFailure. A broken connection sets Lost and Failure_,
 * and Finish then drops the session before it posts the reply to the session's thread, as Log and
 * Ask also do.
 */
#include "sftp/SftpWorker.h"

#include <QMetaObject>

#include <libssh/libssh.h>

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace sftp {

namespace {

// How long one wait for data lasts before the abort flag and the time-out
// are looked at again.
constexpr int ReadSliceMs = 100;
// Bytes asked of libssh per read; libssh opens its receive window to at
// least this much.
constexpr int ReadChunk = 256 * 1024;

} // namespace

TSftpWorker::TSftpWorker(TSftpSession *Owner) : Session(Owner) {}

TSftpWorker::~TSftpWorker()
{
    // Frees the channel and the libssh session, so no connection outlives the worker.
    DropSession();
}

// This is the single exit of each operation, and it runs on the worker thread. Because the lost
// session is dropped first, Connected reads false in the same reply that reports the loss.
void TSftpWorker::Finish(TSftpWorkerReply Reply)
{
    // A connection that failed under the operation is over for good.
    if (Lost) {
        DropSession();
        Lost = false;
        Log(slStatus, QStringLiteral("Disconnected"));
    }
    Reply.Connected = Channel != nullptr;
    // A failure that comes while an abort is pending is reported as srAborted and keeps its own
    // text, e.g. "Aborted: Cannot open /a: connection lost (...)".
    if (!Reply.Result.Ok() && Reply.Result.Code != srAborted && AbortRequested)
        Reply.Result = {srAborted, 0, QStringLiteral("Aborted: %1").arg(Reply.Result.Text)};
    if (!Reply.Result.Ok())
        Log(slError, Reply.Result.Text);
    // The reply is captured by value and OnWorkerReply runs on the session's thread.
    QMetaObject::invokeMethod(Session, [session = Session, Reply] { session->OnWorkerReply(Reply); });
}

void TSftpWorker::Log(TSftpLogKind Kind, const QString &Text)
{
    QMetaObject::invokeMethod(Session, [session = Session, Kind, Text] { emit session->LogLine(Kind, Text); });
}

// This uses shutdown, not close: the number stays in place, and a blocking read or write on the
// worker thread fails at once.
void TSftpWorker::CutConnection()
{
    std::lock_guard<std::mutex> lock(SocketLock);
    if (Socket >= 0)
        ::shutdown(Socket, SHUT_RDWR);
}

void TSftpWorker::SetSocket(int Fd)
{
    std::lock_guard<std::mutex> lock(SocketLock);
    Socket = Fd;
}

// The channel is freed before the libssh session it belongs to.
void TSftpWorker::DropSession()
{
    if (Channel) {
        ssh_channel_free(Channel);
        Channel = nullptr;
    }
    // The socket is forgotten before it is closed (ssh_free closes the
    // one it was given).
    int fd = -1;
    {
        std::lock_guard<std::mutex> lock(SocketLock);
        std::swap(fd, Socket);
    }
    // Without a libssh session the raw socket has no other owner, so it is closed here.
    if (Ssh) {
        ssh_disconnect(Ssh);
        ssh_free(Ssh);
        Ssh = nullptr;
    } else if (fd >= 0) {
        ::close(fd);
    }
    // Bytes of a half-read packet are discarded, and request ids start again from 1 for the next
    // connection.
    Incoming = TSftpPacketAssembler();
    NextRequestId = 1;
}

TSftpResult TSftpWorker::ConnectionFailure(const QString &What) const
{
    // An abort that cut the connection is reported as srAborted, not as a lost connection.
    if (AbortRequested)
        return {srAborted, 0, QStringLiteral("%1: aborted").arg(What)};
    return {srConnectionLost, 0, QStringLiteral("%1: %2").arg(What, Failure_)};
}

bool TSftpWorker::Send(TSftpRequest &Request)
{
    if (!Channel || Lost) {
        Failure_ = QStringLiteral("the connection is closed");
        return false;
    }
    const QByteArray &packet = Request.Packet();
    qsizetype done = 0;
    // ssh_channel_write may take only part of the packet, so the loop continues until every byte
    // is written. A return of 0 counts as failure only on a closed channel; otherwise the write is
    // tried again.
    while (done < packet.size()) {
        const int n = ssh_channel_write(Channel, packet.constData() + done, uint32_t(packet.size() - done));
        if (n == SSH_ERROR || (n == 0 && ssh_channel_is_closed(Channel))) {
            Lost = true;
            Failure_ = QStringLiteral("connection lost (%1)").arg(QString::fromUtf8(ssh_get_error(Ssh)));
            return false;
        }
        done += n;
    }
    return true;
}

bool TSftpWorker::ReadPacket(QByteArrayView &Body, bool AbortAware)
{
    // A packet left over from an earlier read is returned without touching the channel.
    if (Incoming.Next(Body))
        return true;
    if (Incoming.Broken()) {
        Lost = true;
        Failure_ = QStringLiteral("the server sent a packet that is not SFTP");
        return false;
    }
    if (!Channel || Lost) {
        Failure_ = QStringLiteral("the connection is closed");
        return false;
    }
    // The timer restarts on each read that brings bytes, so the time-out measures silence, not the
    // length of the whole call.
    QElapsedTimer idle;
    idle.start();
    while (true) {
        if (AbortAware && AbortRequested) {
            Failure_ = QStringLiteral("aborted");
            return false;
        }
        char *space = Incoming.Space(ReadChunk);
        // Each wait lasts at most ReadSliceMs (100 ms), so an abort is seen within about that
        // time.
        const int n = ssh_channel_read_timeout(Channel, space, uint32_t(ReadChunk), 0, ReadSliceMs);
        if (n > 0) {
            Incoming.Commit(n);
            if (Incoming.Next(Body))
                return true;
            if (Incoming.Broken()) {
                Lost = true;
                Failure_ = QStringLiteral("the server sent a packet that is not SFTP");
                return false;
            }
            idle.restart();
            continue;
        }
        // When n is 0 and there is no EOF or close, the slice simply passed without data, and the
        // loop goes on.
        if (n == SSH_ERROR || ssh_channel_is_eof(Channel) || ssh_channel_is_closed(Channel)) {
            Lost = true;
            const char *why = ssh_get_error(Ssh);
            Failure_ = (why && *why) ? QStringLiteral("connection lost (%1)").arg(QString::fromUtf8(why))
                                     : QStringLiteral("connection lost (the server closed the channel)");
            return false;
        }
        if (idle.elapsed() >= TimeoutMs) {
            Lost = true;
            // With TimeoutMs 30000 the text reads "no reply from the server for 30 seconds".
            Failure_ = QStringLiteral("no reply from the server for %1 seconds").arg(TimeoutMs / 1000);
            return false;
        }
    }
}

bool TSftpWorker::ReplyHeader(QByteArrayView Body, std::uint8_t &Type, std::uint32_t &Id)
{
    // Reads the type byte and then the 4-byte request id. The reader reports Failed when the body
    // is shorter than that.
    TSftpReader reader(Body);
    Type = reader.ReadByte();
    Id = reader.ReadUint32();
    return !reader.Failed();
}

bool TSftpWorker::Call(TSftpRequest &Request, std::uint32_t Id, QByteArrayView &Reply)
{
    if (!Send(Request))
        return false;
    // The read here ignores the abort flag, so a request that was sent is waited for until its
    // reply comes, the connection fails or it times out. Replies carrying other ids are skipped.
    while (ReadPacket(Reply, false)) {
        std::uint8_t type = 0;
        std::uint32_t id = 0;
        if (ReplyHeader(Reply, type, id) && id == Id)
            return true;
    }
    return false;
}

// The type byte and id are read again from the reply. Any type other than STATUS means the two
// sides are out of step, so the connection is marked lost.
TSftpResult TSftpWorker::ReplyFailure(QByteArrayView Reply, const QString &What)
{
    TSftpReader reader(Reply);
    const std::uint8_t type = reader.ReadByte();
    reader.ReadUint32();
    if (type == fxpStatus) {
        const std::uint32_t status = reader.ReadUint32();
        // OpenSSH's server says what failed in the message ("No such file").
        const QByteArrayView message = reader.ReadString();
        QString text = QStringLiteral("%1: %2").arg(What, StatusName(status));
        // The server's message is added only when it says more than the status name does.
        if (!reader.Failed() && !message.isEmpty() && QString::fromUtf8(message) != StatusName(status))
            text += QStringLiteral(" (server: %1)").arg(QString::fromUtf8(message));
        return {srServerRefused, status, text};
    }
    Lost = true;
    return {srProtocolError, 0, QStringLiteral("%1: the server sent an unexpected reply (type %2)").arg(What).arg(type)};
}

TSftpResult TSftpWorker::StatusCall(TSftpRequest &Request, std::uint32_t Id, const QString &What)
{
    QByteArrayView reply;
    if (!Call(Request, Id, reply))
        return ConnectionFailure(What);
    TSftpReader reader(reply);
    // Success needs a STATUS reply with fxOk; any other status goes to ReplyFailure.
    if (reader.ReadByte() == fxpStatus) {
        reader.ReadUint32();
        if (reader.ReadUint32() == fxOk && !reader.Failed())
            return {};
    }
    return ReplyFailure(reply, What);
}

std::optional<QByteArray> TSftpWorker::OpenHandle(TSftpRequest &Request, std::uint32_t Id, const QString &What,
                                                  TSftpResult &Failure)
{
    QByteArrayView reply;
    if (!Call(Request, Id, reply)) {
        Failure = ConnectionFailure(What);
        return std::nullopt;
    }
    TSftpReader reader(reply);
    if (reader.ReadByte() == fxpHandle) {
        reader.ReadUint32();
        const QByteArray handle = reader.ReadString().toByteArray();
        if (!reader.Failed())
            return handle;
    }
    Failure = ReplyFailure(reply, What);
    return std::nullopt;
}

void TSftpWorker::CloseHandle(const QByteArray &Handle)
{
    const std::uint32_t id = NextId();
    TSftpRequest request(fxpClose, id);
    request.AddString(Handle);
    QByteArrayView reply;
    // The reply is not looked at. If the connection breaks, Send or ReadPacket still sets Lost, so
    // Finish drops the session.
    Call(request, id, reply);
}

std::optional<QByteArray> TSftpWorker::RealPath(const QByteArray &Path, TSftpResult &Failure)
{
    const QString what = QStringLiteral("Cannot resolve %1").arg(QString::fromUtf8(Path));
    const std::uint32_t id = NextId();
    TSftpRequest request(fxpRealpath, id);
    request.AddString(Path);
    QByteArrayView reply;
    if (!Call(request, id, reply)) {
        Failure = ConnectionFailure(what);
        return std::nullopt;
    }
    TSftpReader reader(reply);
    if (reader.ReadByte() == fxpName) {
        reader.ReadUint32();
        const std::uint32_t count = reader.ReadUint32();
        const QByteArray name = reader.ReadString().toByteArray();
        // The reply must hold at least one name, and only the first one is used.
        if (!reader.Failed() && count >= 1)
            return name;
    }
    Failure = ReplyFailure(reply, what);
    return std::nullopt;
}

bool TSftpWorker::StatPath(const QByteArray &Path, bool FollowLinks, TSftpAttributes &Attributes,
                           TSftpResult &Failure)
{
    const QString what = QStringLiteral("Cannot read the attributes of %1").arg(QString::fromUtf8(Path));
    const std::uint32_t id = NextId();
    // STAT follows symbolic links; LSTAT reports the link itself.
    TSftpRequest request(FollowLinks ? fxpStat : fxpLstat, id);
    request.AddString(Path);
    QByteArrayView reply;
    if (!Call(request, id, reply)) {
        Failure = ConnectionFailure(what);
        return false;
    }
    TSftpReader reader(reply);
    if (reader.ReadByte() == fxpAttrs) {
        reader.ReadUint32();
        Attributes = reader.ReadAttributes();
        if (!reader.Failed())
            return true;
    }
    Failure = ReplyFailure(reply, what);
    return false;
}

template <typename T>
std::optional<T> TSftpWorker::Ask(std::function<void(TSftpPrompter &, std::function<void(T)>)> Question)
{
    // The answer is shared between the waiting worker and the callback, so a callback that comes
    // after Ask has given up still finds live state. Done makes any second answer ignored.
    struct TAnswer {
        std::mutex Lock;
        std::condition_variable Given;
        std::optional<T> Value;
        bool Done = false;
    };
    auto answer = std::make_shared<TAnswer>();
    auto deliver = [answer](std::optional<T> Value) {
        std::lock_guard<std::mutex> lock(answer->Lock);
        if (answer->Done)
            return;
        answer->Value = std::move(Value);
        answer->Done = true;
        answer->Given.notify_all();
    };
    QMetaObject::invokeMethod(Session, [session = Session, Question, deliver] {
        // The prompter is touched only on the session's thread. Without a prompter the answer is
        // no value, given at once.
        if (!session->Prompter_) {
            deliver(std::nullopt);
            return;
        }
        Question(*session->Prompter_, [deliver](T Value) { deliver(std::move(Value)); });
    });
    std::unique_lock<std::mutex> lock(answer->Lock);
    // The worker wakes every ReadSliceMs to check the abort flag. When it aborts it returns no
    // value, and any answer that comes later is stored but never read.
    while (!answer->Done) {
        if (AbortRequested)
            return std::nullopt;
        answer->Given.wait_for(lock, std::chrono::milliseconds(ReadSliceMs));
    }
    return answer->Value;
}

// The template body exists only in this file, so the three answer types of TSftpPrompter are
// instantiated here.
template std::optional<THostKeyAnswer>
TSftpWorker::Ask(std::function<void(TSftpPrompter &, std::function<void(THostKeyAnswer)>)>);
template std::optional<std::optional<QByteArray>>
TSftpWorker::Ask(std::function<void(TSftpPrompter &, std::function<void(std::optional<QByteArray>)>)>);
template std::optional<std::optional<QList<QByteArray>>>
TSftpWorker::Ask(std::function<void(TSftpPrompter &, std::function<void(std::optional<QList<QByteArray>>)>)>);

void TSftpWorker::Disconnect()
{
    // The "Disconnected" line is logged only when a channel actually existed.
    const bool was = Channel != nullptr;
    DropSession();
    Lost = false;
    if (was)
        Log(slStatus, QStringLiteral("Disconnected"));
    TSftpWorkerReply reply;
    reply.Operation = sopDisconnect;
    // Ending the session is what was asked, also when an abort cut it.
    AbortRequested = false;
    Finish(reply);
}

} // namespace sftp
