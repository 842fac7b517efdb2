/*
 * Keeps the quick-connect history: a config section of sealed strings, loaded into two lists.
 * stored_ mirrors every key in file order, unreadable entries included. shown_ holds the readable
 * entries that have a server, and the index-based accessors and Remove work on it. Every write
 * goes through sealedEntry, which protects the password with the vault and then packs and seals
 * the record. Each change ends with Load, so both lists match the file again.
 */
#include "sites/ConnectHistory.h"

#include "sites/ConfigKeys.h"
#include "sites/PasswordVault.h"
#include "sites/Seal.h"

#include <QFileInfo>

namespace sites {

// Each field is followed by the separator, so the text ends with one. Example:
// "ftp.x『bob『p『21『0『". Three more fields are added only when the options differ from the defaults.
QString PackConnectRecord(const ConnectRecord &r)
{
    const QChar sep(HistorySeparator);
    QString text = r.server + sep + r.userName + sep + r.password + sep + r.port + sep
                   + (r.anonymous ? QLatin1Char('1') : QLatin1Char('0')) + sep;
    if (!r.options.isDefault())
        text += tlsModeName(r.options.tls) + sep + charsetName(r.options.charset) + sep
                + (r.options.passiveAddressRule ? QLatin1Char('1') : QLatin1Char('0')) + sep;
    return text;
}

bool UnpackConnectRecord(const QString &text, ConnectRecord *record)
{
    const QStringList parts = text.split(QChar(HistorySeparator));
    // Because of the trailing separator, the five-field form splits into 6 parts and the
    // eight-field form into 9.
    if (parts.size() < 5) {
        *record = ConnectRecord{};
        return false;
    }
    record->server = parts[0];
    record->userName = parts[1];
    record->password = parts[2];
    record->port = parts[3];
    record->anonymous = parts[4] == QLatin1String("1");
    record->options = SiteOptions{};
    // Options are reset first and read only when all three fields are present. Any passive value
    // other than "0" reads as on.
    if (parts.size() >= 8) {
        tlsModeFromName(parts[5], &record->options.tls);
        charsetFromName(parts[6], &record->options.charset);
        record->options.passiveAddressRule = parts[7] != QLatin1String("0");
    }
    return true;
}

// config must not be null, because its file name picks the default vault.
ConnectHistory::ConnectHistory(platform::ProfileFile *config, QString key, PasswordVault *vault)
    : config_(config), key_(std::move(key)),
      vault_(vault ? vault : &VaultFor(QFileInfo(config->fileName()).absolutePath()))
{
}

// If protection gives an empty text, the entry is still written, without the password.
// passwordKept reports this: it is true when there was no password or when protection produced a
// text.
QString ConnectHistory::sealedEntry(const ConnectRecord &record, bool *passwordKept)
{
    // Never in clear: a password that cannot be protected is not kept.
    ConnectRecord stored = record;
    stored.password = vault_->Protect(record.password, PasswordUse::QuickConnect);
    if (passwordKept)
        *passwordKept = record.password.isEmpty() || !stored.password.isEmpty();
    return SealString(PackConnectRecord(stored), key_);
}

void ConnectHistory::Load()
{
    stored_.clear();
    shown_.clear();
    const QString section = QLatin1String(config::SectionConnect);
    // The index is taken before the append, so stored_.size() is the position s is about to take.
    QList<qsizetype> inClear; // entries an older version wrote with the password in clear
    for (const QString &key : config_->ReadSection(section)) {
        Stored s;
        s.key = key;
        s.sealed = config_->ReadString(section, key, QString());
        QString plain;
        // An empty value counts as unreadable, and so does a value that does not unseal with this
        // key.
        s.readable = !s.sealed.isEmpty() && UnsealString(s.sealed, key_, &plain);
        if (s.readable) {
            UnpackConnectRecord(plain, &s.record);
            // A protected password that does not open here becomes empty in memory; the sealed
            // text in the file is not touched.
            if (PasswordVault::IsProtected(s.record.password))
                s.record.password = vault_->Open(s.record.password, PasswordUse::QuickConnect).value_or(QString());
            else if (!s.record.password.isEmpty())
                inClear.append(stored_.size());
        }
        if (s.readable && !s.record.server.isEmpty())
            shown_.append({s.key, s.record});
        stored_.append(s);
    }
    // A clear password is rewritten under the same key only when it could be protected. Otherwise
    // the entry stays in the file as it was.
    for (const qsizetype i : inClear) {
        bool kept = false;
        const QString sealed = sealedEntry(stored_[i].record, &kept);
        if (kept && config_->WriteString(section, stored_[i].key, sealed))
            stored_[i].sealed = sealed;
    }
}

int ConnectHistory::find(const QString &server) const
{
    for (int i = 0; i < shown_.size(); ++i)
        if (shown_[i].record.server.compare(server, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The search starts at the shown count plus one and skips any key used by a stored entry,
// unreadable ones included, ignoring letter case. Example: 2 shown entries and stored keys ID1,
// ID2 and an unreadable ID3 give ID4.
QString ConnectHistory::freshKey() const
{
    const QString prefix = QLatin1String(config::ConnectRecordPrefix);
    for (int n = int(shown_.size()) + 1;; ++n) {
        const QString key = prefix + QString::number(n);
        bool used = false;
        for (const Stored &s : stored_)
            used = used || s.key.compare(key, Qt::CaseInsensitive) == 0;
        if (!used)
            return key;
    }
}

bool ConnectHistory::Remember(const ConnectRecord &record)
{
    const int i = find(record.server);
    // A record with the same server, letter case ignored, overwrites that entry, so the history
    // holds one entry per server.
    const QString key = i >= 0 ? shown_[i].key : freshKey();
    const bool ok = config_->WriteString(QLatin1String(config::SectionConnect), key, sealedEntry(record));
    Load();
    return ok;
}

bool ConnectHistory::Remove(int index)
{
    if (index < 0 || index >= shown_.size())
        return false;
    const QString dropped = shown_[index].key;
    QStringList values;
    // Unreadable entries are copied as their sealed text, and readable ones are sealed again with
    // their passwords protected.
    for (const Stored &s : stored_) {
        if (s.key == dropped)
            continue;
        if (!s.readable)
            values.append(s.sealed);
        else if (!s.record.server.isEmpty())
            values.append(sealedEntry(s.record));
    }
    const QString section = QLatin1String(config::SectionConnect);
    // The section is erased and renumbered from ID1. Each write runs before the "&& ok", so one
    // failure does not skip the writes after it.
    bool ok = config_->EraseSection(section);
    for (int n = 0; n < values.size(); ++n)
        ok = config_->WriteString(section, QLatin1String(config::ConnectRecordPrefix) + QString::number(n + 1),
                                  values[n])
             && ok;
    Load();
    return ok;
}

} // namespace sites
