/*
 * Checks and edits OpenSSH-format known_hosts files for one host and port. MatchLine is the single
 * line parser: it drops blank and comment lines, strips an "@revoked" marker, and lets libssh
 * decide whether the rest names the host and what key it holds. LookUpHostKey and
 * RemoveFromHostKeyStore both use it, so a lookup and a removal agree on which lines belong to the
 * host. LookUpHostKey reads every line of every file and ranks a revoked match above a trusted
 * match, and a trusted match above any other key. AddToHostKeyStore appends one line, and
 * RemoveFromHostKeyStore rewrites the store without the host's lines.
 */
#include "sftp/SshHostKeys.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <libssh/libssh.h>

namespace sftp {

namespace {

// lmOther covers blank lines, comments, "@cert-authority" lines, lines that fail to parse and
// lines about other hosts, so callers treat all of them as not about this host.
enum TLineMatch { lmOther, lmHost, lmRevokedHost };

// Whether a known_hosts line names the host (KnownHostsName form), and the
// key it holds.
TLineMatch MatchLine(QByteArrayView Line, const QByteArray &HostName, TSshHostKey &Key)
{
    // Trimming also drops the newline that readLine leaves on the line, so libssh sees the bare
    // entry.
    QByteArray text = Line.trimmed().toByteArray();
    if (text.isEmpty() || text.startsWith('#'))
        return lmOther;
    bool revoked = false;
    if (text.startsWith('@')) {
        // A marker with nothing after it holds no entry.
        const qsizetype blank = text.indexOf(' ');
        if (blank < 0)
            return lmOther;
        const QByteArray marker = text.first(blank);
        if (marker != "@revoked")
            return lmOther; // "@cert-authority": host certificates are not used
        revoked = true;
        // Only the part after the marker is parsed, so a revoked line yields its key like any
        // other line.
        text = text.sliced(blank + 1).trimmed();
    }
    ssh_knownhosts_entry *entry = nullptr;
    // Any result other than SSH_OK, or an entry without a public key, makes the line count as not
    // about this host.
    const int rc = ssh_known_hosts_parse_line(HostName.constData(), text.constData(), &entry);
    if (rc != SSH_OK || !entry || !entry->publickey) {
        ssh_knownhosts_entry_free(entry);
        return lmOther;
    }
    char *base64 = nullptr;
    // Key is filled only when the export succeeds. An empty Key.Base64 afterwards is what marks a
    // failure, so callers must pass in an empty key.
    if (ssh_pki_export_pubkey_base64(entry->publickey, &base64) == SSH_OK && base64) {
        Key.Type = ssh_key_type_to_char(ssh_key_type(entry->publickey));
        Key.Base64 = base64;
    }
    ssh_string_free_char(base64);
    ssh_knownhosts_entry_free(entry);
    if (Key.Base64.isEmpty())
        return lmOther;
    return revoked ? lmRevokedHost : lmHost;
}

} // namespace

// Decoding stops at the first invalid base64 character, so bad or empty input gives an empty
// result and not a hash of partial bytes. The 32-byte digest is 44 base64 characters, or 43 once
// its single '=' is dropped.
QByteArray Sha256Fingerprint(QByteArrayView Base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(Base64.toByteArray(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return {};
    const QByteArray digest = QCryptographicHash::hash(decoded.decoded, QCryptographicHash::Sha256);
    return "SHA256:" + digest.toBase64(QByteArray::OmitTrailingEquals);
}

// For example, host example.org on port 22 gives "example.org", and on port 2222 it gives
// "[example.org]:2222".
QByteArray KnownHostsName(QByteArrayView Host, quint16 Port)
{
    if (Port == 22)
        return Host.toByteArray();
    return '[' + Host.toByteArray() + "]:" + QByteArray::number(Port);
}

THostKeyLookup LookUpHostKey(const QStringList &Files, QByteArrayView Host, quint16 Port, const TSshHostKey &Key)
{
    const QByteArray hostName = KnownHostsName(Host, Port);
    THostKeyLookup result;
    bool trusted = false;
    bool revoked = false;
    // Empty paths and files that do not open are skipped, so they count as empty.
    for (const QString &path : Files) {
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            continue;
        // Every physical line is counted, comments included, so Line is the 1-based line number in
        // the file.
        int lineNumber = 0;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            ++lineNumber;
            TSshHostKey known;
            const TLineMatch match = MatchLine(line, hostName, known);
            if (match == lmOther)
                continue;
            const bool same = known == Key;
            // A revoked entry matters only when it holds the offered key. Its location replaces
            // whatever was recorded before, and a later revoked match replaces it in turn.
            if (match == lmRevokedHost) {
                if (same) {
                    revoked = true;
                    result.KnownKey = known;
                    result.File = path;
                    result.Line = lineNumber;
                }
                continue;
            }
            // The scan goes on after a match, because a later "@revoked" line for the same key
            // must still be seen.
            if (same) {
                trusted = true;
                continue;
            }
            // The first other key on record is the one reported; one of the
            // same type as the offered key is the better witness.
            const bool better = result.File.isEmpty() || (known.Type == Key.Type && result.KnownKey.Type != Key.Type);
            if (!revoked && better) {
                result.KnownKey = known;
                result.File = path;
                result.Line = lineNumber;
            }
        }
    }
    // Order of precedence: a revoked match, then a trusted match, then any other key on record. A
    // trusted result carries no location, and with no entries for the host the state stays at
    // hkUnknown.
    if (revoked)
        result.State = hkChanged;
    else if (trusted)
        result = THostKeyLookup {hkTrusted, {}, {}, 0};
    else if (!result.File.isEmpty())
        result.State = hkChanged;
    return result;
}

// No existing entry is looked for, so calling this twice for the same key writes two lines.
bool AddToHostKeyStore(const QString &Store, QByteArrayView Host, quint16 Port, const TSshHostKey &Key,
                       QString *Error)
{
    // The result of mkpath is not checked; if the folder is missing, the open below fails and
    // reports it.
    QDir().mkpath(QFileInfo(Store).absolutePath());
    QFile file(Store);
    // This is checked before open, because opening for append creates the file.
    const bool existed = file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner)) {
        if (Error)
            *Error = QStringLiteral("Cannot write %1: %2").arg(Store, file.errorString());
        return false;
    }
    // Owner-only permissions are set only on a file created here; an existing store keeps its
    // mode.
    if (!existed)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray line = KnownHostsName(Host, Port) + ' ' + Key.Type + ' ' + Key.Base64 + '\n';
    if (file.write(line) != line.size() || !file.flush()) {
        if (Error)
            *Error = QStringLiteral("Cannot write %1: %2").arg(Store, file.errorString());
        return false;
    }
    return true;
}

// A store that does not exist holds no entry, so this counts as success.
bool RemoveFromHostKeyStore(const QString &Store, QByteArrayView Host, quint16 Port, QString *Error)
{
    QFile in(Store);
    if (!in.exists())
        return true;
    if (!in.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = QStringLiteral("Cannot read %1: %2").arg(Store, in.errorString());
        return false;
    }
    const QByteArray hostName = KnownHostsName(Host, Port);
    QByteArray kept;
    while (!in.atEnd()) {
        const QByteArray line = in.readLine();
        TSshHostKey known;
        // Revoked lines for the host match too and are dropped; every other line is kept. A
        // missing final newline is added so the lines are not joined together.
        if (MatchLine(line, hostName, known) == lmOther)
            kept += line.endsWith('\n') ? line : line + '\n';
    }
    in.close();
    // QSaveFile writes to a temporary file and replaces the store only on commit, so a failed
    // write leaves the old store as it was.
    QSaveFile out(Store);
    if (!out.open(QIODevice::WriteOnly) || out.write(kept) != kept.size() || !out.commit()) {
        if (Error)
            *Error = QStringLiteral("Cannot write %1: %2").arg(Store, out.errorString());
        return false;
    }
    // The committed file is a new file, so the owner-only mode is set again.
    QFile::setPermissions(Store, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

} // namespace sftp
