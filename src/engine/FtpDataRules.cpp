/*
 * Builds and parses the data-connection texts of the control channel (the PASV and EPSV replies,
 * the PORT and EPRT arguments, and the byte counts in RETR and SIZE replies) and splits listing
 * data into lines. The parsers are pure functions of a reply's bytes. ListingLineSplitter keeps
 * one buffer: start_ marks the first byte not yet handed out and scan_ marks where the search for
 * LF resumes. append compacts the buffer and adds bytes, nextLine hands out complete lines,
 * takeRest returns the unterminated tail once the data has ended, and takeLineTooLong reports
 * skipped lines once.
 */
#include "engine/FtpDataRules.h"

#include "platform/AsyncSocket.h"


bool ParsePasvReply(const QByteArray &reply, QString *address, quint16 *port)
{
    // Servers word the reply as they like: "227 Entering Passive Mode
    // (h1,h2,h3,h4,p1,p2).", "227 =h1,h2,h3,h4,p1,p2", "227 Entering Passive
    // Mode h1,h2,h3,h4,p1,p2". The numbers start at the first digit after the
    // reply code.
    qsizetype at = qMin<qsizetype>(3, reply.size());
    // A reply shorter than three bytes leaves at at its end, so the first number finds no digit
    // and the parse fails.
    while (at < reply.size() && (reply.at(at) < '0' || reply.at(at) > '9'))
        ++at;
    const auto skipBlanks = [&] {
        while (at < reply.size() && reply.at(at) == ' ')
            ++at;
    };
    int numbers[6];
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            skipBlanks();
            if (at >= reply.size() || reply.at(at) != ',')
                return false;
            ++at;
            skipBlanks();
        }
        int value = 0;
        int digits = 0;
        // At most four digits are read, so a long run of digits cannot overflow value; a fifth
        // digit stays unread and then fails the comma check. Example: "(192,168,1,2,19,137)" gives
        // port 19 * 256 + 137 = 5001.
        while (at < reply.size() && reply.at(at) >= '0' && reply.at(at) <= '9' && digits < 4) {
            value = value * 10 + (reply.at(at) - '0');
            ++digits;
            ++at;
        }
        if (digits == 0 || value > 255)
            return false;
        numbers[i] = value;
    }
    *address = QStringLiteral("%1.%2.%3.%4").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]).arg(numbers[3]);
    *port = quint16(numbers[4] * 256 + numbers[5]);
    return true;
}

QByteArray PortArgument(const QString &localAddress, quint16 port)
{
    QByteArray argument = localAddress.toLatin1();
    argument.replace('.', ',');
    // The high byte comes first: port 1025 gives 1025 / 256 = 4 and 1025 % 256 = 1, so the
    // argument ends in ",4,1".
    argument += ',' + QByteArray::number(port / 256) + ',' + QByteArray::number(port % 256);
    return argument;
}

bool ParseEpsvReply(const QByteArray &reply, quint16 *port)
{
    if (!reply.startsWith("229"))
        return false;
    const qsizetype open = reply.indexOf('(');
    // This rules out replies too short to reach the first port digit; the check after the digits
    // covers the closing delimiter and ')'.
    if (open < 0 || reply.size() < open + 6)
        return false;
    const char d = reply.at(open + 1);
    if (d < '!' || d > '~' || (d >= '0' && d <= '9') || d == '(' || d == ')')
        return false;
    if (reply.at(open + 2) != d || reply.at(open + 3) != d)
        return false;
    const qsizetype from = open + 4;
    qsizetype at = from;
    quint32 value = 0;
    // Five digits at most keep value under 100000, so quint32 cannot overflow; the 1..65535 range
    // is checked after the loop.
    while (at < reply.size() && reply.at(at) >= '0' && reply.at(at) <= '9' && at - from < 5) {
        value = value * 10 + quint32(reply.at(at) - '0');
        ++at;
    }
    if (at == from || value == 0 || value > 65535)
        return false;
    if (at + 1 >= reply.size() || reply.at(at) != d || reply.at(at + 1) != ')')
        return false;
    *port = quint16(value);
    return true;
}

QByteArray EprtArgument(const QString &localAddress, quint16 port)
{
    QHostAddress address;
    if (!platform::parseAddress(localAddress, &address))
        return {};
    address.setScopeId(QString());
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    return QByteArray(v6 ? "|2|" : "|1|") + platform::formatAddress(address).toLatin1() + '|'
        + QByteArray::number(port) + '|';
}

QByteArray RetrSizeText(const QByteArray &reply)
{
    // The last "(" is used, so an earlier parenthesis in the text is passed over.
    const qsizetype open = reply.lastIndexOf('(');
    if (open < 0)
        return {};
    const qsizetype blank = reply.indexOf(' ', open + 1);
    if (blank < 0)
        return {};
    return reply.mid(open + 1, blank - open - 1);
}

std::optional<qint64> ParseSizeReply(const QByteArray &reply)
{
    const QByteArray text = reply.mid(4).trimmed();
    // Eighteen digits at most keep the value below 10^18, which is under 2^63, so the sum cannot
    // overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

void ListingLineSplitter::append(const char *data, qsizetype length)
{
    // The buffer is compacted only when everything has been handed out or more than half of it has
    // been consumed. scan_ shifts by the same amount, so it stays relative to the new buffer.
    if (start_ > 0 && (start_ == buffer_.size() || start_ > buffer_.size() / 2)) {
        buffer_.remove(0, start_);
        scan_ -= start_;
        start_ = 0;
    }
    buffer_.append(data, length);
}

std::optional<QByteArray> ListingLineSplitter::nextLine()
{
    for (;;) {
        // The search resumes at scan_, so bytes already searched without finding an LF are not
        // searched again.
        const qsizetype end = buffer_.indexOf('\n', qMax(start_, scan_));
        if (end < 0) {
            scan_ = buffer_.size();
            if (buffer_.size() - start_ > MaxLineLength) {
                // Keep a final CR: the LF that ends the line may follow.
                const bool lastIsCr = buffer_.endsWith('\r');
                buffer_ = lastIsCr ? QByteArray("\r") : QByteArray();
                start_ = 0;
                scan_ = buffer_.size();
                discarding_ = true;
                lineTooLong_ = true;
            }
            return std::nullopt;
        }
        qsizetype length = end - start_;
        if (length > 0 && buffer_.at(end - 1) == '\r')
            --length;
        const qsizetype from = start_;
        start_ = end + 1;
        scan_ = start_;
        // The LF that ends a discarded line only ends the discarding; the tail of that overlong
        // line is dropped without being reported a second time.
        if (discarding_) {
            discarding_ = false;
            continue;
        }
        // A line whose LF arrives in the same block never reaches the overflow branch above, so
        // its length is checked here.
        if (length > MaxLineLength) {
            lineTooLong_ = true;
            continue;
        }
        return buffer_.mid(from, length);
    }
}

QByteArray ListingLineSplitter::takeRest()
{
    QByteArray rest = buffer_.mid(start_);
    if (rest.endsWith('\r'))
        rest.chop(1);
    // While discarding, the rest belongs to a line that was already reported, so it is dropped
    // without setting the flag again.
    if (discarding_ || rest.size() > MaxLineLength) {
        if (!discarding_)
            lineTooLong_ = true;
        rest.clear();
    }
    clear();
    return rest;
}

bool ListingLineSplitter::takeLineTooLong()
{
    const bool was = lineTooLong_;
    lineTooLong_ = false;
    return was;
}

// lineTooLong_ is left as it is, so a skip can still be reported by takeLineTooLong after takeRest
// has cleared the buffer.
void ListingLineSplitter::clear()
{
    buffer_.clear();
    start_ = 0;
    scan_ = 0;
    discarding_ = false;
}
