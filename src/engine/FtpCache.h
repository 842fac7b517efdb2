#pragma once
// The listing cache: one pair of small text files per server, port, user and
// remote folder, holding the folder entries ("...cached") and the other
// entries ("...cachef") of the folder's last complete listing.
//
// File format, one value per line (CR LF): the number of entries, then eight
// lines per entry: FileName, Attributes, ModifiedDate, FileSize, LinkTo,
// Owner, Group, Description. Names are the server's bytes; so are the cache
// file names (no conversion that could make two folders share a file).

#include "listing/FileInfo.h"

#include <QByteArray>
#include <QString>

namespace ftpcache {

enum Kind : char {
    Folders = 'd',
    Files = 'f',
};

// server + "[" + port + "]-" + ["(" + user + ")-"] + directory, the user part
// left out for "ftp" and "anonymous" (any case). In the server, user and
// directory texts every byte that a file name cannot hold or that would make
// two keys alike ('%', '/', '\\', '"', '*', ':', '?', '<', '>', '|', '(',
// ')', '[', ']', control bytes) is written "%XX" (upper-case hex), so distinct
// folders never share a file. A key longer than 200 bytes keeps its first 160
// bytes, then "~" and the SHA-1 of the whole key in hex.
// A variant (letters only) follows the port: "[21+utf8]", for listings
// taken in another name encoding of the same server.
QByteArray CacheKey(const QString &server, int port, const QString &user, const QByteArray &directory,
                    QByteArrayView variant = {});

// folder + "/" + key + ".cache" + kind, as a native path.
QByteArray CacheFilePath(const QString &folder, const QString &server, int port, const QString &user,
                         const QByteArray &directory, Kind kind, QByteArrayView variant = {});

// The date as year * 10000 + month * 100 + day.
int TodayNumber();

// Reads a cache file into `list`. False when the file is missing, stale
// (expireDays > 0 and today >= its date number + expireDays) or unreadable;
// `list` is then left as it was.
bool LoadCache(const QByteArray &path, TMFtpFileInfoList &list, int expireDays, int today);

// Writes `list` to a cache file. A list whose texts hold a line break cannot
// be stored; the file is then removed, so the folder is listed again next
// time. False on any failure.
bool SaveCache(const QByteArray &path, const TMFtpFileInfoList &list);

void RemoveCacheFile(const QByteArray &path);

// Creates the folder (and folders missing on its way) owner-only, and takes
// the rights of group and others from one that exists. False when the folder
// cannot be made, is a link or is not this user's: the cache then stays
// unused, since every read and write below refuses such a folder.
bool PrepareFolder(const QString &folder);

// Cache files are read and written only in a folder of this user's that is
// not a link, never through a link in a file's place, and written
// owner-only (0600).

// Deletes every cache file in the folder.
void EmptyFolder(const QString &folder);

} // namespace ftpcache
