// Remote operations: change folder, list, make and remove folders, delete,
// rename, permissions, attributes.

#include "sftp/SftpWorker.h"

#include <QHash>

namespace sftp {

namespace {

QString Text(const QByteArray &Path)
{
    return QString::fromUtf8(Path);
}

TSftpWorkerReply Reply(TSftpOperation Operation, const TSftpResult &Result = {})
{
    TSftpWorkerReply reply;
    reply.Operation = Operation;
    reply.Result = Result;
    return reply;
}

} // namespace

// RealPath resolves Path on the server, and StatPath (following links) checks the result. A target
// counts as a folder if its attributes say so, or if they carry no permissions and so give no
// type. Only a target known not to be a folder is refused. reply.CurrentDirectory is set on
// success alone.
void TSftpWorker::ChangeDirectory(const QByteArray &Path)
{
    Log(slCommand, QStringLiteral("Change folder to %1").arg(Text(Path)));
    TSftpWorkerReply reply = Reply(sopChangeDir);
    const std::optional<QByteArray> folder = RealPath(Path, reply.Result);
    TSftpAttributes attributes;
    if (folder && StatPath(*folder, true, attributes, reply.Result)) {
        if (attributes.IsFolder() || !attributes.Has(attrPermissions)) {
            reply.CurrentDirectory = *folder;
            Log(slReply, QStringLiteral("Current folder: %1").arg(Text(*folder)));
        } else {
            // fxNoSuchFile is used here as the status code for "not a folder", since the server
            // itself accepted both requests.
            reply.Result = {srServerRefused, fxNoSuchFile,
                            QStringLiteral("Cannot change folder to %1: not a folder").arg(Text(*folder))};
        }
    }
    Finish(reply);
}

// Opens a folder handle and sends READDIR rounds until an EOF status, keeping every entry except
// "." and "..". After closing the handle it asks about all links with pipelined requests. Finally
// it sorts the entries into reply.Files and reply.Folders.
void TSftpWorker::List(const QByteArray &Path)
{
    Log(slCommand, QStringLiteral("List %1").arg(Text(Path)));
    TSftpWorkerReply reply = Reply(sopList);
    const QString what = QStringLiteral("Cannot list %1").arg(Text(Path));
    std::uint32_t id = NextId();
    TSftpRequest open(fxpOpendir, id);
    open.AddString(Path);
    const std::optional<QByteArray> handle = OpenHandle(open, id, what, reply.Result);
    if (!handle) {
        Finish(reply);
        return;
    }
    std::vector<TSftpDirEntry> entries;
    bool done = false;
    while (!done) {
        // The abort is checked only between READDIR rounds, so a round already sent is still
        // waited for.
        if (AbortRequested) {
            reply.Result = {srAborted, 0, QStringLiteral("%1: aborted").arg(what)};
            break;
        }
        id = NextId();
        TSftpRequest read(fxpReaddir, id);
        read.AddString(*handle);
        QByteArrayView body;
        if (!Call(read, id, body)) {
            reply.Result = ConnectionFailure(what);
            break;
        }
        TSftpReader reader(body);
        const std::uint8_t type = reader.ReadByte();
        // Skips the request id of the reply.
        reader.ReadUint32();
        if (type == fxpStatus) {
            // Only a readable EOF status ends the listing normally; any other status becomes the
            // failure and leaves the loop, while EOF sets done and the continue exits through the
            // loop test.
            if (reader.ReadUint32() == fxEof && !reader.Failed())
                done = true;
            else
                reply.Result = ReplyFailure(body, what);
            if (!done)
                break;
            continue;
        }
        if (type != fxpName) {
            reply.Result = ReplyFailure(body, what);
            break;
        }
        const std::uint32_t count = reader.ReadUint32();
        // Stops at the first field that cannot be read, so a count larger than the body does not
        // run past it.
        for (std::uint32_t i = 0; i < count && !reader.Failed(); ++i) {
            TSftpDirEntry entry;
            entry.Name = reader.ReadString().toByteArray();
            entry.LongName = reader.ReadString().toByteArray();
            entry.Attributes = reader.ReadAttributes();
            if (entry.Name != "." && entry.Name != "..")
                entries.push_back(std::move(entry));
        }
        if (reader.Failed()) {
            // Marking the connection Lost also skips closing the handle below, since the reply
            // stream can no longer be read reliably.
            Lost = true;
            reply.Result = {srProtocolError, 0, QStringLiteral("%1: the server sent a malformed name list").arg(what)};
            break;
        }
    }
    // The handle is closed after an abort or a failed status too, as long as the connection is
    // still usable.
    if (!Lost && Channel)
        CloseHandle(*handle);
    if (!reply.Result.Ok()) {
        Finish(reply);
        return;
    }

    // Links: their targets (READLINK) and whether they lead to folders
    // (STAT), all asked at once.
    struct TLinkQuestion {
        size_t Entry;
        bool FollowsTarget;  // STAT; else READLINK
    };
    // Maps each request id to the entry it asks about and to which of the two questions it is.
    QHash<std::uint32_t, TLinkQuestion> asked;
    std::vector<bool> linkToFolder(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].Attributes.IsLink())
            continue;
        const QByteArray path = JoinRemotePath(Path, entries[i].Name);
        // Two requests per link, READLINK (false) then STAT (true), all sent before any reply is
        // read, so the whole listing waits about one round trip rather than one per link.
        for (const bool follow : {false, true}) {
            id = NextId();
            TSftpRequest request(follow ? fxpStat : fxpReadlink, id);
            request.AddString(path);
            if (!Send(request)) {
                reply.Result = ConnectionFailure(what);
                Finish(reply);
                return;
            }
            asked.insert(id, {i, follow});
        }
    }
    while (!asked.isEmpty()) {
        QByteArrayView body;
        if (!ReadPacket(body, false)) {
            reply.Result = ConnectionFailure(what);
            Finish(reply);
            return;
        }
        std::uint8_t type = 0;
        std::uint32_t replyId = 0;
        // Replies with ids not asked in this phase are skipped; the loop ends when each question
        // has had a reply.
        if (!ReplyHeader(body, type, replyId) || !asked.contains(replyId))
            continue;
        const TLinkQuestion question = asked.take(replyId);
        TSftpReader reader(body);
        reader.ReadByte();
        reader.ReadUint32();
        // A link whose target is gone stays a file with what READLINK said.
        if (question.FollowsTarget && type == fxpAttrs) {
            // A failed STAT (a status reply) leaves the entry marked as not leading to a folder.
            linkToFolder[question.Entry] = reader.ReadAttributes().IsFolder() && !reader.Failed();
        } else if (!question.FollowsTarget && type == fxpName && reader.ReadUint32() >= 1) {
            const QByteArray target = reader.ReadString().toByteArray();
            if (!reader.Failed())
                entries[question.Entry].LinkTarget = target;
        }
    }

    reply.Files = std::make_shared<TMFtpFileInfoList>();
    reply.Folders = std::make_shared<TMFtpFileInfoList>();
    for (size_t i = 0; i < entries.size(); ++i) {
        // Example: a link "www" whose STAT reports a folder is listed with the folders, with its
        // READLINK answer as target.
        const bool folder = entries[i].Attributes.IsFolder() || linkToFolder[i];
        (folder ? reply.Folders : reply.Files)->AddInfo(ToFileInfo(entries[i]));
    }
    Log(slReply, QStringLiteral("%1 folders, %2 files").arg(reply.Folders->Count()).arg(reply.Files->Count()));
    Finish(reply);
}

void TSftpWorker::MakeDirectory(const QByteArray &Path)
{
    Log(slCommand, QStringLiteral("Make folder %1").arg(Text(Path)));
    const std::uint32_t id = NextId();
    TSftpRequest request(fxpMkdir, id);
    request.AddString(Path).AddAttributes({});
    // StatusCall sends the request and waits for its status; that result becomes the reply's
    // unchanged.
    Finish(Reply(sopMakeDir, StatusCall(request, id, QStringLiteral("Cannot make folder %1").arg(Text(Path)))));
}

void TSftpWorker::RemoveDirectory(const QByteArray &Path)
{
    Log(slCommand, QStringLiteral("Remove folder %1").arg(Text(Path)));
    const std::uint32_t id = NextId();
    TSftpRequest request(fxpRmdir, id);
    request.AddString(Path);
    Finish(Reply(sopRemoveDir, StatusCall(request, id, QStringLiteral("Cannot remove folder %1").arg(Text(Path)))));
}

void TSftpWorker::DeleteFile(const QByteArray &Path)
{
    Log(slCommand, QStringLiteral("Delete %1").arg(Text(Path)));
    const std::uint32_t id = NextId();
    TSftpRequest request(fxpRemove, id);
    request.AddString(Path);
    Finish(Reply(sopDelete, StatusCall(request, id, QStringLiteral("Cannot delete %1").arg(Text(Path)))));
}

void TSftpWorker::Rename(const QByteArray &From, const QByteArray &To)
{
    Log(slCommand, QStringLiteral("Rename %1 to %2").arg(Text(From), Text(To)));
    const std::uint32_t id = NextId();
    TSftpRequest request(fxpRename, id);
    request.AddString(From).AddString(To);
    Finish(Reply(sopRename,
                 StatusCall(request, id, QStringLiteral("Cannot rename %1 to %2").arg(Text(From), Text(To)))));
}

void TSftpWorker::ChangeMode(const QByteArray &Path, unsigned Mode)
{
    // Only the low 12 bits are logged and sent, so type bits are dropped: Mode 0100644 logs and
    // sets "0644".
    Log(slCommand, QStringLiteral("Change permissions of %1 to %2").arg(Text(Path)).arg(Mode & 07777, 4, 8, QChar(u'0')));
    const std::uint32_t id = NextId();
    TSftpAttributes attributes;
    // Only the permissions flag is set, so no other attribute is sent.
    attributes.Flags = attrPermissions;
    attributes.Permissions = Mode & 07777;
    TSftpRequest request(fxpSetstat, id);
    request.AddString(Path).AddAttributes(attributes);
    Finish(Reply(sopChangeMode,
                 StatusCall(request, id, QStringLiteral("Cannot change the permissions of %1").arg(Text(Path)))));
}

void TSftpWorker::Stat(const QByteArray &Path)
{
    TSftpWorkerReply reply = Reply(sopStat);
    // Follows links, like the session's Stat; nothing is logged for this operation.
    StatPath(Path, true, reply.Attributes, reply.Result);
    Finish(reply);
}

} // namespace sftp
