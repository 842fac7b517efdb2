// libFuzzer target over the replies whose text the engine takes apart: the
// address and port of PASV (227), the port of EPSV (229), the byte count of
// a 150 reply, the size of SIZE (213) and the folder of 257 and PWD, with
// the drive paths some servers show. The input is one reply. Nothing
// crashes, and what comes out is what the rules promise: a dotted address of
// four numbers that PORT writes back the same, a port above 0, a count
// without blanks, a folder of at most 999 bytes without a quote.

#include "FuzzSupport.h"

#include "engine/FtpDataRules.h"
#include "engine/FtpLoginRules.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace {

void pasv(const QByteArray &reply)
{
    QString address = QStringLiteral("untouched");
    quint16 port = 7;
    if (!ParsePasvReply(reply, &address, &port))
        return;
    const QStringList parts = address.split(QLatin1Char('.'));
    FUZZ_CHECK(parts.size() == 4);
    for (const QString &part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        FUZZ_CHECK(ok && n >= 0 && n <= 255 && part == QString::number(n));
    }
    // What PORT would say for it reads back the same.
    QString again;
    quint16 againPort = 0;
    FUZZ_CHECK(ParsePasvReply("227 (" + PortArgument(address, port) + ")", &again, &againPort));
    FUZZ_CHECK(again == address && againPort == port);
}

void epsv(const QByteArray &reply)
{
    quint16 port = 0;
    if (!ParseEpsvReply(reply, &port))
        return;
    FUZZ_CHECK(port > 0);
    FUZZ_CHECK(reply.startsWith("229"));
    FUZZ_CHECK(reply.contains(QByteArray::number(port)));
}

void preliminary(const QByteArray &reply)
{
    const QByteArray size = RetrSizeText(reply);
    FUZZ_CHECK(!size.contains(' '));
    if (!size.isEmpty())
        FUZZ_CHECK(reply.contains('(') && reply.contains(size));
    if (const std::optional<qint64> n = ParseSizeReply(reply))
        FUZZ_CHECK(*n >= 0);
}

void folder(const QByteArray &reply)
{
    const QByteArray path = QuotedPath(reply);
    FUZZ_CHECK(path.size() <= 999);
    FUZZ_CHECK(!path.contains('"'));
    const QByteArray unix = DrivePathToUnix(path);
    FUZZ_CHECK(unix.size() <= path.size() + 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), qsizetype(size));
    pasv(reply);
    epsv(reply);
    preliminary(reply);
    folder(reply);
    return 0;
}
