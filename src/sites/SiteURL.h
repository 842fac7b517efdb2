#pragma once
// ftp:// addresses of the current site, copied to and pasted from the
// clipboard: "ftp://" [user ":" password "@"] host [":" port] [path].
// Parts are found by plain text search, then percent-decoded
// (DecodePastedURL), as browsers and file managers hand out encoded
// addresses; nothing is percent-encoded. "ftpes://" (explicit TLS) and "ftps://" (implicit TLS,
// port 990 by default) are taken as well, and an IPv6 address is written
// in brackets: "ftp://[::1]:2121/".

#include "sites/SiteOptions.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace sites {

// What the address of the current connection is built from (the engine's
// state).
struct SiteURLSource
{
    bool connected = false;
    bool anonymous = false;
    QString server;
    QString userName;
    QString password;
    QString currentDirectory;
    TlsMode tls = TlsMode::Off; // chooses the scheme
    int port = 0;               // written unless it is the scheme's default (or 0)
};

// The copy question, in the current language.
QString CopyCredentialsQuestion();

// Empty when not connected. For a named login `askCopyCredentials` decides
// whether user name and password go into the address. A port other than the
// scheme's default (21; 990 for ftps://) follows the host, so the address
// leads back to the same server; the current folder follows with a closing
// "/".
QString BuildSiteURL(const SiteURLSource &source, const std::function<bool()> &askCopyCredentials);

// The text "copy site URL" puts on the clipboard: the site's address, and
// when exactly one remote entry is selected its name and a "/".
QString CopySiteURLText(const SiteURLSource &source, const std::function<bool()> &askCopyCredentials,
                        const QStringList &selectedNames);

struct PastedURL
{
    QString host;
    QString userName;
    QString password;
    int port = 21;
    QString path; // from the first "/" after the credentials on; empty when none
    bool anonymous = false;
    TlsMode tls = TlsMode::Off; // by the scheme

    bool operator==(const PastedURL &) const = default;
};

enum class PasteResult {
    Ok,
    Rejected, // not an address: the user is told "  URL地址错误 "
    Failed,   // unusable port: the window just closes
};

inline constexpr int MaxURLPart = 999;
inline constexpr const char *PasteErrorText = "  URL地址错误 ";

// True when the paste window's OK button may be used for `text`.
bool PastedTextAcceptable(const QString &text);

PasteResult ParsePastedURL(const QString &text, PastedURL *url);

// One part of an address with its escapes decoded: "%" and two hex digits
// become a byte, the bytes read as UTF-8; a part whose bytes are not UTF-8,
// or whose "%" starts no escape, stays as written.
QString DecodeURLPart(const QString &part);
// Decodes host, user name, password and path of a parsed address; false when
// a decoded part holds a control character (the address is then not used).
bool DecodePastedURL(PastedURL *url);

} // namespace sites
