#pragma once
// Remote entries and paths of an SFTP session, in the forms the FTP side
// uses: a folder entry becomes the same MFtpFileInfo an FTP listing line
// gives, and paths stay the server's bytes.

#include "listing/FileInfo.h"
#include "sftp/SftpProtocol.h"

#include <QByteArray>
#include <QByteArrayView>

namespace sftp {

// One entry of a folder as READDIR gives it: the name, the server's
// "ls -l" style line, the attributes (of the entry itself: a link's own),
// and for a link its target as READLINK gives it.
struct TSftpDirEntry {
    QByteArray Name;
    QByteArray LongName;
    TSftpAttributes Attributes;
    QByteArray LinkTarget;
};

// The entry as the file lists hold it:
// - Attributes: "drwxr-xr-x" from the permission bits (the long name's first
//   token when the server sent no permissions);
// - ModifiedDate: "yyyy-mm-dd hh:mm" of the modification time, as the
//   machine listings of FTP servers are shown (UTC); the default date
//   without one;
// - FileSize: decimal bytes ("" without a size);
// - Owner and Group: the long name's third and fourth tokens when it is an
//   "ls -l" line (OpenSSH's server puts the names there), else the numbers;
// - LinkTo: "-> target" for a link, as FTP listings show links.
MFtpFileInfo ToFileInfo(const TSftpDirEntry &Entry);

// Path of Name inside Folder: Name itself when absolute, else joined with
// one "/" ("/" + "a" is "/a", "" + "a" is "a").
QByteArray JoinRemotePath(QByteArrayView Folder, QByteArrayView Name);

// The folder a path lies in, and the last name of the path:
// "/pub/a.txt" -> "/pub" and "a.txt"; "/a" -> "/" and "a"; "a" -> "" and "a".
QByteArray RemoteParentPath(QByteArrayView Path);
QByteArray RemoteBaseName(QByteArrayView Path);

} // namespace sftp
