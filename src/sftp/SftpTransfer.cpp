// Downloads and uploads with many requests in flight: up to
// RequestsInFlight requests of TransferBlockSize bytes are out at once, so a
// transfer is not bound by one round trip per block.

#include "sftp/SftpWorker.h"

#include <QFile>
#include <QHash>

#include <map>

namespace sftp {

namespace {

// Smallest gap between two unforced progress signals.
constexpr int ProgressIntervalMs = 100;

QString Text(const QByteArray &Path)
{
    return QString::fromUtf8(Path);
}

} // namespace

// Unless forced, a call made less than 100 ms after the last signal does nothing. The done and
// total figures are copied here and the signal is emitted through Session's event loop, so the
// session's thread reports them.
void TSftpWorker::Progress(bool Force)
{
    if (!Force && ProgressClock.isValid() && ProgressClock.elapsed() < ProgressIntervalMs)
        return;
    ProgressClock.start();
    const qint64 done = Transferred_.load();
    const qint64 total = ProgressTotal;
    QMetaObject::invokeMethod(Session, [session = Session, done, total] { emit session->Progress(done, total); });
}

// Resets the byte counter and invalidates the clock, so the first Progress call always passes. It
// fills What for error messages. Example: a download of "/pub/a" at offset 100 logs "Download
// /pub/a from byte 100" with What "Cannot download /pub/a".
TSftpWorkerReply TSftpWorker::BeginTransfer(TSftpOperation Operation, const QByteArray &RemotePath, qint64 Offset,
                                            QString &What)
{
    TSftpWorkerReply reply;
    reply.Operation = Operation;
    Transferred_ = 0;
    ProgressClock.invalidate();
    const QString verb = Operation == sopDownload ? QStringLiteral("Download") : QStringLiteral("Upload");
    What = QStringLiteral("Cannot %1 %2").arg(verb.toLower(), Text(RemotePath));
    Log(slCommand, Offset > 0 ? QStringLiteral("%1 %2 from byte %3").arg(verb, Text(RemotePath)).arg(Offset)
                              : QStringLiteral("%1 %2").arg(verb, Text(RemotePath)));
    return reply;
}

void TSftpWorker::Download(const QByteArray &RemotePath, const QString &LocalPath, qint64 Offset)
{
    QString what;
    TSftpWorkerReply reply = BeginTransfer(sopDownload, RemotePath, Offset, what);
    // A negative offset is refused before anything is asked of the server or done to the local
    // file.
    if (Offset < 0) {
        reply.Result = {srLocalFileError, 0, QStringLiteral("%1: negative offset %2").arg(what).arg(Offset)};
        Finish(reply);
        return;
    }

    std::uint32_t id = NextId();
    TSftpRequest open(fxpOpen, id);
    open.AddString(RemotePath).AddUint32(fxfRead).AddAttributes({});
    const std::optional<QByteArray> handle = OpenHandle(open, id, what, reply.Result);
    if (!handle) {
        Finish(reply);
        return;
    }
    // The size tells how many requests to send ahead; without one (or when
    // the file grows) one request at a time goes past it until EOF.
    std::uint64_t size = 0;
    bool sizeKnown = false;
    {
        id = NextId();
        TSftpRequest fstat(fxpFstat, id);
        fstat.AddString(*handle);
        QByteArrayView body;
        if (!Call(fstat, id, body)) {
            reply.Result = ConnectionFailure(what);
            Finish(reply);
            return;
        }
        // A failed FSTAT that is not a lost connection leaves sizeKnown false, and the download
        // goes on one request at a time.
        TSftpReader reader(body);
        if (reader.ReadByte() == fxpAttrs) {
            reader.ReadUint32();
            const TSftpAttributes attributes = reader.ReadAttributes();
            sizeKnown = !reader.Failed() && attributes.Has(attrSize);
            size = attributes.Size;
        }
    }
    reply.Attributes.Size = size;
    // Bytes still to come. Example: size 100000 and offset 40000 give a total of 60000; an unknown
    // size gives 0.
    ProgressTotal = sizeKnown ? qint64(size) - Offset : 0;

    // Only now is the local file touched: from scratch for offset 0, kept up
    // to the offset otherwise.
    QFile local(LocalPath);
    // ReadWrite keeps the existing bytes, and the resize below drops anything past the offset.
    // Example: a local file of 50000 bytes resumed at 40000 is cut to 40000 and written on from
    // there.
    const bool opened = Offset == 0 ? local.open(QIODevice::WriteOnly | QIODevice::Truncate)
                                    : local.open(QIODevice::ReadWrite);
    QString localError;
    if (!opened)
        localError = local.errorString();
    else if (Offset > 0 && local.size() < Offset)
        localError = QStringLiteral("the local file has %1 bytes, fewer than the resume offset").arg(local.size());
    else if (Offset > 0 && (!local.resize(Offset) || !local.seek(Offset)))
        localError = local.errorString();
    if (!localError.isEmpty()) {
        // The remote handle opened above is closed before reporting the local failure.
        CloseHandle(*handle);
        reply.Result = {srLocalFileError, 0, QStringLiteral("%1: cannot write %2: %3").arg(what, LocalPath, localError)};
        Finish(reply);
        return;
    }

    struct TRead {
        std::uint64_t Offset;
        std::uint32_t Length;
    };
    QHash<std::uint32_t, TRead> outstanding;
    // Blocks that arrived ahead of the next one to write (servers may answer
    // out of order); the file is written strictly in order, so a partial
    // file always holds exactly the bytes counted.
    std::map<std::uint64_t, QByteArray> early;
    std::uint64_t next = std::uint64_t(Offset);     // next offset to request
    std::uint64_t written = std::uint64_t(Offset);  // end of what is written
    // All ones stands for no EOF seen yet.
    std::uint64_t end = ~std::uint64_t(0);          // EOF seen at this offset
    int pastSize = 0;                               // requests beyond the size
    bool stopping = false;
    // The re-requests of short reads, asked before anything further on.
    std::vector<TRead> gaps;

    // Counts only bytes actually written, and always excludes the resume offset from Transferred_.
    auto writeBlock = [&](QByteArrayView Data) -> bool {
        if (local.write(Data.data(), Data.size()) != Data.size()) {
            reply.Result = {srLocalFileError, 0,
                            QStringLiteral("%1: cannot write %2: %3").arg(what, LocalPath, local.errorString())};
            return false;
        }
        written += std::uint64_t(Data.size());
        Transferred_ = qint64(written) - Offset;
        return true;
    };

    while (true) {
        // An abort only stops new requests; the loop still collects the replies already due, and
        // the abort result is kept unless the connection is lost.
        if (AbortRequested && reply.Result.Ok()) {
            reply.Result = {srAborted, 0, QStringLiteral("Download of %1 aborted").arg(Text(RemotePath))};
            stopping = true;
        }
        while (!stopping && outstanding.size() < TSftpSession::RequestsInFlight) {
            TRead read;
            if (!gaps.empty()) {
                read = gaps.back();
                gaps.pop_back();
            } else {
                if (next >= end)
                    break;
                // Past a known size, or with no size, at most one request is out at a time.
                // Example: size 100000 gives 32768-byte requests at 0, 32768 and 65536, then 1696
                // bytes at 98304, then one request at 100000 whose EOF ends the loop.
                const bool beyond = !sizeKnown || next >= size;
                if (beyond && pastSize > 0)
                    break;
                read = {next, std::uint32_t(TSftpSession::TransferBlockSize)};
                if (sizeKnown && next < size && size - next < read.Length)
                    read.Length = std::uint32_t(size - next);
                next += read.Length;
                if (beyond)
                    ++pastSize;
            }
            id = NextId();
            TSftpRequest request(fxpRead, id);
            request.AddString(*handle).AddUint64(read.Offset).AddUint32(read.Length);
            // A failed send stops new requests; what is already out is still collected.
            if (!Send(request)) {
                stopping = true;
                break;
            }
            outstanding.insert(id, read);
        }
        // The loop ends once nothing is outstanding or the connection is gone.
        if (outstanding.isEmpty() || Lost)
            break;
        QByteArrayView body;
        if (!ReadPacket(body, false))
            break;
        std::uint8_t type = 0;
        std::uint32_t replyId = 0;
        if (!ReplyHeader(body, type, replyId) || !outstanding.contains(replyId))
            continue;
        const TRead read = outstanding.take(replyId);
        // The reply of a request sent past the size frees the single slot for the next one.
        const bool wasBeyond = !sizeKnown || read.Offset >= size;
        if (wasBeyond && pastSize > 0)
            --pastSize;
        TSftpReader reader(body);
        reader.ReadByte();
        reader.ReadUint32();
        if (type == fxpStatus) {
            const std::uint32_t status = reader.ReadUint32();
            if (status == fxEof && !reader.Failed()) {
                // Keeps the smallest EOF offset; no new request starts at or past it.
                end = std::min(end, read.Offset);
                continue;
            }
            // Only the first failure is kept; later replies still drain but do not overwrite it.
            if (reply.Result.Ok())
                reply.Result = ReplyFailure(body, what);
            stopping = true;
            continue;
        }
        const QByteArrayView data = type == fxpData ? reader.ReadString() : QByteArrayView();
        // Empty data, or more than was asked, counts as a malformed reply.
        if (type != fxpData || reader.Failed() || data.isEmpty() || data.size() > read.Length) {
            if (reply.Result.Ok())
                reply.Result = ReplyFailure(body, what);
            stopping = true;
            continue;
        }
        // Example: asking 32768 bytes at 0 and getting 20000 re-requests 12768 bytes at 20000.
        // When stopping, no re-request is sent, so writing stops at the gap.
        if (std::uint32_t(data.size()) < read.Length && !stopping)
            gaps.push_back({read.Offset + std::uint64_t(data.size()), read.Length - std::uint32_t(data.size())});
        // Data that does not start at the end of the written part waits in early, keyed by its
        // offset.
        if (read.Offset != written) {
            early.emplace(read.Offset, data.toByteArray());
            continue;
        }
        if (!writeBlock(data)) {
            stopping = true;
            continue;
        }
        // Writes every waiting block that now follows on without a gap.
        for (auto it = early.begin(); it != early.end() && it->first == written; it = early.erase(it)) {
            if (!writeBlock(it->second)) {
                stopping = true;
                break;
            }
        }
        Progress(false);
    }
    // A lost connection replaces a success or an abort; any other failure already recorded is
    // kept.
    if (Lost && (reply.Result.Ok() || reply.Result.Code == srAborted))
        reply.Result = ConnectionFailure(what);
    if (!Lost && Channel)
        CloseHandle(*handle);
    // A flush failure is reported only when nothing else failed first.
    if (!local.flush() && reply.Result.Ok())
        reply.Result = {srLocalFileError, 0, QStringLiteral("%1: cannot write %2: %3").arg(what, LocalPath, local.errorString())};
    local.close();
    // Forced, so the final count is always reported.
    Progress(true);
    if (reply.Result.Ok())
        Log(slReply, QStringLiteral("Downloaded %1 bytes").arg(Transferred_.load()));
    Finish(reply);
}

// Opens and checks the local file before the remote one. The offset may equal the size, which
// sends no data but still opens the remote file. Offset 0 truncates the remote file, while a
// larger offset keeps it and writes from there.
void TSftpWorker::Upload(const QString &LocalPath, const QByteArray &RemotePath, qint64 Offset)
{
    QString what;
    TSftpWorkerReply reply = BeginTransfer(sopUpload, RemotePath, Offset, what);
    QFile local(LocalPath);
    QString localError;
    if (!local.open(QIODevice::ReadOnly))
        localError = local.errorString();
    else if (Offset < 0 || Offset > local.size())
        localError = QStringLiteral("the resume offset %1 lies outside the file (%2 bytes)").arg(Offset).arg(local.size());
    else if (!local.seek(Offset))
        localError = local.errorString();
    if (!localError.isEmpty()) {
        reply.Result = {srLocalFileError, 0, QStringLiteral("%1: cannot read %2: %3").arg(what, LocalPath, localError)};
        Finish(reply);
        return;
    }
    const qint64 size = local.size();
    reply.Attributes.Size = std::uint64_t(size);
    // Bytes to send; the resume offset is not counted.
    ProgressTotal = size - Offset;

    std::uint32_t id = NextId();
    TSftpRequest open(fxpOpen, id);
    open.AddString(RemotePath)
        .AddUint32(fxfWrite | fxfCreate | (Offset == 0 ? std::uint32_t(fxfTruncate) : 0u))
        .AddAttributes({});
    const std::optional<QByteArray> handle = OpenHandle(open, id, what, reply.Result);
    if (!handle) {
        Finish(reply);
        return;
    }

    // Replies say only OK or why not; the bytes counted are those of the
    // blocks acknowledged in a row from the start.
    QHash<std::uint32_t, std::uint64_t> outstanding;  // id -> block offset
    std::map<std::uint64_t, std::uint32_t> sent;      // block offset -> length
    std::uint64_t next = std::uint64_t(Offset);
    std::uint64_t acknowledged = std::uint64_t(Offset);
    bool stopping = false;
    bool endOfFile = false;
    QByteArray block(TSftpSession::TransferBlockSize, Qt::Uninitialized);
    while (true) {
        if (AbortRequested && reply.Result.Ok()) {
            reply.Result = {srAborted, 0, QStringLiteral("Upload of %1 aborted").arg(Text(RemotePath))};
            stopping = true;
        }
        // Each block is read at the local position and written at the same remote offset, so next
        // advances by exactly n, even for short reads.
        while (!stopping && !endOfFile && outstanding.size() < TSftpSession::RequestsInFlight) {
            const qint64 n = local.read(block.data(), block.size());
            if (n < 0) {
                reply.Result = {srLocalFileError, 0,
                                QStringLiteral("%1: cannot read %2: %3").arg(what, LocalPath, local.errorString())};
                stopping = true;
                break;
            }
            // End of the local file stops sending; the loop still waits for the acknowledgements
            // already due.
            if (n == 0) {
                endOfFile = true;
                break;
            }
            id = NextId();
            TSftpRequest request(fxpWrite, id);
            request.AddString(*handle).AddUint64(next).AddString(QByteArrayView(block.constData(), n));
            if (!Send(request)) {
                stopping = true;
                break;
            }
            outstanding.insert(id, next);
            sent.emplace(next, std::uint32_t(n));
            next += std::uint64_t(n);
        }
        if (outstanding.isEmpty() || Lost)
            break;
        QByteArrayView body;
        if (!ReadPacket(body, false))
            break;
        std::uint8_t type = 0;
        std::uint32_t replyId = 0;
        if (!ReplyHeader(body, type, replyId) || !outstanding.contains(replyId))
            continue;
        const std::uint64_t blockOffset = outstanding.take(replyId);
        TSftpReader reader(body);
        reader.ReadByte();
        reader.ReadUint32();
        // A reply that is not a status is treated as a bad message.
        const std::uint32_t status = type == fxpStatus ? reader.ReadUint32() : fxBadMessage;
        if (type != fxpStatus || reader.Failed() || status != fxOk) {
            // The first server failure replaces a success or an abort; a later failure does not
            // overwrite an earlier one.
            if (reply.Result.Ok() || reply.Result.Code == srAborted)
                reply.Result = ReplyFailure(body, what);
            stopping = true;
            continue;
        }
        // Acknowledged blocks leave `sent`; the first one left marks the gap.
        sent.erase(blockOffset);
        // acknowledged is the lowest offset still waiting, or next when nothing waits. Example:
        // blocks at 0, 32768 and 65536 with next 98304; acknowledging 32768 gives 0, then 0 gives
        // 65536, then 65536 gives 98304.
        acknowledged = sent.empty() ? next : sent.begin()->first;
        Transferred_ = qint64(acknowledged) - Offset;
        Progress(false);
    }
    if (Lost && (reply.Result.Ok() || reply.Result.Code == srAborted))
        reply.Result = ConnectionFailure(what);
    if (!Lost && Channel) {
        // The server reports late write errors (a full disk) when closing.
        id = NextId();
        TSftpRequest close(fxpClose, id);
        close.AddString(*handle);
        // The close status counts as the result only when everything before it succeeded.
        const TSftpResult closed = StatusCall(close, id, what);
        if (reply.Result.Ok() && !closed.Ok())
            reply.Result = closed;
    }
    // Forced, so the final count is always reported.
    Progress(true);
    if (reply.Result.Ok())
        Log(slReply, QStringLiteral("Uploaded %1 bytes").arg(Transferred_.load()));
    Finish(reply);
}

} // namespace sftp
