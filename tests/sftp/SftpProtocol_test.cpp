/*
 * Checks the byte-level SFTP layer: packets built by TSftpRequest, replies read field by field by
 * TSftpReader, and a byte stream cut into packet bodies by TSftpPacketAssembler. Packets are
 * compared as hex so that a failure shows the bytes. The reader and assembler tests also pin their
 * failure flags: a reader that runs out of bytes reports Failed, and an assembler that meets an
 * impossible length reports Broken and yields nothing.
 */
#include "sftp/SftpProtocol.h"

#include <QList>

#include <gtest/gtest.h>

using namespace sftp;

namespace {

// Lets expected packets be written as hex fields placed side by side.
QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

TEST(SftpProtocol, RequestsCarryTheirLengthTypeIdAndFields)
{
    struct Case {
        const char *name;
        QByteArray packet;
        QByteArray expected;
    };
    TSftpAttributes mode;
    mode.Flags = attrPermissions;
    mode.Permissions = 0755;
    // Every flag is set, yet the expected packet carries flags 0x0f with extended dropped. It
    // holds the 64-bit size, uid, gid, permissions 0100644 = 0x81a4, atime and mtime, for a length
    // of 1 + 4 + 4 + 4 + 8 + 5·4 = 41 = 0x29.
    TSftpAttributes all;
    all.Flags = attrSize | attrUidGid | attrPermissions | attrTimes | attrExtended;
    all.Size = 0x0102030405060708ull;
    all.Uid = 1;
    all.Gid = 2;
    all.Permissions = 0100644;
    all.ATime = 3;
    all.MTime = 4;
    // Each length prefix counts the bytes after itself. Read: type 1 + id 4 + string 4+2 + offset
    // 8 + length 4 = 23 = 0x17, with 32768 = 0x8000. Mkdir: 1 + 4 + (4+5) + flags 4 + permissions
    // 4 = 22 = 0x16, with 0755 = 0x1ed. There the three-byte character plus " a" makes the 5-byte
    // string.
    const Case cases[] = {
        {"init", TSftpRequest::Init().Packet(), Hex("00000005" "01" "00000003")},
        {"read at a 64-bit offset",
         TSftpRequest(fxpRead, 7).AddString("h1").AddUint64(0x100000000ull).AddUint32(32768).Packet(),
         Hex("00000017" "05" "00000007" "00000002" "6831" "0000000100000000" "00008000")},
        {"mkdir with mode",
         TSftpRequest(fxpMkdir, 0xfffffffe).AddString("\xe4\xb8\xad a").AddAttributes(mode).Packet(),
         Hex("00000016" "0e" "fffffffe" "00000005" "e4b8ad2061" "00000004" "000001ed")},
        // Extended attributes are never sent, the flag neither.
        {"every attribute",
         TSftpRequest(fxpSetstat, 1).AddString("").AddAttributes(all).Packet(),
         Hex("00000029" "09" "00000001" "00000000" "0000000f" "0102030405060708" "00000001" "00000002"
             "000081a4" "00000003" "00000004")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.packet.toHex(), c.expected.toHex()) << c.name;
}

TEST(SftpProtocol, ReaderGivesFieldsAndFailsPastTheEnd)
{
    // NAME reply: id 9, one entry "a b", long name "x", size and permissions,
    // one extended pair.
    const QByteArray body = Hex("68" "00000009" "00000001" "00000003" "612062" "00000001" "78"
                                "80000005" "0000000000000400" "000041ed" "00000001" "00000001" "6b" "00000001" "76");
    TSftpReader reader(body);
    EXPECT_EQ(reader.ReadByte(), fxpName);
    EXPECT_EQ(reader.ReadUint32(), 9u);
    EXPECT_EQ(reader.ReadUint32(), 1u);
    EXPECT_EQ(reader.ReadString(), QByteArrayView("a b"));
    EXPECT_EQ(reader.ReadString(), QByteArrayView("x"));
    // 0x41ed is octal 040755, a folder mode, so IsFolder holds, and 0x400 is the 1024 size.
    // Reading the extended pair leaves the reader exactly at the end.
    const TSftpAttributes a = reader.ReadAttributes();
    EXPECT_FALSE(reader.Failed());
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(a.Size, 1024u);
    EXPECT_TRUE(a.IsFolder());
    EXPECT_FALSE(a.Has(attrUidGid));

    // Every cut of the same body fails somewhere, never reads past the end.
    for (qsizetype cut = 0; cut < body.size(); ++cut) {
        // Every prefix shorter than the body, the empty one included, must leave the reader failed
        // after the same sequence of reads. No read may step beyond the bytes it was given.
        TSftpReader partial(QByteArrayView(body).first(cut));
        partial.ReadByte();
        partial.ReadUint32();
        partial.ReadUint32();
        partial.ReadString();
        partial.ReadString();
        partial.ReadAttributes();
        EXPECT_TRUE(partial.Failed()) << cut;
    }
    // A string longer than the packet.
    const QByteArray lie = Hex("7fffffff" "61");
    // The declared length 0x7fffffff far exceeds the one byte present. The string comes back empty
    // rather than as a slice past the buffer, and the reader is marked failed.
    TSftpReader liar(lie);
    EXPECT_TRUE(liar.ReadString().isEmpty());
    EXPECT_TRUE(liar.Failed());
}

TEST(SftpProtocol, AssemblerCutsPacketsAtEverySplit)
{
    // Four DATA packets with strings of 1, 701, 1401 and 2101 bytes. The expected bodies leave out
    // the 4-byte length prefix, which the assembler strips.
    QByteArray stream;
    QList<QByteArray> bodies;
    for (int i = 0; i < 4; ++i) {
        TSftpRequest r(fxpData, std::uint32_t(i));
        r.AddString(QByteArray(i * 700 + 1, char('a' + i)));
        stream += r.Packet();
        bodies.append(r.Packet().mid(4));
    }
    // Each split point from 0 up to the whole stream, both ends included, feeds the stream in two
    // pieces. Packets that straddle the cut must still come out whole and in order, leaving
    // nothing buffered.
    for (qsizetype split = 0; split <= stream.size(); ++split) {
        TSftpPacketAssembler assembler;
        QList<QByteArray> got;
        QByteArrayView body;
        assembler.Feed(QByteArrayView(stream).first(split));
        while (assembler.Next(body))
            got.append(body.toByteArray());
        assembler.Feed(QByteArrayView(stream).sliced(split));
        while (assembler.Next(body))
            got.append(body.toByteArray());
        ASSERT_EQ(got, bodies) << "split at " << split;
        EXPECT_EQ(assembler.Buffered(), 0);
        EXPECT_FALSE(assembler.Broken());
    }
}

TEST(SftpProtocol, AssemblerRefusesLengthsNoSftpServerSends)
{
    // A zero length, 0x100001 (1048577) and 0xffffffff are each refused at once: Next yields
    // nothing and the assembler turns Broken, even with 16 bytes following.
    for (const char *prefix : {"00000000", "00100001", "ffffffff"}) {
        TSftpPacketAssembler assembler;
        assembler.Feed(Hex(prefix) + QByteArray(16, 'x'));
        QByteArrayView body;
        EXPECT_FALSE(assembler.Next(body)) << prefix;
        EXPECT_TRUE(assembler.Broken()) << prefix;
    }
    // The largest one allowed waits for its bytes.
    TSftpPacketAssembler assembler;
    // 0x100000 = 1048576 is accepted. With only 16 body bytes present, Next waits for more instead
    // of failing.
    assembler.Feed(Hex("00100000") + QByteArray(16, 'x'));
    QByteArrayView body;
    EXPECT_FALSE(assembler.Next(body));
    EXPECT_FALSE(assembler.Broken());
}

TEST(SftpProtocol, StatusNames)
{
    EXPECT_EQ(StatusName(fxNoSuchFile), QStringLiteral("No such file"));
    EXPECT_EQ(StatusName(fxPermissionDenied), QStringLiteral("Permission denied"));
    // A code without a name falls back to "Status" followed by its number.
    EXPECT_EQ(StatusName(42), QStringLiteral("Status 42"));
}
