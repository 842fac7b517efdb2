/*
 * Tests of the parsers and formatters for FTP data connections: PASV and EPSV replies, PORT and
 * EPRT arguments, the size in a RETR 150 reply and in a SIZE reply. They also cover
 * ListingLineSplitter, which turns received chunks of a listing into lines. A parser signals bad
 * input by returning false or nullopt, and outputs are checked only on success. The splitter is
 * fed with append and drained with nextLine until it yields nothing. takeRest hands back an
 * unended last line, and takeLineTooLong reports whether an overlong line was dropped.
 */
#include "engine/FtpDataRules.h"

#include "support/PrintQString.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

// When ok is false the reply must be rejected, and address and port are not compared.
struct PasvCase {
    const char *reply;
    bool ok;
    const char *address;
    int port;
};

class PasvTest : public ::testing::TestWithParam<PasvCase> {};

TEST_P(PasvTest, Parses)
{
    const PasvCase &c = GetParam();
    QString address;
    quint16 port = 0;
    ASSERT_EQ(ParsePasvReply(c.reply, &address, &port), c.ok) << c.reply;
    if (c.ok) {
        EXPECT_EQ(address, QString::fromLatin1(c.address));
        EXPECT_EQ(port, c.port);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PasvTest,
    ::testing::Values(PasvCase {"227 Entering Passive Mode (192,168,1,2,19,137).", true, "192.168.1.2", 5001},
                      PasvCase {"227 Entering Passive Mode ( 127,0,0,1,4,1 )", true, "127.0.0.1", 1025},
                      PasvCase {"227 =(10,0,0,5,255,255,9,9)", true, "10.0.0.5", 65535}, // surplus ignored
                      PasvCase {"227 Entering Passive Mode (10,0,0,5,4)", false, "", 0},
                      // without parentheses: the numbers from the first digit on
                      PasvCase {"227 Entering Passive Mode 10,0,0,5,4,1", true, "10.0.0.5", 1025},
                      PasvCase {"227 =10,0,0,5,4,1", true, "10.0.0.5", 1025},
                      PasvCase {"227 Entering Passive Mode 10, 0, 0, 5, 4, 1. Go", true, "10.0.0.5", 1025},
                      PasvCase {"227 Entering Passive Mode", false, "", 0},
                      PasvCase {"227 =10,0,0,5,4", false, "", 0},
                      PasvCase {"227 =10,0,0,5,4,", false, "", 0},
                      PasvCase {"227 =10,0,0,5,4,10000", false, "", 0},
                      PasvCase {"227 (10,0,0,5,300,2)", false, "", 0},
                      PasvCase {"227 (10,0,0,256,4,1)", false, "", 0},
                      PasvCase {"227 (10,0,x,5,4,1)", false, "", 0},
                      PasvCase {"227 (10,0,-1,5,4,1)", false, "", 0}));

TEST(PortArgument, AddressAndPortBytes)
{
    // This is the inverse of the PASV parse: 1025 = 4*256+1 gives "4,1".
    EXPECT_EQ(PortArgument(QStringLiteral("10.0.0.5"), 1025), QByteArray("10,0,0,5,4,1"));
    EXPECT_EQ(PortArgument(QStringLiteral("127.0.0.1"), 65535), QByteArray("127,0,0,1,255,255"));
}

struct EpsvCase {
    const char *reply;
    int port; // 0: refused
};

TEST(EpsvReply, PortOrRefusal)
{
    // Only a 229 reply is accepted, with "(" then three equal delimiter characters, decimal
    // digits, the same delimiter and ")". Any delimiter (| ! #) works, leading zeros are allowed
    // and text after ")" is ignored. It fails on a port outside 1..65535, a sign or space in the
    // number, a missing ")" or closing delimiter, mixed delimiters, an address in the middle
    // fields, an empty number, no parentheses or a space after "(".
    const EpsvCase cases[] = {
        {"229 Entering Extended Passive Mode (|||6446|)", 6446},
        {"229 Entering extended passive mode (|||1|).", 1},
        {"229 (!!!65535!)", 65535},
        {"229 EPSV ok (###21#) more text", 21},
        {"229 (|||00080|)", 80},
        {"229 Entering Extended Passive Mode (|||65536|)", 0},
        {"229 Entering Extended Passive Mode (|||0|)", 0},
        {"229 Entering Extended Passive Mode (|||100000|)", 0},
        {"229 Entering Extended Passive Mode (|||-1|)", 0},
        {"229 Entering Extended Passive Mode (|||+80|)", 0},
        {"229 Entering Extended Passive Mode (||| 80|)", 0},
        {"229 Entering Extended Passive Mode (|||80 |)", 0},
        {"229 Entering Extended Passive Mode (|||80|", 0},
        {"229 Entering Extended Passive Mode (|||80)", 0},
        {"229 Entering Extended Passive Mode (|||80!)", 0},
        {"229 Entering Extended Passive Mode (|!|80|)", 0},
        {"229 Entering Extended Passive Mode (|2|::1|80|)", 0},
        {"229 Entering Extended Passive Mode (|||abc|)", 0},
        {"229 Entering Extended Passive Mode (||||)", 0},
        {"229 Entering Extended Passive Mode (111801)", 0},
        {"229 Entering Extended Passive Mode ( |||80|)", 0},
        {"229 Entering Extended Passive Mode |||80|", 0},
        {"229 Entering Extended Passive Mode (|", 0},
        {"229 (", 0},
        {"229", 0},
        {"", 0},
        {"227 Entering Passive Mode (|||80|)", 0},
        {"200 (|||80|)", 0},
    };
    for (const EpsvCase &c : cases) {
        quint16 port = 0;
        // The parsed port is checked only when the reply was accepted.
        EXPECT_EQ(ParseEpsvReply(c.reply, &port), c.port != 0) << c.reply;
        if (c.port != 0) {
            EXPECT_EQ(port, c.port) << c.reply;
        }
    }
}

TEST(EprtArgument, FamilyAddressAndPort)
{
    // IPv6 addresses get family 2, written in compressed form with any "%" zone dropped. IPv4
    // addresses get family 1. An empty address or a host name gives an empty argument.
    const struct {
        const char *address;
        quint16 port;
        const char *argument;
    } cases[] = {
        {"::1", 1025, "|2|::1|1025|"},
        {"2001:db8:0:0:0:0:0:7", 65535, "|2|2001:db8::7|65535|"},
        {"fe80::1%eth0", 40000, "|2|fe80::1|40000|"},
        {"10.0.0.5", 1025, "|1|10.0.0.5|1025|"},
        {"", 21, ""},
        {"host.example", 21, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EprtArgument(QString::fromLatin1(c.address), c.port), QByteArray(c.argument)) << c.address;
}

TEST(RetrSizeText, TakesTheCountAfterTheLastParenthesis)
{
    // The count is read from the last "(" up to " bytes". "(b)" earlier in the name is passed
    // over, and a reply with no parenthesis or no ")" gives an empty result.
    EXPECT_EQ(RetrSizeText("150 Opening BINARY mode data connection for a (b) (1234 bytes)."), QByteArray("1234"));
    EXPECT_EQ(RetrSizeText("150 File status okay. About to open data connection."), QByteArray());
    EXPECT_EQ(RetrSizeText("150 Opening (1234"), QByteArray());
}

TEST(SizeReply, SixtyFourBitSizesAndJunk)
{
    // 5368709120 needs 64 bits. Trailing words, a sign, no digits, or 20 digits beyond the qint64
    // range give nullopt.
    EXPECT_EQ(ParseSizeReply("213 5368709120"), std::optional<qint64>(5368709120LL));
    EXPECT_EQ(ParseSizeReply("213 0"), std::optional<qint64>(0));
    EXPECT_EQ(ParseSizeReply("213 12 bytes"), std::nullopt);
    EXPECT_EQ(ParseSizeReply("213 -5"), std::nullopt);
    EXPECT_EQ(ParseSizeReply("213 "), std::nullopt);
    EXPECT_EQ(ParseSizeReply("213 99999999999999999999"), std::nullopt);
}

// Chunks are fed in order and the splitter is drained after each one, so lines are seen as they
// complete. Any unended tail is added last.
QList<QByteArray> Split(const QList<QByteArray> &chunks)
{
    ListingLineSplitter splitter;
    QList<QByteArray> lines;
    for (const QByteArray &chunk : chunks) {
        splitter.append(chunk.constData(), chunk.size());
        while (std::optional<QByteArray> line = splitter.nextLine())
            lines.append(*line);
    }
    const QByteArray rest = splitter.takeRest();
    if (!rest.isEmpty())
        lines.append(rest);
    return lines;
}

TEST(ListingLineSplitter, LineEnds)
{
    using L = QList<QByteArray>;
    EXPECT_EQ(Split({"a\r\nb\r\n"}), (L {"a", "b"}));
    // A lone LF also ends a line.
    EXPECT_EQ(Split({"a\nb\n"}), (L {"a", "b"}));
    EXPECT_EQ(Split({"a\r\nb"}), (L {"a", "b"}));            // last line without its end
    EXPECT_EQ(Split({"a\r", "\nb\r", "\n"}), (L {"a", "b"})); // CR LF split across reads
    EXPECT_EQ(Split({"a\rb\n"}), (L {"a\rb"}));              // a lone CR stays in the line
    // A zero byte stays: "nul\0in" must not become another name, "nulin".
    EXPECT_EQ(Split({QByteArray("nul\0in\n", 7)}), (L {QByteArray("nul\0in", 6)}));
    // Empty lines are kept as empty entries.
    EXPECT_EQ(Split({"\r\n\r\n"}), (L {"", ""}));
}

TEST(ListingLineSplitter, OverlongLinesAreSkipped)
{
    using L = QList<QByteArray>;
    // A line of exactly MaxLineLength bytes is kept. One byte more is dropped and sets the
    // too-long flag, and the lines around it still come through.
    const qsizetype max = ListingLineSplitter::MaxLineLength;
    const QByteArray longLine(max + 1, 'x');
    const struct {
        const char *name;
        QList<QByteArray> chunks;
        L lines;
        bool tooLong;
    } cases[] = {
        {"in one chunk", {"a\n" + longLine + "\nb\n"}, {"a", "b"}, true},
        {"split", {"a\n" + longLine.left(max / 2), longLine.mid(max / 2) + "\r", "\nb\n"}, {"a", "b"}, true},
        {"at the end", {"a\n" + longLine}, {"a"}, true},
        {"exactly the limit", {QByteArray(max, 'y') + "\r\nb"}, {QByteArray(max, 'y'), "b"}, false},
    };
    for (const auto &c : cases) {
        ListingLineSplitter splitter;
        L lines;
        for (const QByteArray &chunk : c.chunks) {
            splitter.append(chunk.constData(), chunk.size());
            while (std::optional<QByteArray> line = splitter.nextLine())
                lines.append(*line);
        }
        if (const QByteArray rest = splitter.takeRest(); !rest.isEmpty())
            lines.append(rest);
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(splitter.takeLineTooLong(), c.tooLong) << c.name;
    }
}

// 200 MiB without a line feed: what is held never grows past the limit and
// one block, and the next line is read as usual.
TEST(ListingLineSplitter, EndlessLineStaysBounded)
{
    ListingLineSplitter splitter;
    // 800 blocks of 256 KiB give 200 MiB with no line end.
    const QByteArray block(256 * 1024, 'z');
    qsizetype most = 0;
    for (int i = 0; i < 800; ++i) {
        splitter.append(block.constData(), block.size());
        EXPECT_FALSE(splitter.nextLine());
        most = qMax(most, splitter.pendingBytes());
    }
    // The held bytes never exceed the limit plus one appended block.
    EXPECT_LE(most, ListingLineSplitter::MaxLineLength + block.size());
    EXPECT_TRUE(splitter.takeLineTooLong());
    // "tail" completes the dropped overlong line and is discarded with it, so "next" is the first
    // line returned. The 12 is the byte length of the literal.
    splitter.append("tail\r\nnext\r\n", 12);
    EXPECT_EQ(splitter.nextLine(), QByteArray("next"));
    EXPECT_FALSE(splitter.takeLineTooLong());
}

} // namespace
