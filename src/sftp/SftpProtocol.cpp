/*
 * Encodes SFTP request packets, decodes reply fields, and splits the received stream into packets.
 * A request holds a 4-byte length placeholder that Packet() fills in at the end. The reader
 * advances over a body and turns every read after an overrun into a failure. The assembler keeps a
 * single buffer between Start and End, compacting it before it grows.
 */
#include "sftp/SftpProtocol.h"

#include <cstring>

namespace sftp {

namespace {

// Writes the value big-endian: 0x01020304 becomes bytes 01 02 03 04.
void PutUint32(char *At, std::uint32_t Value)
{
    At[0] = char(Value >> 24);
    At[1] = char(Value >> 16);
    At[2] = char(Value >> 8);
    At[3] = char(Value);
}

// Bytes are read as unsigned so that 0xFF contributes 255 rather than a sign-extended -1.
std::uint32_t GetUint32(const char *At)
{
    const auto *b = reinterpret_cast<const unsigned char *>(At);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | std::uint32_t(b[3]);
}

} // namespace

// Unknown codes are shown by number, e.g. "Status 42".
QString StatusName(std::uint32_t Status)
{
    switch (Status) {
    case fxOk:
        return QStringLiteral("OK");
    case fxEof:
        return QStringLiteral("End of file");
    case fxNoSuchFile:
        return QStringLiteral("No such file");
    case fxPermissionDenied:
        return QStringLiteral("Permission denied");
    case fxFailure:
        return QStringLiteral("Failure");
    case fxBadMessage:
        return QStringLiteral("Bad message");
    case fxNoConnection:
        return QStringLiteral("No connection");
    case fxConnectionLost:
        return QStringLiteral("Connection lost");
    case fxOpUnsupported:
        return QStringLiteral("Operation unsupported");
    default:
        return QStringLiteral("Status %1").arg(Status);
    }
}

// Layout: four zero bytes for the length that Packet() fills in, one type byte, then the 4-byte
// id.
TSftpRequest::TSftpRequest(TSftpPacketType Type, std::uint32_t Id)
{
    Bytes.reserve(64);
    Bytes.append(4, '\0');
    Bytes.append(char(Type));
    AddUint32(Id);
}

// Uses the private default constructor, because INIT has no id field.
TSftpRequest TSftpRequest::Init()
{
    TSftpRequest r;
    r.Bytes.append(4, '\0');
    r.Bytes.append(char(fxpInit));
    r.AddUint32(ProtocolVersion);
    return r;
}

TSftpRequest &TSftpRequest::AddUint32(std::uint32_t Value)
{
    char b[4];
    PutUint32(b, Value);
    Bytes.append(b, 4);
    return *this;
}

// The high 32 bits go first, in network order.
TSftpRequest &TSftpRequest::AddUint64(std::uint64_t Value)
{
    AddUint32(std::uint32_t(Value >> 32));
    return AddUint32(std::uint32_t(Value));
}

// A string is its 4-byte length followed by the bytes, with no terminating NUL.
TSftpRequest &TSftpRequest::AddString(QByteArrayView Value)
{
    AddUint32(std::uint32_t(Value.size()));
    Bytes.append(Value.data(), Value.size());
    return *this;
}

TSftpRequest &TSftpRequest::AddAttributes(const TSftpAttributes &Attributes)
{
    // Extended attributes are never sent.
    const std::uint32_t flags = Attributes.Flags & ~attrExtended;
    // Fields follow in flag order (size, uid and gid, permissions, times), and only the flagged
    // ones are written.
    AddUint32(flags);
    if (flags & attrSize)
        AddUint64(Attributes.Size);
    if (flags & attrUidGid) {
        AddUint32(Attributes.Uid);
        AddUint32(Attributes.Gid);
    }
    if (flags & attrPermissions)
        AddUint32(Attributes.Permissions);
    if (flags & attrTimes) {
        AddUint32(Attributes.ATime);
        AddUint32(Attributes.MTime);
    }
    return *this;
}

const QByteArray &TSftpRequest::Packet()
{
    // The length counts everything after the prefix: a packet holding only type and id is 9 bytes
    // with length 5. Calling Packet() again rewrites the same value.
    PutUint32(Bytes.data(), std::uint32_t(Bytes.size() - 4));
    return Bytes;
}

bool TSftpReader::Take(qsizetype Count)
{
    // Only checks, and callers advance Position. The check compares remaining bytes, so Position +
    // Count cannot overflow, and once Bad is set every later call fails.
    if (Bad || Count < 0 || Body.size() - Position < Count) {
        Bad = true;
        return false;
    }
    return true;
}

std::uint8_t TSftpReader::ReadByte()
{
    if (!Take(1))
        return 0;
    return std::uint8_t(Body[Position++]);
}

std::uint32_t TSftpReader::ReadUint32()
{
    if (!Take(4))
        return 0;
    const std::uint32_t value = GetUint32(Body.data() + Position);
    Position += 4;
    return value;
}

std::uint64_t TSftpReader::ReadUint64()
{
    const std::uint64_t high = ReadUint32();
    const std::uint64_t low = ReadUint32();
    return high << 32 | low;
}

QByteArrayView TSftpReader::ReadString()
{
    const std::uint32_t length = ReadUint32();
    // A claimed length of 0xFFFFFFFF in a 10-byte body fails Take and yields an empty view.
    if (Bad || !Take(qsizetype(length)))
        return {};
    const QByteArrayView value = Body.sliced(Position, qsizetype(length));
    Position += qsizetype(length);
    return value;
}

TSftpAttributes TSftpReader::ReadAttributes()
{
    TSftpAttributes a;
    a.Flags = ReadUint32();
    if (a.Has(attrSize))
        a.Size = ReadUint64();
    if (a.Has(attrUidGid)) {
        a.Uid = ReadUint32();
        a.Gid = ReadUint32();
    }
    if (a.Has(attrPermissions))
        a.Permissions = ReadUint32();
    if (a.Has(attrTimes)) {
        a.ATime = ReadUint32();
        a.MTime = ReadUint32();
    }
    // Extension name and value pairs are read only to skip past them; their contents are dropped.
    if (a.Has(attrExtended)) {
        const std::uint32_t count = ReadUint32();
        for (std::uint32_t i = 0; i < count && !Bad; ++i) {
            ReadString();
            ReadString();
        }
    }
    return a;
}

char *TSftpPacketAssembler::Space(qsizetype MinBytes)
{
    // If room remains after End, it is used as is. Otherwise unread bytes move to the front first:
    // with a 100-byte buffer, Start 60, End 100 and 50 bytes needed, the move leaves End 40 and 60
    // bytes free, with no resize. Either step can invalidate earlier pointers and views.
    if (Buffer.size() - End >= MinBytes)
        return Buffer.data() + End;
    // Move what is left to the front before growing.
    if (Start > 0) {
        const qsizetype left = End - Start;
        std::memmove(Buffer.data(), Buffer.constData() + Start, size_t(left));
        Start = 0;
        End = left;
    }
    if (Buffer.size() - End < MinBytes)
        Buffer.resize(End + MinBytes);
    return Buffer.data() + End;
}

void TSftpPacketAssembler::Commit(qsizetype Count)
{
    End += Count;
}

void TSftpPacketAssembler::Feed(QByteArrayView Bytes)
{
    std::memcpy(Space(Bytes.size()), Bytes.data(), size_t(Bytes.size()));
    Commit(Bytes.size());
}

bool TSftpPacketAssembler::Next(QByteArrayView &Body)
{
    // Needs the 4-byte length first. A length of 0 or above MaxPacketLength sets Bad, which stays
    // set. An incomplete packet is left buffered for the next Feed.
    if (Bad || End - Start < 4)
        return false;
    const std::uint32_t length = GetUint32(Buffer.constData() + Start);
    if (length == 0 || length > MaxPacketLength) {
        Bad = true;
        return false;
    }
    if (End - Start - 4 < qsizetype(length))
        return false;
    Body = QByteArrayView(Buffer.constData() + Start + 4, qsizetype(length));
    Start += 4 + qsizetype(length);
    // When everything has been handed out, both indices reset to zero so the buffer is refilled
    // from the front.
    if (Start == End)
        Start = End = 0;
    return true;
}

} // namespace sftp
