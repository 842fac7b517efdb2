#pragma once
// The SFTP wire format (version 3, as OpenSSH's server speaks it): building
// request packets, reading the fields of reply packets, and cutting the
// channel's byte stream into packets. No sockets and no SSH here.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace sftp {

inline constexpr std::uint32_t ProtocolVersion = 3;

// Packet types.
enum TSftpPacketType : std::uint8_t {
    fxpInit = 1,
    fxpVersion = 2,
    fxpOpen = 3,
    fxpClose = 4,
    fxpRead = 5,
    fxpWrite = 6,
    fxpLstat = 7,
    fxpFstat = 8,
    fxpSetstat = 9,
    fxpFsetstat = 10,
    fxpOpendir = 11,
    fxpReaddir = 12,
    fxpRemove = 13,
    fxpMkdir = 14,
    fxpRmdir = 15,
    fxpRealpath = 16,
    fxpStat = 17,
    fxpRename = 18,
    fxpReadlink = 19,
    fxpSymlink = 20,
    fxpStatus = 101,
    fxpHandle = 102,
    fxpData = 103,
    fxpName = 104,
    fxpAttrs = 105,
    fxpExtended = 200,
    fxpExtendedReply = 201,
};

// Status codes of a STATUS reply.
enum TSftpStatus : std::uint32_t {
    fxOk = 0,
    fxEof = 1,
    fxNoSuchFile = 2,
    fxPermissionDenied = 3,
    fxFailure = 4,
    fxBadMessage = 5,
    fxNoConnection = 6,
    fxConnectionLost = 7,
    fxOpUnsupported = 8,
};

// Open flags.
enum : std::uint32_t {
    fxfRead = 0x01,
    fxfWrite = 0x02,
    fxfAppend = 0x04,
    fxfCreate = 0x08,
    fxfTruncate = 0x10,
    fxfExclusive = 0x20,
};

// Which fields of TSftpAttributes are present.
enum : std::uint32_t {
    attrSize = 0x01,
    attrUidGid = 0x02,
    attrPermissions = 0x04,
    attrTimes = 0x08,
    attrExtended = 0x80000000,
};

// File type bits of Permissions (as stat's st_mode).
enum : std::uint32_t {
    modeTypeMask = 0170000,
    modeSocket = 0140000,
    modeLink = 0120000,
    modeRegular = 0100000,
    modeBlockDevice = 0060000,
    modeFolder = 0040000,
    modeCharDevice = 0020000,
    modeFifo = 0010000,
};

struct TSftpAttributes {
    std::uint32_t Flags = 0;
    std::uint64_t Size = 0;
    std::uint32_t Uid = 0;
    std::uint32_t Gid = 0;
    std::uint32_t Permissions = 0;
    std::uint32_t ATime = 0;
    std::uint32_t MTime = 0;

    bool Has(std::uint32_t Flag) const { return (Flags & Flag) != 0; }
    std::uint32_t Type() const { return Has(attrPermissions) ? Permissions & modeTypeMask : 0; }
    bool IsFolder() const { return Type() == modeFolder; }
    bool IsLink() const { return Type() == modeLink; }
};

// Name of a status code as the protocol calls it ("No such file").
QString StatusName(std::uint32_t Status);

// One request packet, built field by field after its type and id:
//   TSftpRequest r(fxpOpen, id); r.AddString(path); r.AddUint32(flags); ...
// Packet() gives the whole packet, length prefix included.
class TSftpRequest
{
public:
    TSftpRequest(TSftpPacketType Type, std::uint32_t Id);
    // INIT carries the version where other requests carry an id.
    static TSftpRequest Init();

    TSftpRequest &AddUint32(std::uint32_t Value);
    TSftpRequest &AddUint64(std::uint64_t Value);
    TSftpRequest &AddString(QByteArrayView Value);
    TSftpRequest &AddAttributes(const TSftpAttributes &Attributes);
    const QByteArray &Packet();

private:
    TSftpRequest() = default;
    QByteArray Bytes;
};

// Reads the fields of one packet's body (type byte first). A read past the
// end fails and so does every read after it: check Failed() once at the end.
class TSftpReader
{
public:
    explicit TSftpReader(QByteArrayView Packet) : Body(Packet) {}

    std::uint8_t ReadByte();
    std::uint32_t ReadUint32();
    std::uint64_t ReadUint64();
    // A view into the body: valid as long as the body.
    QByteArrayView ReadString();
    TSftpAttributes ReadAttributes();
    bool Failed() const { return Bad; }
    bool AtEnd() const { return Position == Body.size(); }

private:
    bool Take(qsizetype Count);

    QByteArrayView Body;
    qsizetype Position = 0;
    bool Bad = false;
};

// Cuts the bytes from the server into packets. Bytes are written straight
// into Space() and committed; Next() hands out one packet body at a time,
// valid until the next Space() or Feed().
class TSftpPacketAssembler
{
public:
    // Largest packet accepted: OpenSSH's server sends at most 256 KiB, and
    // a length beyond this one means the stream is not SFTP.
    static constexpr std::uint32_t MaxPacketLength = 1024 * 1024;

    // Room for at least MinBytes more bytes; write there, then Commit.
    char *Space(qsizetype MinBytes);
    void Commit(qsizetype Count);
    void Feed(QByteArrayView Bytes);

    // The next whole packet's body; false when no whole packet is buffered.
    // A packet longer than MaxPacketLength (or empty) sets Broken().
    bool Next(QByteArrayView &Body);
    bool Broken() const { return Bad; }
    qsizetype Buffered() const { return End - Start; }

private:
    QByteArray Buffer; // bytes Start..End are received and not yet handed out
    qsizetype Start = 0;
    qsizetype End = 0;
    bool Bad = false;
};

} // namespace sftp
