/*
 * Converts SFTP folder entries into the MFtpFileInfo that FTP listings fill, and joins and splits
 * remote paths as raw bytes without any encoding step. Owner and group come from the server's "ls
 * -l" style long name when it looks like one, and otherwise from the numeric ids.
 */
#include "sftp/SftpEntry.h"

#include "listing/ListingDate.h"
#include "listing/ListingText.h"

namespace sftp {

namespace {

// Maps the masked file type bits to the ls kind letter; regular files and unknown types give '-'.
char KindLetter(std::uint32_t Type)
{
    switch (Type) {
    case modeFolder:
        return 'd';
    case modeLink:
        return 'l';
    case modeCharDevice:
        return 'c';
    case modeBlockDevice:
        return 'b';
    case modeFifo:
        return 'p';
    case modeSocket:
        return 's';
    default:
        return '-';
    }
}

// "-rw-r--r--    1 user     group        1234 Jan 16 11:14 name": a
// ten-letter mode, a link count, then owner and group.
bool IsLsLine(QByteArrayView LongName)
{
    // Tests the long name's shape: the first token has at least ten characters, the second is all
    // digits, and a fourth token exists. A bare name fails because it has no second token.
    const QByteArrayView mode = GetToken(LongName, 0);
    const QByteArrayView links = GetToken(LongName, 1);
    if (mode.size() < 10 || links.isEmpty())
        return false;
    for (char c : links) {
        if (c < '0' || c > '9')
            return false;
    }
    return !GetToken(LongName, 3).isEmpty();
}

} // namespace

// Only the 07777 bits go to ModeText; the type reaches it solely as the kind letter, e.g. mode
// 0100644 gives '-' and 0644.
MFtpFileInfo ToFileInfo(const TSftpDirEntry &Entry)
{
    const TSftpAttributes &a = Entry.Attributes;
    MFtpFileInfo info;
    info.FileName = Entry.Name;
    if (a.Has(attrPermissions))
        ModeText(KindLetter(a.Type()), a.Permissions & 07777, info.Attributes);
    else
        info.Attributes = GetToken(Entry.LongName, 0).toByteArray();
    // The modification time is handed over as a decimal string of seconds.
    info.ModifiedDate = a.Has(attrTimes) ? ConvertEpochDate(QByteArray::number(a.MTime))
                                         : QByteArray(DefaultListDate);
    if (a.Has(attrSize))
        info.FileSize = QByteArray::number(quint64(a.Size));
    if (IsLsLine(Entry.LongName)) {
        info.Owner = GetToken(Entry.LongName, 2).toByteArray();
        info.Group = GetToken(Entry.LongName, 3).toByteArray();
    } else if (a.Has(attrUidGid)) {
        info.Owner = QByteArray::number(a.Uid);
        info.Group = QByteArray::number(a.Gid);
    }
    if (a.IsLink())
        info.LinkTo = "-> " + Entry.LinkTarget;
    return info;
}

QByteArray JoinRemotePath(QByteArrayView Folder, QByteArrayView Name)
{
    if (Name.startsWith('/') || Folder.isEmpty())
        return Name.toByteArray();
    QByteArray path = Folder.toByteArray();
    if (!path.endsWith('/'))
        path += '/';
    path += Name;
    return path;
}

// Trailing slashes are dropped but a lone "/" is kept: "/pub/" gives "/", and "/" gives "/".
QByteArray RemoteParentPath(QByteArrayView Path)
{
    while (Path.size() > 1 && Path.endsWith('/'))
        Path.chop(1);
    const qsizetype slash = Path.lastIndexOf('/');
    if (slash < 0)
        return {};
    if (slash == 0)
        return QByteArray("/");
    return Path.first(slash).toByteArray();
}

// lastIndexOf gives -1 when there is no slash, so the whole path is returned; "/pub/" gives "pub",
// and "/" gives "".
QByteArray RemoteBaseName(QByteArrayView Path)
{
    while (Path.size() > 1 && Path.endsWith('/'))
        Path.chop(1);
    const qsizetype slash = Path.lastIndexOf('/');
    return Path.sliced(slash + 1).toByteArray();
}

} // namespace sftp
