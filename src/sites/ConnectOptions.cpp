/*
 * Reads and writes the connection settings in the [Option] section and turns them into settings
 * for the engine. LoadOptions clamps numbers to their ranges and falls back to defaults for stored
 * choices out of range. SaveOptions writes every field back, with the proxy password protected by
 * the settings folder's vault. engineSettings and ApplyOptions pass the result on to an
 * OptionsTarget. A proxy password stored in clear is still read, and ProtectStoredProxyPassword
 * can rewrite it protected.
 */
#include "sites/ConnectOptions.h"

#include "sites/ConfigKeys.h"
#include "sites/PasswordVault.h"

#include <QFileInfo>

namespace sites {
namespace {

// Text that does not parse as an integer gives the fallback.
int integerOr(const QString &text, int fallback)
{
    int v = 0;
    return platform::ProfileFile::parseInteger(text, &v) ? v : fallback;
}

// This is the same folder vault that ConnectHistory uses by default, so both stores share one
// vault.
PasswordVault &vaultOf(const platform::ProfileFile &file)
{
    return VaultFor(QFileInfo(file.fileName()).absolutePath());
}

} // namespace

QString ReadProxyPassword(const platform::ProfileFile &file)
{
    const QString stored = file.ReadString(config::SectionOption, config::ConnectProxyPassword, QString());
    if (!PasswordVault::IsProtected(stored))
        return stored; // an older version's, in clear
    // A protected password that does not open here reads as empty.
    return vaultOf(file).Open(stored, PasswordUse::Proxy).value_or(QString());
}

// True only when the value was rewritten. It is false for an empty or already protected value,
// when protection gives nothing, and when the write fails.
bool ProtectStoredProxyPassword(platform::ProfileFile &file)
{
    using namespace config;
    const QString stored = file.ReadString(SectionOption, ConnectProxyPassword, QString());
    if (stored.isEmpty() || PasswordVault::IsProtected(stored))
        return false;
    const QString protectedText = vaultOf(file).Protect(stored, PasswordUse::Proxy);
    return !protectedText.isEmpty() && file.WriteString(SectionOption, ConnectProxyPassword, protectedText);
}

// The list position is the proxy type stored in the file. Entry 0 means no proxy, which
// engineSettings treats as proxy off.
QStringList proxyTypeNames(bool simplified)
{
    if (simplified)
        return {QStringLiteral("不使用代理"), QStringLiteral("HOST 主机名"), QStringLiteral("USER 主机名!用户名"),
                QStringLiteral("OPEN 主机名"), QStringLiteral("SITE 主机名"), QStringLiteral("USER 用户名@主机名")};
    return {QStringLiteral("不使用代理"), QStringLiteral("HOST 主機名"), QStringLiteral("USER 主機名!用戶名"),
            QStringLiteral("OPEN 主機名"), QStringLiteral("SITE 主機名"), QStringLiteral("USER 用戶名@主機名")};
}

// Entry 0 is no action. Entry 1 is download in the remote list and upload in the local one, and
// entry 2 adds the file to the queue.
QStringList fileDoubleClickNames(bool remote, bool simplified)
{
    if (simplified)
        return {QStringLiteral("无操作"), remote ? QStringLiteral("下载") : QStringLiteral("上传"),
                QStringLiteral("添加到队列")};
    return {QStringLiteral("無操作"), remote ? QStringLiteral("下載") : QStringLiteral("上傳"),
            QStringLiteral("添加到隊列")};
}

ConnectOptions LoadOptions(const platform::ProfileFile &file)
{
    using namespace config;
    ConnectOptions o;
    // A missing key reads as the range's default; a stored value out of range is pulled to the
    // nearest bound.
    o.retries = RetriesRange.clamp(file.ReadInteger(SectionOption, ConnectRetries, RetriesRange.defaultValue));
    o.retryInterval = RetryIntervalRange.clamp(
        file.ReadInteger(SectionOption, ConnectRetryInterval, RetryIntervalRange.defaultValue));
    o.noopInterval = NoopIntervalRange.clamp(
        file.ReadInteger(SectionOption, ConnectNoopInterval, NoopIntervalRange.defaultValue));
    o.timeOut = TimeOutRange.clamp(file.ReadInteger(SectionOption, ConnectTimeOut, TimeOutRange.defaultValue));
    o.passive = file.ReadBool(SectionOption, ConnectPassive, true);
    o.cache = file.ReadBool(SectionOption, ConnectCache, true);
    o.anonymous = file.ReadString(SectionOption, ConnectAnonymous, QStringLiteral("anonymous"));
    o.anonymousPassword = file.ReadString(SectionOption, ConnectAnonymousPassword, QStringLiteral("Visit@"));
    o.proxyServer = file.ReadString(SectionOption, ConnectProxyServer, QString());
    o.proxyUserName = file.ReadString(SectionOption, ConnectProxyUserName, QString());
    o.proxyPassword = ReadProxyPassword(file);
    // The port is kept as text so the edit field can hold anything; it is converted back when
    // saving and applying.
    o.proxyPortText = QString::number(file.ReadInteger(SectionOption, ConnectProxyPort, DefaultProxyPort));
    const int type = file.ReadInteger(SectionOption, ConnectProxyType, 0);
    // A stored type out of range falls back to 0, no proxy.
    o.proxyType = (type >= 0 && type < ProxyTypeCount) ? type : 0;
    o.confirmTransfer = file.ReadBool(SectionOption, ConfirmTransfer, true);
    // A stored value that names no FileDoubleClick choice reads as Nothing.
    auto doubleClick = [&file](const char *key) {
        const int v = file.ReadInteger(SectionOption, key, 0);
        return v >= 0 && v < FileDoubleClickCount ? FileDoubleClick(v) : FileDoubleClick::Nothing;
    };
    o.remoteDoubleClick = doubleClick(RemoteFileDoubleClick);
    o.localDoubleClick = doubleClick(LocalFileDoubleClick);
    return o;
}

bool SaveOptions(platform::ProfileFile &file, const ConnectOptions &o)
{
    using namespace config;
    bool ok = true;
    ok &= file.WriteInteger(SectionOption, ConnectRetries, o.retries);
    ok &= file.WriteInteger(SectionOption, ConnectRetryInterval, o.retryInterval);
    ok &= file.WriteInteger(SectionOption, ConnectNoopInterval, o.noopInterval);
    ok &= file.WriteInteger(SectionOption, ConnectTimeOut, o.timeOut);
    ok &= file.WriteBool(SectionOption, ConnectPassive, o.passive);
    ok &= file.WriteBool(SectionOption, ConnectCache, o.cache);
    ok &= file.WriteString(SectionOption, ConnectAnonymous, o.anonymous);
    ok &= file.WriteString(SectionOption, ConnectAnonymousPassword, o.anonymousPassword);
    ok &= file.WriteString(SectionOption, ConnectProxyServer, o.proxyServer);
    ok &= file.WriteString(SectionOption, ConnectProxyUserName, o.proxyUserName);
    // The password is protected again each time it is saved, so saving also converts a clear one
    // left by an older version.
    ok &= file.WriteString(SectionOption, ConnectProxyPassword,
                           vaultOf(file).Protect(o.proxyPassword, PasswordUse::Proxy));
    // Port text that does not parse is saved as DefaultProxyPort.
    ok &= file.WriteInteger(SectionOption, ConnectProxyPort, integerOr(o.proxyPortText, DefaultProxyPort));
    ok &= file.WriteInteger(SectionOption, ConnectProxyType, o.proxyType);
    ok &= file.WriteBool(SectionOption, ConfirmTransfer, o.confirmTransfer);
    ok &= file.WriteInteger(SectionOption, RemoteFileDoubleClick, int(o.remoteDoubleClick));
    ok &= file.WriteInteger(SectionOption, LocalFileDoubleClick, int(o.localDoubleClick));
    // ok reflects only the single writes; the result of UpdateFile is not counted.
    file.UpdateFile();
    return ok;
}

EngineSettings engineSettings(const ConnectOptions &o)
{
    EngineSettings s;
    s.retries = o.retries;
    s.retryInterval = o.retryInterval;
    s.noopInterval = o.noopInterval;
    s.timeOut = o.timeOut;
    s.passive = o.passive;
    s.cache = o.cache;
    // Type 0 turns the proxy off, and the proxy fields then keep their EngineSettings defaults.
    s.applyProxy = o.proxyType > 0 && o.proxyType < ProxyTypeCount;
    if (s.applyProxy) {
        s.proxyServer = o.proxyServer;
        s.proxyUsername = o.proxyUserName;
        s.proxyPassword = o.proxyPassword;
        // Port text that does not parse becomes 0 here, unlike SaveOptions, which stores
        // DefaultProxyPort.
        s.proxyPort = integerOr(o.proxyPortText, 0);
        s.proxyType = o.proxyType;
    }
    return s;
}

void ApplyOptions(const ConnectOptions &options, OptionsTarget *target)
{
    // A null target is ignored.
    if (target)
        target->applyEngineSettings(engineSettings(options));
}

} // namespace sites
