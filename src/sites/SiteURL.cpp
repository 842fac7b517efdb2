/*
 * Builds the address of the current connection for the clipboard and splits a pasted address back
 * into its parts. BuildSiteURL puts together the scheme, optional credentials, the host, a
 * non-default port and the folder, and CopySiteURLText adds one selected name. On the paste side,
 * PastedTextAcceptable decides whether the OK button may be used. ParsePastedURL then splits the
 * text by plain character search, and DecodePastedURL afterwards turns each part's percent escapes
 * into text, so an escaped "@", ":" or "/" never splits a part. No state is kept between calls.
 */
#include "sites/SiteURL.h"

#include "ui/Language.h"

#include <QStringDecoder>

#include <algorithm>

namespace sites {
namespace {

QString schemeFor(TlsMode mode)
{
    switch (mode) {
    case TlsMode::Explicit:
        return QStringLiteral("ftpes://");
    case TlsMode::Implicit:
        return QStringLiteral("ftps://");
    case TlsMode::Off:
        break;
    }
    return QStringLiteral("ftp://");
}

bool startsWithScheme(const QString &text)
{
    return ftpSchemeOf(text, nullptr);
}

// An IPv6 address goes into an address in brackets.
QString hostPart(const QString &server)
{
    // A colon is taken as the sign of an IPv6 literal: "::1" becomes "[::1]". A host that already
    // starts with "[" is left as it is, so it is never bracketed twice.
    return server.contains(QLatin1Char(':')) && !server.startsWith(QLatin1Char('['))
               ? QLatin1Char('[') + server + QLatin1Char(']')
               : server;
}

// A port written as decimal digits, 1..65535.
bool parsePort(const QString &text, int *port)
{
    // Text longer than five characters is refused before toInt, so a long run of digits cannot
    // overflow. Leading zeros still fit: "02121" gives 2121. "0" and "65536" fail the range check.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    const int value = text.toInt();
    if (value < 1 || value > 65535)
        return false;
    *port = value;
    return true;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

} // namespace

QString DecodeURLPart(const QString &part)
{
    if (!part.contains(QLatin1Char('%')))
        return part;
    QByteArray bytes;
    qsizetype i = 0;
    while (i < part.size()) {
        const qsizetype percent = part.indexOf(QLatin1Char('%'), i);
        if (percent < 0) {
            bytes += part.mid(i).toUtf8();
            break;
        }
        // The plain stretch before each "%" is added as UTF-8, so raw non-ASCII text and escaped
        // bytes join into one byte sequence, which is decoded once at the end.
        bytes += part.mid(i, percent - i).toUtf8();
        // A "%" without two hex digits after it, such as "%4" at the end or "%zz", makes the whole
        // part stay as written; no escape in it is decoded. "a%20b" passes and gives "a b".
        if (percent + 2 >= part.size() || hexValue(part.at(percent + 1)) < 0 || hexValue(part.at(percent + 2)) < 0)
            return part;
        bytes += char(hexValue(part.at(percent + 1)) * 16 + hexValue(part.at(percent + 2)));
        i = percent + 3;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(bytes);
    return utf8.hasError() ? part : decoded;
}

bool DecodePastedURL(PastedURL *url)
{
    // Parts are decoded in place, in this order. The first part holding a control character (below
    // 0x20 or 0x7f, as "%0A" gives) stops the loop with false, and the parts before it stay
    // decoded. Port and TLS are not touched.
    for (QString *part : {&url->host, &url->userName, &url->password, &url->path}) {
        *part = DecodeURLPart(*part);
        if (holdsControlCharacter(*part))
            return false;
    }
    return true;
}

QString CopyCredentialsQuestion()
{
    return ui::pick("   您是否需要复制站点的用户名和密码？", "   您是否需要複制站點的用戶名和密碼？");
}

QString BuildSiteURL(const SiteURLSource &source, const std::function<bool()> &askCopyCredentials)
{
    if (!source.connected)
        return {};
    QString url;
    const QString scheme = schemeFor(source.tls);
    QString host = hostPart(source.server);
    if (source.port > 0 && source.port != defaultPortFor(source.tls))
        host += QLatin1Char(':') + QString::number(source.port);
    if (!source.anonymous && askCopyCredentials && askCopyCredentials())
        url = scheme + source.userName + QLatin1Char(':') + source.password + QLatin1Char('@') + host
              + QLatin1Char('/');
    else
        url = scheme + host + QLatin1Char('/');
    const QString &dir = source.currentDirectory;
    if (!dir.isEmpty() && dir != QLatin1String("/")) {
        url += dir.startsWith(QLatin1Char('/')) ? dir.mid(1) : dir;
        if (!url.endsWith(QLatin1Char('/')))
            url += QLatin1Char('/');
    }
    return url;
}

QString CopySiteURLText(const SiteURLSource &source, const std::function<bool()> &askCopyCredentials,
                        const QStringList &selectedNames)
{
    QString text = BuildSiteURL(source, askCopyCredentials);
    if (!text.isEmpty() && selectedNames.size() == 1)
        text += selectedNames.first() + QLatin1Char('/');
    return text;
}

bool PastedTextAcceptable(const QString &text)
{
    return text.size() > 5 && startsWithScheme(text);
}

PasteResult ParsePastedURL(const QString &text, PastedURL *url)
{
    TlsMode tls = TlsMode::Off;
    int schemeLength = 0;
    if (!ftpSchemeOf(text, &tls, &schemeLength))
        return PasteResult::Rejected;
    QString rest = text.mid(schemeLength);
    QString credentials;
    const bool hasCredentials = rest.contains(QLatin1Char('@'));
    // Credentials end at the first "@", so a raw "@" in a user name or password splits the text
    // there. Credentials without ":" are refused below.
    if (hasCredentials) {
        const qsizetype at = rest.indexOf(QLatin1Char('@'));
        credentials = rest.left(at);
        rest = rest.mid(at + 1);
    }
    PastedURL parsed;
    parsed.tls = tls;
    if (const qsizetype slash = rest.indexOf(QLatin1Char('/')); slash >= 0) {
        // The path runs from the first "/" after the credentials. Like the password, it is cut to
        // MaxURLPart characters; the user name is not cut.
        parsed.path = rest.mid(slash).left(MaxURLPart);
        rest = rest.left(slash);
    }
    if (hasCredentials) {
        const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return PasteResult::Rejected;
        parsed.userName = credentials.left(colon);
        parsed.password = credentials.mid(colon + 1).left(MaxURLPart);
        parsed.anonymous = false;
    } else {
        parsed.userName = QStringLiteral("anonymous");
        parsed.password = QStringLiteral("visit@");
        parsed.anonymous = true;
    }
    // "[2001:db8::1]:21": the colons of an IPv6 address are not the port's.
    qsizetype hostEnd = 0;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return PasteResult::Rejected;
        parsed.host = rest.mid(1, close - 1);
        hostEnd = close + 1;
        if (hostEnd < rest.size() && rest[hostEnd] != QLatin1Char(':'))
            return PasteResult::Rejected;
    } else {
        hostEnd = rest.indexOf(QLatin1Char(':'));
        if (hostEnd < 0)
            hostEnd = rest.size();
        parsed.host = rest.left(hostEnd);
    }
    if (hostEnd < rest.size()) {
        if (!parsePort(rest.mid(hostEnd + 1), &parsed.port))
            return PasteResult::Failed;
    } else {
        parsed.port = defaultPortFor(tls);
    }
    if (parsed.host.trimmed().isEmpty())
        return PasteResult::Rejected;
    *url = parsed;
    return PasteResult::Ok;
}

} // namespace sites
